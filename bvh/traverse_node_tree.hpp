// Walks a joint graph depth first as a tree rooted at vertex 0.
#ifndef ZUV_BVH_TRAVERSE_NODE_TREE_HPP
#define ZUV_BVH_TRAVERSE_NODE_TREE_HPP

#include <vector>

#include <boost/graph/graph_as_tree.hpp>
#include <boost/graph/graph_traits.hpp>
#include <boost/graph/tree_traits.hpp>
#include <boost/property_map/property_map.hpp>

namespace ZUV {
namespace imu {

// False, with nothing visited, for a graph without vertices. The walk
// recurses once per tree level and marks nothing visited: the part reachable
// from vertex 0 must be acyclic and shallow enough for the stack.
template <class Graph, class Visitor>
bool traverse_node_tree(Graph graph, Visitor visitor) {
    typedef typename boost::graph_traits<Graph>::vertex_descriptor vertex;
    auto const vertex_count = boost::num_vertices(graph);
    if (vertex_count == 0)
        return false;
    std::vector<vertex> parents(vertex_count, 0);
    auto const parent_map =
        boost::make_iterator_property_map(parents.begin(), boost::get(boost::vertex_index, graph));
    boost::graph_as_tree<Graph, decltype(parent_map)> tree(graph, 0, parent_map);
    boost::traverse_tree(0, tree, visitor);
    return true;
}

} // namespace imu
} // namespace ZUV

#endif
