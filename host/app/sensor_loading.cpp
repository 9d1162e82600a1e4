/*
 * Recognises sensor recordings by the head of the file and turns one into a take by moving a
 * skeleton read from a second file. The recording is repaired, retimed, turned and optionally
 * calibrated, then mapped onto the skeleton, whose rotations are converted last. Reader and step
 * errors leave here as input_error with the name of the input in front.
 */
#include "host/app/sensor_loading.hpp"

#include <cstdint>
#include <sstream>
#include <utility>

#include <sys/stat.h>

#include "host/formats/sensor_csv/sensor_csv_input.hpp"
#include "host/formats/take_input.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/sensors/root_motion.hpp"
#include "host/sensors/sensor_gaps.hpp"
#include "host/sensors/sensor_timing.hpp"
#include "host/sensors/skeleton_mapping.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Default stream formatting drops trailing zeros: 2.5 gives "2.5", where std::to_string would give
// "2.500000".
std::string seconds(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

sensor_recording read_recording(take_source& source) {
    try {
        return read_sensor_csv(source.stream(), source.size().value_or(0));
    } catch (take_error const& error) {
        throw input_error(source.name() + ": " + error.what());
    } catch (std::ios_base::failure const& error) {
        throw input_error(source.name() + ": cannot be read: " + read_failure(error));
    }
}

} // namespace

bool is_sensor_file(std::string const& path) {
    // Only a regular file is looked into ahead of its reader: from a pipe
    // the bytes would be gone.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    try {
        // A file that cannot be read counts as no sensor file here, so the error is not reported
        // from this test.
        return is_sensor_file(take_source(path, take_head_size));
    } catch (input_error const&) {
        return false;
    }
}

bool is_sensor_file(take_source const& source) { return starts_like_sensor_csv(source.head()); }

loaded_take load_sensor_take(std::string const& path, sensor_settings const& sensors, unsigned cores) {
    take_source source(path, take_head_size);
    return load_sensor_take(source, sensors, cores);
}

loaded_take load_sensor_take(take_source& source, sensor_settings const& sensors, unsigned cores) {
    std::string const& path = source.name();
    if (sensors.skeleton.empty())
        throw input_error(path + ": a sensor file gives orientations only: name the skeleton they move "
                                 "with --skeleton FILE");
    if (is_sensor_file(sensors.skeleton))
        throw input_error(sensors.skeleton + ": is a sensor file, not a skeleton (--skeleton takes a BVH or "
                                             "JSON take)");
    // Read ahead of the recording, so a bad skeleton fails before the samples are parsed.
    read_take skeleton = read_take_file(sensors.skeleton);

    sensor_recording recording = read_recording(source);
    // Counted now because the recording is moved from below, while the summary still needs the
    // number.
    std::size_t const sensor_count = recording.sensors.size();
    mapped_take mapped;
    try {
        fill_gaps(recording);
        double const frame_time = even_out_times(recording, sensors.fps);
        turn_to_file_world(recording, sensors.up);
        if (sensors.calibration)
            calibrate(recording, *sensors.calibration);
        // The skeleton's take is given up here, but its warnings stay behind for the end.
        mapped = map_onto_skeleton(std::move(skeleton.take), std::move(recording), frame_time);
    } catch (take_error const& error) {
        throw input_error(path + ": " + error.what());
    }
    loaded_take result;
    try {
        // Multiplied in 64 bits: 50,000,000 frames of 100 joints make 5,000,000,000, more than 32
        // bits hold.
        result.reaches = convert_rotations(
            mapped.take, mapped.forms,
            conversion_threads(cores, std::uint64_t{mapped.take.frame_count} * mapped.take.nodes.size()));
        // Runs after the conversion, so it sees the converted take.
        if (sensors.root_from_feet)
            carry_on_feet(mapped.take, weight_bearing_joints(mapped.take, sensors.feet));
    } catch (take_error const& error) {
        throw input_error(path + ": " + error.what());
    }
    result.take = std::move(mapped.take);
    // Reads, for example, "17 sensors on the skeleton of body.bvh, calibrated over 0.5 to 2 s, the
    // root carried by its feet".
    result.changes = std::to_string(sensor_count) + " sensors on the skeleton of " + sensors.skeleton +
                     (sensors.calibration ? ", calibrated over " + seconds(sensors.calibration->start) +
                                                " to " + seconds(sensors.calibration->end) + " s"
                                          : "") +
                     (sensors.root_from_feet ? ", the root carried by its feet" : "");
    for (auto const& warning : skeleton.warnings)
        result.warnings.push_back("the skeleton " + sensors.skeleton + ": " + warning);
    return result;
}

} // namespace take_export
