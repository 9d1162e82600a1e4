// The built-in take: a humanoid of 21 joints walking forward.
#ifndef TAKE_EXPORT_DEMO_TAKE_HPP
#define TAKE_EXPORT_DEMO_TAKE_HPP

#include <cstdint>

#include "host/take/take_builder.hpp"

namespace take_export {

// Hips (root, 6 channels) with legs, spine, neck, head and arms (3 rotations
// each), in centimetres and degrees, Y up, walking along +Z at about
// 1.2 m/s with one stride cycle per second.
take_type demo_take(std::uint32_t frame_count, double frames_per_second);

} // namespace take_export

#endif
