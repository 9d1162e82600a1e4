// Sensor files: comma-separated text whose first line names the columns,
// "time" (seconds) first, then four columns per sensor, JOINT.w, JOINT.x,
// JOINT.y and JOINT.z, in any order; then one row per sample. A sensor's
// four cells all empty are a gap. The reader checks the text and each
// value; what is done with the streams afterwards is not its business.
#ifndef TAKE_EXPORT_SENSOR_CSV_INPUT_HPP
#define TAKE_EXPORT_SENSOR_CSV_INPUT_HPP

#include <cstdint>
#include <istream>
#include <string_view>

#include "host/take/sensor_recording.hpp"

namespace take_export {

// Whether text starts like a sensor file (after a byte order mark): the
// word "time" and a comma.
bool starts_like_sensor_csv(std::string_view start);

// `size` is the file's size in bytes when known (0 otherwise), to reserve
// the series once. Throws take_error naming row and column: a header that
// is not as above (a column named twice, a sensor missing a component), a
// row with another number of cells, a cell that is not a finite number,
// times that do not increase, a sensor's cells partly empty, a quaternion
// of length zero or outside 0.9 to 1.1, and a file without rows.
sensor_recording read_sensor_csv(std::istream& in, std::uint64_t size = 0);

} // namespace take_export

#endif
