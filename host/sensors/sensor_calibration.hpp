// Where each sensor sits on its segment, from a window in which the
// subject stands in the skeleton's rest pose facing +Z: every segment's
// world orientation is then the identity, so the sensor's mean orientation
// over the window is its mounting, and afterwards the segment's
// orientation is the sensor's times the mounting's inverse.
#ifndef TAKE_EXPORT_SENSOR_CALIBRATION_HPP
#define TAKE_EXPORT_SENSOR_CALIBRATION_HPP

#include "host/take/sensor_recording.hpp"

namespace take_export {

struct calibration_window {
    double start, end; // seconds, on the file's clock
};

// A sensor that turns further than this from its mean within the window
// was not held still.
inline constexpr double steadiest_turn_degrees = 5;

// In the file's world (after turn_to_file_world). Throws take_error for a
// window that is empty or reaches outside the samples' times, holds no
// sample, or in which a sensor turns more than steadiest_turn_degrees from
// its mean (naming the sensor, the time and the angle).
void calibrate(sensor_recording& recording, calibration_window window);

} // namespace take_export

#endif
