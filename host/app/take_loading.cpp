#include "host/app/take_loading.hpp"

#include <cstdint>
#include <utility>

#include "host/app/sensor_loading.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

loaded_take ready_for_export(read_take read, std::string const& source, unsigned cores,
                             std::optional<int> precision) {
    loaded_take result;
    try {
        // In place: a long take is never held twice.
        result.reaches = convert_rotations(
            read.take, read.forms,
            conversion_threads(cores, std::uint64_t{read.take.frame_count} * read.take.nodes.size()));
    } catch (take_error const& error) {
        throw input_error(source.empty() ? error.what() : source + ": " + error.what());
    }
    if (precision)
        read.take.options["precision"] = *precision;
    result.take = std::move(read.take);
    result.changes = std::move(read.changes);
    return result;
}

loaded_take load_take_file(std::string const& path, unsigned cores, sensor_settings const& sensors) {
    if (is_sensor_file(path))
        return load_sensor_take(path, sensors, cores);
    if (sensors.given)
        throw input_error(path +
                          ": is not a sensor file (its first line does not start with \"time,\"); "
                          "--skeleton, --sensor-up, --calibrate, --root-motion, --feet and --fps apply "
                          "to sensor files");
    return ready_for_export(read_take_file(path), path == "-" ? "standard input" : path, cores);
}

} // namespace take_export
