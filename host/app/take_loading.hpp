// A take file made ready for the exporter: read by its format's reader,
// then its rotations converted into the XYZ channels the file gets.
#ifndef TAKE_EXPORT_TAKE_LOADING_HPP
#define TAKE_EXPORT_TAKE_LOADING_HPP

#include <optional>
#include <string>
#include <vector>

#include "host/formats/take_input.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/sensors/sensor_settings.hpp"

namespace take_export {

struct loaded_take {
    take_type take;
    // What the take differs in from the file's layout, in words; empty
    // when nothing changed.
    std::string changes;
    // How far the angles of the joints whose rotations were converted go.
    std::vector<angle_reach> reaches;
};

// What the app does to every take after reading it, whatever it was read
// from (a file, or the Python module's arrays), so that the same take
// gives the same file. `source` names the take in messages (the file);
// empty for none. `cores` is how many cores the rotation conversion may
// use (see conversion_threads); `precision`, when given, is the take's
// "precision" option. Throws input_error, naming the source.
loaded_take ready_for_export(read_take read, std::string const& source, unsigned cores = 1,
                             std::optional<int> precision = std::nullopt);

// A sensor file through load_sensor_take; any other take file through
// read_take_file, then ready_for_export. `sensors` applies to a sensor
// file (see sensor_loading). Throws input_error, naming the file.
loaded_take load_take_file(std::string const& path, unsigned cores = 1, sensor_settings const& sensors = {});

} // namespace take_export

#endif
