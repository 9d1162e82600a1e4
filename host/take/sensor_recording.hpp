// Orientation streams of body-worn sensors as a sensor file holds them:
// one time per sample, and per sensor the joint it sits on and a
// quaternion series (w, x, y, z, either sign, of about unit length), with
// NaN in all four where the file has a gap.
#ifndef TAKE_EXPORT_SENSOR_RECORDING_HPP
#define TAKE_EXPORT_SENSOR_RECORDING_HPP

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace take_export {

struct sensor_stream {
    std::string joint;
    // The file's column (from 1) of w, x, y and z, for messages.
    std::array<std::size_t, 4> columns{};
    std::array<std::vector<double>, 4> wxyz;
};

struct sensor_recording {
    std::vector<double> times; // seconds, increasing
    std::vector<sensor_stream> sensors;
    // The file's row (from 1, the header being row 1) of sample i is
    // i + first_row.
    std::size_t first_row = 2;
};

// "row R, column C (NAME.w)": where a sample's component sits in the file.
inline std::string sensor_cell(sensor_recording const& recording, std::size_t sensor, std::size_t sample,
                               std::size_t component = 0) {
    static char const suffix[] = "wxyz";
    sensor_stream const& stream = recording.sensors[sensor];
    return "row " + std::to_string(sample + recording.first_row) + ", column " +
           std::to_string(stream.columns[component]) + " (" + stream.joint + "." + suffix[component] + ")";
}

} // namespace take_export

#endif
