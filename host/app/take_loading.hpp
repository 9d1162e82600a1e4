// A take file made ready for the exporter: read by its format's reader,
// its rotations converted into the XYZ channels the file gets, and its
// position channels put in the form every reader reads alike.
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
    // Of a scene file: which animation, how sampled, the unit.
    std::string source;
    // How far the angles of the joints whose rotations were converted go.
    std::vector<angle_reach> reaches;
    // For the user, one line each, without the file name: what the file
    // has that its format does not allow but readers take, what a scene
    // reader chose or changed.
    std::vector<std::string> warnings;
};

struct loading_settings {
    // The "precision" option, over the take's own: the preparation needs
    // to know what the file will resolve.
    std::optional<int> precision;
    // For a sensor file; its fps is also the frame rate of a BVH file that
    // gives no frame time, and the rate a scene file is sampled at.
    sensor_settings sensors;
    // What to take from a scene file (glTF, FBX, Collada).
    scene_request scene;
};

// What the app does to every take after reading it, whatever it was read
// from (a take file, or the Python module's arrays), so that the same take
// gives the same file: its rotations converted, its position channels put
// in the form every reader reads alike. `name` names the take in
// messages (the file); empty for none. `cores` is how many cores the
// rotation conversion may use (see conversion_threads); `precision`, when
// given, is the take's "precision" option, which the preparation needs.
// Throws input_error, with the name first.
loaded_take ready_for_export(read_take read, std::string const& name, unsigned cores = 1,
                             std::optional<int> precision = std::nullopt);

// A sensor file through load_sensor_take, any other take file through
// read_take_file and ready_for_export. `settings.sensors` applies to a
// sensor file (see sensor_loading), `settings.scene` to a scene file.
// Throws input_error, naming the file.
loaded_take load_take_file(std::string const& path, unsigned cores = 1,
                           loading_settings const& settings = {});

} // namespace take_export

#endif
