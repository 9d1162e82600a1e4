// The deepest chain of joints export_bvh writes: its hierarchy walk recurses
// once per level. The plug-in refuses a deeper take, and take_export names
// this limit when it reports the refusal (docs/host-developers.md states it
// to hosts).
#ifndef ZUV_BVH_CHAIN_LIMIT_HPP
#define ZUV_BVH_CHAIN_LIMIT_HPP

#include <cstddef>

namespace ZUV {
namespace bvh {

// Most joints on one root-to-leaf path that the walk accepts. An optimised
// build takes about 250 bytes of stack per level, so the deepest accepted
// walk fits in a 256 KiB thread stack, while real skeletons (fingers and
// toes included) stay far below it.
constexpr std::size_t deepest_exportable_chain = 1024;

} // namespace bvh
} // namespace ZUV

#endif
