// Decides, without recursion, whether the recursive hierarchy walk can run
// safely over the part of a joint graph reachable from vertex 0.
#ifndef ZUV_BVH_TREE_CHECK_HPP
#define ZUV_BVH_TREE_CHECK_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>

#include "bvh/chain_limit.hpp"

namespace ZUV {
namespace bvh {

// Most joints the walk may write when some vertex is reached along several
// paths and written under each parent: a ladder of n diamonds has 3n + 1
// vertices but 2^n paths, so a few dozen vertices would otherwise exhaust
// memory. A graph written without repeats is never refused for its size.
constexpr std::size_t most_joints_written_with_repeats = 65536;

// True when every vertex reachable from vertex 0 carries a node, no path
// from vertex 0 comes back to a vertex already on it, and no path holds more
// than deepest_exportable_chain joints. A vertex reached along two paths is
// fine: it is written under each parent, as long as the walk writes no more
// than most_joints_written_with_repeats joints in all.
template <class Graph>
bool is_exportable_tree(Graph const& graph) {
    typedef typename boost::graph_traits<Graph>::vertex_descriptor vertex;
    typedef typename boost::graph_traits<Graph>::out_edge_iterator edge_iterator;
    enum : std::uint8_t { unseen, on_path, finished };

    auto const vertex_count = boost::num_vertices(graph);
    if (vertex_count == 0)
        return true;
    std::vector<std::uint8_t> state(vertex_count, unseen);
    // Joints on the longest path down from a finished vertex, itself included.
    std::vector<std::size_t> height(vertex_count, 0);
    // Joints the walk writes from a finished vertex down, itself included;
    // counts stop just above any limit they are compared with.
    std::size_t const written_cap = std::max(vertex_count, most_joints_written_with_repeats) + 1;
    std::vector<std::size_t> written(vertex_count, 0);
    std::size_t reachable = 0;
    struct frame {
        vertex v;
        edge_iterator next, end;
    };
    std::vector<frame> path;

    auto const enter = [&](vertex v) {
        if (!boost::get(boost::vertex_name, graph, v))
            return false;
        if (path.size() == deepest_exportable_chain)
            return false;
        state[v] = on_path;
        ++reachable;
        auto const edges = boost::out_edges(v, graph);
        path.push_back(frame{v, edges.first, edges.second});
        return true;
    };

    if (!enter(0))
        return false;
    while (!path.empty()) {
        frame& top = path.back();
        if (top.next == top.end) {
            std::size_t tallest_child = 0;
            std::size_t below = 1;
            auto const edges = boost::out_edges(top.v, graph);
            for (auto e = edges.first; e != edges.second; ++e) {
                tallest_child = std::max(tallest_child, height[boost::target(*e, graph)]);
                below = std::min(below + written[boost::target(*e, graph)], written_cap);
            }
            height[top.v] = tallest_child + 1;
            written[top.v] = below;
            state[top.v] = finished;
            path.pop_back();
            continue;
        }
        vertex const child = boost::target(*top.next, graph);
        ++top.next;
        if (state[child] == on_path)
            return false;
        if (state[child] == unseen && !enter(child))
            return false;
    }
    // The path stack alone misses long paths that run through a subtree
    // finished earlier along another parent.
    return height[0] <= deepest_exportable_chain &&
           written[0] <= std::max(reachable, most_joints_written_with_repeats);
}

} // namespace bvh
} // namespace ZUV

#endif
