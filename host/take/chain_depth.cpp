/*
 * Measures the longest path from vertex 0 in joints, using a depth-first walk that keeps its own
 * stack of vertices and their depths.
 */
#include "host/take/chain_depth.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <boost/range/iterator_range.hpp>

namespace take_export {

std::size_t deepest_chain(ZUV::imu::export_data const& take) {
    auto const& graph = take.graph;
    std::size_t const vertices = boost::num_vertices(graph);
    if (vertices == 0)
        return 0;
    // Marks vertices already walked, so that the loop ends even if a graph leads back to one of
    // them.
    std::vector<bool> seen(vertices, false);
    std::vector<std::pair<std::size_t, std::size_t>> pending{{0, 1}}; // vertex, its depth
    std::size_t deepest = 0;
    while (!pending.empty()) {
        auto const [vertex, depth] = pending.back();
        pending.pop_back();
        if (seen[vertex])
            continue;
        seen[vertex] = true;
        deepest = std::max(deepest, depth);
        for (auto edge : boost::make_iterator_range(boost::out_edges(vertex, graph)))
            pending.emplace_back(boost::target(edge, graph), depth + 1);
    }
    return deepest;
}

} // namespace take_export
