// The longest chain of joints in a take, root to leaf: what an exporter
// that walks the tree recursively is bounded by.
#ifndef TAKE_EXPORT_CHAIN_DEPTH_HPP
#define TAKE_EXPORT_CHAIN_DEPTH_HPP

#include <cstddef>

#include "imu/export_data.hpp"

namespace take_export {

// Joints on the longest path from vertex 0; 0 for an empty graph. Walks
// without recursion, and each vertex once (a take's graph is a tree).
std::size_t deepest_chain(ZUV::imu::export_data const& take);

} // namespace take_export

#endif
