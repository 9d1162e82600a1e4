// Builds a take from what an input reader finds: every reader (JSON, BVH,
// ...) declares the joints, closes the skeleton, hands over the motion,
// and finishes. The builder owns the skeleton, its channel groups and the
// series throughout, and checks what every take must satisfy whatever its
// source, so that each reader only checks the shape of its own format.
//
// Usage:
//
//     take_builder builder;
//     for (each joint in the input)              // any order; parents may
//         builder.declare_joint(declaration);    // come after their children
//     builder.close_skeleton();                  // names, parents, one root
//     // either frame by frame ...
//     builder.append_frame(values);              // values_per_frame() values
//     // ... or group by group
//     builder.fill_group(joint, channel_group::rotation, std::move(series));
//     built_take result = builder.finish(frame_time, options);
//
// A joint's index is its place in the order of declaration; frame values
// follow that order too. The take's node list (and the file) is in depth
// first order from the root instead, children in declared order.
//
// Rotation groups hold rotation_value_count(form) series (three angles, or
// w, x, y, z for a quaternion) until the caller converts them, with
// result.rotation_forms, to the X, Y, Z angles the exporter writes.
//
// Failures of the take are take_error (what is wrong, for the take's
// author; the caller adds the file name). Calls out of order or with the
// wrong number of values are the caller's bug: std::logic_error.
#ifndef TAKE_EXPORT_TAKE_BUILDER_HPP
#define TAKE_EXPORT_TAKE_BUILDER_HPP

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "host/take/rotation_form.hpp"
#include "imu/export_data.hpp"

namespace take_export {

typedef ZUV::imu::export_data take_type;
typedef boost::shared_ptr<take_type::node> joint_handle;
typedef std::vector<std::vector<double>> series_group;

enum class channel_group { position, rotation };

struct joint_declaration {
    std::string name;
    std::optional<std::string> parent; // none for the root
    // None: no offset given (written as 0 0 0 once the take is prepared
    // for export). Position channels, where the joint has them, stand in
    // for it.
    std::optional<std::array<double, 3>> offset = std::array<double, 3>{0, 0, 0};
    bool position = false;
    bool rotation = false;
    rotation_form form = rotation_form::xyz; // how the rotation values are given
};

// The usual layout, for a joint whose input does not say: the root moves
// and turns, every other joint turns.
void use_default_channels(joint_declaration& joint);

struct built_take {
    take_type take;
    // rotation_forms[i] is the form of take.nodes[i]'s rotation group.
    std::vector<rotation_form> rotation_forms;
};

class take_builder {
public:
    take_builder() = default;
    take_builder(take_builder const&) = delete;
    take_builder& operator=(take_builder const&) = delete;

    // Declares the next joint; returns its index.
    std::size_t declare_joint(joint_declaration joint);

    // Checks the declarations (at least one joint; names non-empty, unique
    // and free of white space and control characters; every parent known;
    // exactly one root; no cycle) and builds the joint graph and the
    // channel groups.
    void close_skeleton();

    // After close_skeleton.
    std::size_t joint_count() const { return joints_.size(); }
    joint_declaration const& joint(std::size_t index) const { return joints_.at(index); }
    std::optional<std::size_t> find_joint(std::string const& name) const;
    // Series in a joint's group: 0 when it does not carry the group, 3 for
    // positions, rotation_value_count(form) for rotations.
    std::size_t series_count(std::size_t joint, channel_group group) const;
    // Values of one frame: for each joint in declaration order its position
    // x, y, z (if it carries position), then its rotation series in order
    // (if it carries rotation).
    std::size_t values_per_frame() const { return columns_.size(); }

    // Motion, frame by frame (not mixed with fill_group). Every value must
    // be within single precision's range, which the exporter writes.
    // reserve_frames refuses (take_error) a count whose samples would not
    // fit in memory.
    void reserve_frames(std::size_t frames);
    void append_frame(double const* values);
    std::size_t frames_appended() const { return frames_; }

    // Motion, group by group (not mixed with append_frame): the group's
    // series, series_count(joint, group) of them, each one value per frame.
    // Every carried group must be filled once, all series of one length,
    // every value within single precision's range.
    void fill_group(std::size_t joint, channel_group group, series_group series);

    // The take, with frame count, frame time (seconds per frame, finite and
    // above 0) and the exporter's options; the builder is spent afterwards.
    built_take finish(double frame_time, std::map<std::string, double> options);

private:
    enum class stage { declaring, skeleton_closed, appending_frames, filling_groups, finished };

    struct column_place {
        std::size_t joint;
        channel_group group;
        std::size_t axis;
    };

    void expect(stage wanted, char const* operation) const;
    [[noreturn]] void refuse_sample(column_place const& place, std::size_t frame, double value) const;
    column_place locate(std::size_t column) const;
    series_group& group_of(std::size_t joint, channel_group group);
    std::size_t filled_frame_count() const;

    stage stage_ = stage::declaring;
    std::vector<joint_declaration> joints_;
    std::map<std::string, std::size_t> index_;
    std::vector<joint_handle> nodes_; // nodes_[i] is the node of joints_[i]
    take_type take_;
    std::vector<std::vector<double>*> columns_; // where each frame value goes
    std::vector<std::array<bool, 2>> filled_; // per joint: position, rotation
    std::size_t frames_ = 0;
};

} // namespace take_export

#endif
