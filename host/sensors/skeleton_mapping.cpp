/*
 * Moves recorded rotation series onto the joints of a skeleton and suggests a near name when a
 * sensor matches none. map_onto_skeleton works in two passes: the first ties the sensors to nodes
 * and checks them, the second empties the nodes and fills them again. The order matters, because a
 * node's old rotation series are what show that the joint has rotation channels.
 */
#include "host/sensors/skeleton_mapping.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "host/support/quoted_text.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Levenshtein distance in a single row: after round i, row[j] is the cost of turning the first i
// letters of `a` into the first j of `b`. "Hip" against "hips" gives 1, since case is ignored and
// one letter is added.
std::size_t edit_distance(std::string const& a, std::string const& b) {
    auto const lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the diagonal neighbour of the next column, so it is saved before
            // being overwritten.
            std::size_t const above = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string closest_name(std::string const& name, std::vector<std::string> const& names) {
    std::string best;
    std::size_t best_distance = std::numeric_limits<std::size_t>::max();
    for (auto const& candidate : names) {
        std::size_t const distance = edit_distance(name, candidate);
        // Strictly less, so among equally close names the first listed wins.
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

mapped_take map_onto_skeleton(ZUV::imu::export_data skeleton, sensor_recording recording, double frame_time) {
    mapped_take result;
    result.take = std::move(skeleton);
    ZUV::imu::export_data& take = result.take;
    std::size_t const frames = recording.times.size();
    // The frame count is stored in 32 bits; checking here keeps the cast further down from cutting
    // it short.
    if (frames > std::numeric_limits<std::uint32_t>::max())
        throw take_error(std::to_string(frames) + " samples are more frames than a take holds");

    std::map<std::string, std::size_t> node_of;
    std::vector<std::string> names;
    // Null entries in `nodes` are skipped but keep their index, so positions in `sensor_of` and
    // `forms` match those in `nodes`. Of nodes that share a name, emplace keeps the first.
    for (std::size_t i = 0; i < take.nodes.size(); ++i)
        if (take.nodes[i]) {
            node_of.emplace(take.nodes[i]->name, i);
            names.push_back(take.nodes[i]->name);
        }
    // These point into recording.sensors, so that vector must not grow or shrink until the second
    // pass has moved the series out.
    std::vector<sensor_stream*> sensor_of(take.nodes.size(), nullptr);
    for (auto& stream : recording.sensors) {
        auto const found = node_of.find(stream.joint);
        if (found == node_of.end())
            throw take_error("the sensor " + in_quotes(stream.joint) +
                             " names no joint of the skeleton; the closest is " +
                             in_quotes(closest_name(stream.joint, names)));
        if (take.nodes[found->second]->rotation.empty())
            throw take_error("the sensor " + in_quotes(stream.joint) +
                             " sits on a joint without rotation channels in the skeleton");
        sensor_of[found->second] = &stream;
    }

    result.forms.assign(take.nodes.size(), rotation_form::xyz);
    for (std::size_t i = 0; i < take.nodes.size(); ++i) {
        if (!take.nodes[i])
            continue;
        auto& node = *take.nodes[i];
        node.position.clear();
        // Has to be tested before the clear below: a joint that had no rotation channels must stay
        // without them.
        if (node.rotation.empty())
            continue;
        node.rotation.clear();
        if (sensor_stream* stream = sensor_of[i]) {
            result.forms[i] = rotation_form::world_quaternion;
            for (auto& series : stream->wxyz)
                node.rotation.push_back(std::move(series));
        } else {
            // Three angle series of zeros, as long as the recording, so that this joint has a
            // value for each frame; its form stays xyz from the assign above.
            node.rotation.assign(3, std::vector<double>(frames, 0.0));
        }
    }
    take.frame_count = static_cast<std::uint32_t>(frames);
    take.frame_time = frame_time;
    take.has_content = 1;
    return result;
}

} // namespace take_export
