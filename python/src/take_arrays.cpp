/*
 * Converts between a take and the flat arrays the Python module works with. In one direction the
 * graph's edges give the parents and the nodes' series are interleaved into rows; in the other the
 * arrays are checked, the joints declared to a take_builder and the rows handed to it frame by
 * frame. Both directions reduce a channel name to a place, a position-or-rotation flag with a
 * series number, so channels may be listed in another order than the take stores them. Bad sizes,
 * parents or values end in a take_error.
 */
#include "python/src/take_arrays.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

#include <boost/graph/adjacency_list.hpp>

#include "host/support/quoted_text.hpp"
#include "host/take/take_builder.hpp"
#include "host/take/take_error.hpp"
#include "python/src/channel_names.hpp"

namespace export_bvh_python {

using take_export::in_quotes;
using take_export::take_error;

namespace {

// Nine significant digits give at most 16 characters, as in -1.23456789e-308, so the buffer also
// holds nan and inf with room to spare.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace

std::size_t skeleton_arrays::column_count() const {
    std::size_t columns = 0;
    for (auto const& listed : channels)
        columns += listed.size();
    return columns;
}

take_arrays arrays_of(take_export::read_take const& read) {
    take_export::take_type const& take = read.take;
    std::size_t const joints = take.nodes.size();
    take_arrays arrays;
    skeleton_arrays& skeleton = arrays.skeleton;
    // A node that no edge leads to keeps this -1 and so reads as a root.
    skeleton.parents.assign(joints, -1);
    // Vertices are the nodes' indices.
    auto [edge, edges_end] = boost::edges(take.graph);
    for (; edge != edges_end; ++edge)
        skeleton.parents.at(boost::target(*edge, take.graph)) =
            static_cast<std::int64_t>(boost::source(*edge, take.graph));

    // Each listed channel's series, in the order of a frame's row.
    std::vector<double const*> columns;
    for (std::size_t i = 0; i < joints; ++i) {
        auto const& node = *take.nodes[i];
        skeleton.names.push_back(node.name);
        for (std::size_t axis = 0; axis < 3; ++axis)
            skeleton.offsets.push_back(node.offset.size() == 3 ? node.offset[axis] : 0.0);
        // Without listed channels the names are derived from the series the node holds and its
        // rotation form.
        skeleton.channels.push_back(
            read.listed_channels.empty()
                ? channel_names_of(!node.position.empty(), !node.rotation.empty(), read.forms[i])
                : read.listed_channels[i]);
        for (auto const& name : skeleton.channels.back()) {
            // The pointers collected here stay valid because the take is not changed while they
            // are in use.
            channel_place const place = place_of(name, read.forms[i]);
            columns.push_back((place.rotation ? node.rotation : node.position).at(place.series).data());
        }
    }

    arrays.frame_count = take.frame_count;
    arrays.frame_time = take.frame_time;
    std::size_t const width = columns.size();
    arrays.motion.resize(arrays.frame_count * width);
    double* row = arrays.motion.data();
    // Turns one series per channel into one row per frame: with a width of 6, frame 2 of column 1
    // lands at motion[13]. The series are read without a bounds check, so each must hold
    // frame_count values.
    for (std::size_t frame = 0; frame < arrays.frame_count; ++frame, row += width)
        for (std::size_t column = 0; column < width; ++column)
            row[column] = columns[column][frame];
    return arrays;
}

take_export::read_take take_of(skeleton_arrays const& skeleton, motion_view motion, double frame_time) {
    std::size_t const joints = skeleton.names.size();
    // Must come first, since the loops below index these arrays by joint without checking. The
    // offset count in the message is rounded down: 8 values read as 2 offsets.
    if (skeleton.parents.size() != joints || skeleton.offsets.size() != 3 * joints ||
        skeleton.channels.size() != joints)
        throw take_error("names, parents, offsets and channels must give the same number of joints: " +
                         std::to_string(joints) + " names, " + std::to_string(skeleton.parents.size()) +
                         " parents, " + std::to_string(skeleton.offsets.size() / 3) + " offsets, " +
                         std::to_string(skeleton.channels.size()) + " channel lists");

    take_export::take_builder builder;
    std::vector<channel_layout> layouts;
    for (std::size_t i = 0; i < joints; ++i) {
        std::string const where = "joint " + in_quotes(skeleton.names[i]);
        take_export::joint_declaration joint;
        joint.name = skeleton.names[i];
        std::int64_t const parent = skeleton.parents[i];
        // The builder takes parents by name, so the index is translated here. A -1 passes both
        // branches and leaves joint.parent unset; -2, or an index equal to the joint count,
        // throws.
        if (parent >= 0 && static_cast<std::uint64_t>(parent) < joints)
            joint.parent = skeleton.names[static_cast<std::size_t>(parent)];
        else if (parent != -1)
            throw take_error(where + ": the parent " + std::to_string(parent) +
                             " is no joint's index (0 to " + std::to_string(joints - 1) +
                             ", or -1 for the root)");
        std::array<double, 3> offset{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            offset[axis] = skeleton.offsets[3 * i + axis];
            if (!std::isfinite(offset[axis]))
                throw take_error(where + ": offset value " + std::to_string(axis) +
                                 " must be a finite number, not " + number_text(offset[axis]));
        }
        joint.offset = offset;
        layouts.push_back(layout_of(skeleton.channels[i], where));
        joint.position = layouts.back().position;
        joint.rotation = layouts.back().rotation;
        joint.form = layouts.back().form;
        builder.declare_joint(std::move(joint));
    }
    builder.close_skeleton();

    // Where each value of a row goes among the builder's columns, which
    // hold each joint's position x, y, z, then its rotation series.
    std::vector<std::size_t> target;
    std::vector<std::size_t> joint_of_column;
    // First column of joint i in the builder's order. With three position and three rotation
    // series, rotation series 2 of the first joint goes to 0 + 3 + 2 = 5, and the next joint
    // starts at 6.
    std::size_t base = 0;
    for (std::size_t i = 0; i < joints; ++i) {
        std::size_t const positions = builder.series_count(i, take_export::channel_group::position);
        for (channel_place const& place : layouts[i].places) {
            target.push_back(base + (place.rotation ? positions : 0) + place.series);
            joint_of_column.push_back(i);
        }
        base += positions + builder.series_count(i, take_export::channel_group::rotation);
    }
    if (motion.columns != target.size())
        throw take_error("the motion has " + std::to_string(motion.columns) + " columns; the joints' " +
                         "channels take " + std::to_string(target.size()));

    builder.reserve_frames(motion.frames);
    // Reused for each frame; a slot that no channel targets keeps its 0.0 throughout.
    std::vector<double> values(builder.values_per_frame(), 0.0);
    double const* row = motion.values;
    for (std::size_t frame = 0; frame < motion.frames; ++frame, row += motion.columns) {
        for (std::size_t column = 0; column < motion.columns; ++column) {
            if (!std::isfinite(row[column])) {
                std::size_t const joint = joint_of_column[column];
                // Subtracting the channel counts of the earlier joints leaves the index within
                // this joint's list: with 6 and 3 channels, column 7 is channel 1 of joint 1.
                std::size_t listed = column;
                for (std::size_t j = 0; j < joint; ++j)
                    listed -= skeleton.channels[j].size();
                throw take_error("frame " + std::to_string(frame) + " of joint " +
                                 in_quotes(skeleton.names[joint]) + " channel " +
                                 in_quotes(skeleton.channels[joint][listed]) + " is " +
                                 number_text(row[column]) + ", not a finite number");
            }
            values[target[column]] = row[column];
        }
        builder.append_frame(values.data());
    }
    take_export::built_take built = builder.finish(frame_time, {});
    take_export::read_take read;
    read.take = std::move(built.take);
    read.forms = std::move(built.rotation_forms);
    return read;
}

} // namespace export_bvh_python
