#include "host/app/take_loading.hpp"

#include <cstdint>
#include <utility>

#include "host/rotation/angle_resolution.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/take/position_channels.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

loaded_take load_take_file(std::string const& path, unsigned cores, loading_settings const& settings) {
    std::optional<double> frame_time;
    if (settings.fps)
        frame_time = 1 / *settings.fps;
    read_take read = read_take_file(path, frame_time);
    loaded_take result;
    try {
        // In place: a long take is never held twice.
        result.reaches = convert_rotations(
            read.take, read.forms,
            conversion_threads(cores, std::uint64_t{read.take.frame_count} * read.take.nodes.size()));
    } catch (take_error const& error) {
        throw input_error(path + ": " + error.what());
    }
    if (settings.precision)
        read.take.options["precision"] = *settings.precision;
    std::string const prepared =
        prepare_position_channels(read.take, written_precision(read.take.options)).describe();
    result.take = std::move(read.take);
    result.changes = std::move(read.changes);
    if (!prepared.empty())
        result.changes += (result.changes.empty() ? "" : "; ") + prepared;
    result.warnings = std::move(read.warnings);
    return result;
}

} // namespace take_export
