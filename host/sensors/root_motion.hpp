// The body's path from the feet it stands on. Sensors give orientations
// only; where the body goes follows from its contact with the floor: the
// point that bears the weight stays where it landed while the body turns
// over it.
//
// The points that can bear weight are the soles under the foot and toe
// joints: each such joint's point lies below it, in its own frame, by the
// joint's height above the floor in the rest pose (the lowest joint of the
// rest pose standing on the floor). The lowest point bears the weight;
// when another becomes lower it takes over from where the body puts it at
// that frame, so that the path has no jump. The root's height
// puts the lowest point on y = 0; it starts over its rest offset.
#ifndef TAKE_EXPORT_ROOT_MOTION_HPP
#define TAKE_EXPORT_ROOT_MOTION_HPP

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "imu/export_data.hpp"

namespace take_export {

// The joints whose soles bear weight: with `feet` (left and right foot
// joints), those joints and every joint below them; otherwise every joint
// whose name holds "foot", "toe", "ankle" or "heel", in any letter case.
// Throws take_error for a named foot the skeleton does not have (naming
// the closest) or, without `feet`, when no joint is named so.
std::vector<std::string> weight_bearing_joints(ZUV::imu::export_data const& take,
                                               std::optional<std::array<std::string, 2>> const& feet);

// After the rotations are converted to XYZ channels: gives the root
// position channels holding its whole translation (its OFFSET becomes
// 0 0 0), walking on `bearing` (names from weight_bearing_joints).
void carry_on_feet(ZUV::imu::export_data& take, std::vector<std::string> const& bearing);

} // namespace take_export

#endif
