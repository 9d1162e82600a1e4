// The joints of a take's graph in the order a BVH file lists them: depth
// first in pre-order from vertex 0, each joint's children in edge order.
#ifndef TAKE_EXPORT_JOINT_WALK_HPP
#define TAKE_EXPORT_JOINT_WALK_HPP

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <boost/graph/graph_traits.hpp>
#include <boost/range/iterator_range.hpp>

namespace take_export {

// Calls visit(vertex, parent) for each joint, where parent is what visiting
// the joint's parent returned (none for vertex 0); visit returns what the
// joint's children get. An explicit stack instead of recursion: depth is
// bounded by the take, not by the call stack. A vertex reached a second
// time (a shared subtree, a cycle) is passed over.
template <typename Graph, typename Visit>
void walk_joints(Graph const& graph, Visit&& visit) {
    typedef typename boost::graph_traits<Graph>::vertex_descriptor vertex_type;
    typedef std::optional<std::size_t> parent_type;
    if (boost::num_vertices(graph) == 0)
        return;
    std::vector<std::pair<vertex_type, parent_type>> pending{{0, std::nullopt}};
    std::vector<bool> walked(boost::num_vertices(graph), false);
    std::vector<vertex_type> children;
    while (!pending.empty()) {
        auto const [vertex, parent] = pending.back();
        pending.pop_back();
        if (walked[vertex])
            continue;
        walked[vertex] = true;
        parent_type const self = visit(vertex, parent);
        // Pushed in reverse, so that they come off in edge order.
        children.clear();
        for (auto edge : boost::make_iterator_range(boost::out_edges(vertex, graph)))
            children.push_back(boost::target(edge, graph));
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(*child, self);
    }
}

} // namespace take_export

#endif
