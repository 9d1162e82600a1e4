// The sensors' world turned into the file's: BVH is Y up, sensor fusion
// usually gives Z up. The Z-up world becomes the Y-up one by x -> x,
// y -> -z, z -> y, a quarter turn about X; an orientation q is the same
// turn seen in the new axes, C q C^-1. So a stream that is the identity
// stays the identity (the segment in its rest orientation) either way.
#ifndef TAKE_EXPORT_SENSOR_AXES_HPP
#define TAKE_EXPORT_SENSOR_AXES_HPP

#include "host/rotation/quaternion.hpp"
#include "host/take/sensor_recording.hpp"

namespace take_export {

enum class sensor_up { y, z };

// The change of axes from a Z-up world to a Y-up one.
quaternion z_up_to_y_up();

// Normalises every sample and, for a Z-up world, changes its axes.
void turn_to_file_world(sensor_recording& recording, sensor_up up);

} // namespace take_export

#endif
