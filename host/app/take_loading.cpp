#include "host/app/take_loading.hpp"

#include <cstdint>
#include <utility>

#include "host/app/sensor_loading.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

loaded_take load_take_file(std::string const& path, unsigned cores, sensor_settings const& sensors,
                           scene_request const& scene) {
    bool const scene_options = scene.animation || scene.scale != 1;
    if (is_sensor_file(path)) {
        if (scene_options)
            throw input_error(path +
                              ": is a sensor file; --animation and --scale apply to scene files (glTF, "
                              "FBX, Collada)");
        return load_sensor_take(path, sensors, cores);
    }
    bool const scene_file = is_scene_file(path);
    // --fps serves sensor and scene files; the others of the sensors only.
    bool const sensor_only = !sensors.skeleton.empty() || sensors.calibration || sensors.root_from_feet ||
                             sensors.feet || sensors.up != sensor_up::z;
    if ((sensors.given && !scene_file) || sensor_only)
        throw input_error(path +
                          ": is not a sensor file (its first line does not start with \"time,\"); "
                          "--skeleton, --sensor-up, --calibrate, --root-motion, --feet and --fps apply "
                          "to sensor files" +
                          (scene_file ? "" : " (and --fps to scene files)"));
    scene_request request = scene;
    request.fps = sensors.fps;
    read_take read = read_take_file(path, request);
    loaded_take result;
    try {
        // In place: a long take is never held twice.
        result.reaches = convert_rotations(
            read.take, read.forms,
            conversion_threads(cores, std::uint64_t{read.take.frame_count} * read.take.nodes.size()));
    } catch (take_error const& error) {
        throw input_error(path + ": " + error.what());
    }
    result.take = std::move(read.take);
    result.changes = std::move(read.changes);
    result.source = std::move(read.source);
    result.warnings = std::move(read.warnings);
    return result;
}

} // namespace take_export
