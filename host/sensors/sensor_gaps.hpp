// Gaps in sensor streams (a sensor's empty cells) filled by spherical
// interpolation between the samples on either side.
#ifndef TAKE_EXPORT_SENSOR_GAPS_HPP
#define TAKE_EXPORT_SENSOR_GAPS_HPP

#include "host/take/sensor_recording.hpp"

namespace take_export {

// The longest time between the samples around a gap that is filled.
inline constexpr double longest_filled_gap = 0.25; // seconds

// Throws take_error naming the gap's first row and the sensor's column for
// a gap longer than longest_filled_gap, or one at the start or the end of
// the stream (nothing on one side to fill from).
void fill_gaps(sensor_recording& recording);

} // namespace take_export

#endif
