#include "host/sensors/root_motion.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>

#include "host/rotation/forward_kinematics.hpp"
#include "host/sensors/skeleton_mapping.hpp"
#include "host/support/quoted_text.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool named_like_foot(std::string const& name) {
    std::string const l = lower(name);
    for (char const* word : {"foot", "toe", "ankle", "heel"})
        if (l.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::vector<std::string> weight_bearing_joints(ZUV::imu::export_data const& take,
                                               std::optional<std::array<std::string, 2>> const& feet) {
    forward_kinematics const joints(take);
    std::vector<std::string> names;
    for (std::size_t j = 0; j < joints.joint_count(); ++j)
        names.push_back(joints.name(j));
    std::vector<std::string> bearing;
    if (!feet) {
        for (auto const& name : names)
            if (named_like_foot(name))
                bearing.push_back(name);
        if (bearing.empty())
            throw take_error("--root-motion feet: no joint of the skeleton is named like a foot or a toe "
                             "(foot, toe, ankle, heel); give --feet LEFT,RIGHT");
        return bearing;
    }
    // Pre-order: a joint's descendants follow it, before the next joint
    // that is not below it.
    std::vector<bool> below(joints.joint_count(), false);
    for (auto const& foot : *feet) {
        auto const found = std::find(names.begin(), names.end(), foot);
        if (found == names.end())
            throw take_error("--feet: " + in_quotes(foot) +
                             " names no joint of the skeleton; the closest is " +
                             in_quotes(closest_name(foot, names)));
        below[static_cast<std::size_t>(found - names.begin())] = true;
    }
    for (std::size_t j = 0; j < joints.joint_count(); ++j) {
        if (auto const parent = joints.parent(j); parent && below[*parent])
            below[j] = true;
        if (below[j])
            bearing.push_back(names[j]);
    }
    return bearing;
}

void carry_on_feet(ZUV::imu::export_data& take, std::vector<std::string> const& bearing) {
    forward_kinematics const joints(take);
    std::size_t const count = joints.joint_count();
    std::map<std::string, ZUV::imu::export_data::node*> node_of;
    for (auto const& node : take.nodes)
        if (node)
            node_of[node->name] = node.get();

    // The rest pose: every rotation zero, joints at their summed offsets.
    std::vector<point3> rest(count);
    for (std::size_t j = 0; j < count; ++j) {
        auto const& offset = node_of.at(joints.name(j))->offset;
        point3 const base = joints.parent(j) ? rest[*joints.parent(j)] : point3{0, 0, 0};
        for (std::size_t axis = 0; axis < 3; ++axis)
            rest[j][axis] = base[axis] + (axis < offset.size() ? offset[axis] : 0.0);
    }
    double floor = std::numeric_limits<double>::max();
    for (auto const& p : rest)
        floor = std::min(floor, p[1]);

    struct point {
        std::size_t joint;
        double depth; // below the joint, in its frame
    };
    // Joints that turn only: an end joint without channels (the tip of the
    // toes) is moved by its parent's sensor alone, whose noise it carries
    // to the end of a lever, and the joint it ends already bears.
    std::vector<point> points;
    for (std::size_t j = 0; j < count; ++j)
        if (std::find(bearing.begin(), bearing.end(), joints.name(j)) != bearing.end() &&
            !node_of.at(joints.name(j))->rotation.empty())
            points.push_back({j, rest[j][1] - floor});

    // The root at the origin while the points are measured from it.
    auto& root = *node_of.at(joints.name(0));
    std::vector<double> root_offset = root.offset;
    root_offset.resize(3, 0.0);
    root.offset = {0, 0, 0};
    root.position.assign(3, std::vector<double>(take.frame_count, 0.0));

    std::vector<joint_pose> poses;
    std::vector<point3> at(points.size()), before(points.size());
    std::size_t bearer = 0;
    double anchor_x = 0, anchor_z = 0, x = root_offset[0], z = root_offset[2];
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        joints.pose(frame, poses);
        std::size_t lowest = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            joint_pose const& pose = poses[points[k].joint];
            // Down in the joint's frame is minus its rotation's second column.
            for (std::size_t axis = 0; axis < 3; ++axis)
                at[k][axis] = pose.position[axis] - points[k].depth * pose.rotation[axis * 3 + 1];
            if (at[k][1] < at[lowest][1])
                lowest = k;
        }
        if (frame == 0) {
            bearer = lowest;
            anchor_x = x + at[bearer][0];
            anchor_z = z + at[bearer][2];
        } else if (lowest != bearer) {
            // The new point takes over where it was a frame ago, when the
            // old one still bore the weight: a point that has just lifted
            // has moved, while the new one stood (nearly) still.
            bearer = lowest;
            anchor_x = x + before[bearer][0];
            anchor_z = z + before[bearer][2];
        }
        x = anchor_x - at[bearer][0];
        z = anchor_z - at[bearer][2];
        before.swap(at);
        root.position[0][frame] = x;
        root.position[1][frame] = -before[lowest][1];
        root.position[2][frame] = z;
    }
}

} // namespace take_export
