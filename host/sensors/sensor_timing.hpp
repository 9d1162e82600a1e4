// The frame time of sensor streams: evenly spaced samples keep theirs;
// others are resampled, by spherical interpolation, at a rate the user
// gives.
#ifndef TAKE_EXPORT_SENSOR_TIMING_HPP
#define TAKE_EXPORT_SENSOR_TIMING_HPP

#include <optional>

#include "host/take/sensor_recording.hpp"

namespace take_export {

// How far a step may differ from the mean step and still count as even.
inline constexpr double even_step_tolerance = 0.01;

// Returns the frame time. With `fps`, the streams are resampled at that
// rate from the first time to the last (unless they are evenly spaced at
// it already); without, the times must be evenly spaced, else take_error
// names the first row out of step and --fps. Gaps must be filled before.
double even_out_times(sensor_recording& recording, std::optional<double> fps);

} // namespace take_export

#endif
