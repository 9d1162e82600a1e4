// Whether the numbers written for a joint still resolve its angles where
// they have grown: to stay continuous a spinning joint's angles grow by
// whole turns, and the file holds a fixed number of significant digits of
// a single-precision sample, so the step between the values it can hold
// grows with them (at 360,000 degrees, a thousand turns, 0.1 degrees at 7
// digits, and 1/32 degree whatever the digits).
#ifndef TAKE_EXPORT_ANGLE_RESOLUTION_HPP
#define TAKE_EXPORT_ANGLE_RESOLUTION_HPP

#include <map>
#include <string>

#include "host/rotation/rotation_conversion.hpp"

namespace take_export {

// The step a written angle should keep, in degrees; a precision that gives
// a coarser step already at 180 degrees is taken as chosen, and then that
// step is the one to keep.
inline constexpr double angle_tolerance = 0.001;

// The significant digits export_bvh writes for these options: "precision"
// truncated toward zero, 7 when absent, below 1 or beyond a 32-bit int.
int written_precision(std::map<std::string, double> const& options);

// The step between the numbers the file can hold near `degrees`: the
// coarser of the single-precision sample's and the last written digit's.
double written_step(double degrees, int precision);

// For a joint whose angles reach beyond 180 degrees to where the written
// step is coarser than the one to keep: the joint, the largest angle, the
// step there and the --precision that would keep the step (or that single
// precision cannot), in words. Empty when the step holds.
std::string angle_resolution_warning(angle_reach const& reach, int precision);

} // namespace take_export

#endif
