// Cleanup after a failed write, so that a failure never leaves a truncated
// BVH file behind.
#ifndef ZUV_BVH_PARTIAL_OUTPUT_HPP
#define ZUV_BVH_PARTIAL_OUTPUT_HPP

#include <string>

namespace ZUV {
namespace bvh {

// Removes the regular file that path leads to (through symbolic links: the
// file that was written, not the link). Leaves devices, pipes and anything
// else alone. Allocates nothing and never throws, so it is safe while an
// allocation failure unwinds.
void remove_partial_output(std::string const& path) noexcept;

} // namespace bvh
} // namespace ZUV

#endif
