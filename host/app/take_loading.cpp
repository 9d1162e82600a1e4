/*
 * Turns an opened take file into a loaded_take. The first bytes decide the route: a sensor file
 * goes through load_sensor_take, anything else is read by read_take_from and passed to
 * ready_for_export, which converts its rotations. Both routes end in prepare_for_readers, so the
 * position channels get the same treatment. Options that don't fit the kind of file found are
 * refused with an input_error that starts with the file's name.
 */
#include "host/app/take_loading.hpp"

#include <cstdint>
#include <utility>

#include "host/app/sensor_loading.hpp"
#include "host/rotation/angle_resolution.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/take/position_channels.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

std::string const sensor_options_refused =
    ": is not a sensor file (its first line does not start with \"time,\"); --skeleton, --sensor-up, "
    "--calibrate, --root-motion and --feet apply to sensor files";

// Position channels put in the form every reader reads alike, said among
// the take's changes.
void prepare_for_readers(loaded_take& result, std::optional<int> precision) {
    take_type& take = result.take;
    // Stored before written_precision reads the options below, so that the preparation reckons
    // with the precision asked for.
    if (precision)
        take.options["precision"] = *precision;
    std::string const prepared = prepare_position_channels(take, written_precision(take.options)).describe();
    // Appended after "; ", so that what the reader or the conversion already noted is kept.
    if (!prepared.empty())
        result.changes += (result.changes.empty() ? "" : "; ") + prepared;
}

loaded_take load_take_of_its_own(take_source& source, unsigned cores, loading_settings const& settings) {
    std::string const& path = source.name();
    sensor_settings const& sensors = settings.sensors;
    if (sensors.given)
        throw input_error(path + sensor_options_refused);
    // --fps is the sampling rate of a scene file and the frame rate of a
    // BVH file that gives none.
    scene_request scene = settings.scene;
    // One fps serves two readers: 50 becomes a scene sampling rate of 50 and a BVH frame time of
    // 0.02 s.
    scene.fps = sensors.fps;
    std::optional<double> frame_time;
    if (sensors.fps)
        frame_time = 1 / *sensors.fps;
    read_take read = read_take_from(source, scene, frame_time);
    // Known only after reading: a take that is neither BVH nor described as a scene has no use for
    // the fps, and refusing beats ignoring it silently.
    if (sensors.fps && !read.bvh && read.source.empty())
        throw input_error(path + ": is not a sensor file (its first line does not start with \"time,\"); "
                                 "--fps applies to sensor files, scene files and BVH files without a "
                                 "frame time");
    return ready_for_export(std::move(read), path, cores, settings.precision);
}

} // namespace

loaded_take ready_for_export(read_take read, std::string const& name, unsigned cores,
                             std::optional<int> precision) {
    loaded_take result;
    // A take_error knows nothing of the file, so it is rethrown as an input_error with the name in
    // front, if there is one. The frame count is widened to 64 bits before the multiplication,
    // which could overflow 32 bits.
    try {
        // In place: a long take is never held twice.
        result.reaches = convert_rotations(
            read.take, read.forms,
            conversion_threads(cores, std::uint64_t{read.take.frame_count} * read.take.nodes.size()));
    } catch (take_error const& error) {
        throw input_error(name.empty() ? error.what() : name + ": " + error.what());
    }
    result.take = std::move(read.take);
    result.changes = std::move(read.changes);
    result.source = std::move(read.source);
    result.warnings = std::move(read.warnings);
    // Runs last, since it works on result.take and adds to result.changes, both filled just above.
    prepare_for_readers(result, precision);
    return result;
}

loaded_take load_take_file(std::string const& path, unsigned cores, loading_settings const& settings) {
    // Opened once: standard input and pipes are told apart by their first
    // bytes too.
    take_source source(path, take_head_size);
    if (!is_sensor_file(source))
        return load_take_of_its_own(source, cores, settings);
    // A scale of exactly 1 counts as not given, so asking for 1 outright passes too.
    if (settings.scene.animation || settings.scene.scale != 1)
        throw input_error(source.name() + ": is a sensor file; --animation and --scale apply to scene files "
                                          "(glTF, FBX, Collada)");
    loaded_take result = load_sensor_take(source, settings.sensors, cores);
    // ready_for_export is skipped here: load_sensor_take already returns a loaded_take, and only
    // this step remains.
    prepare_for_readers(result, settings.precision);
    return result;
}

} // namespace take_export
