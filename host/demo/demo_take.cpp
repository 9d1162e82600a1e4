/*
 * Builds the walking take by declaring a fixed skeleton to a take_builder, then sampling
 * walk_cycle once per frame. Values reach the builder as one flat array without names, so the
 * order in which demo_take writes them must match the order in which humanoid() declares the
 * joints. Adding, removing or moving a joint means changing both.
 */
#include "host/demo/demo_take.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "host/demo/walk_cycle.hpp"

namespace take_export {

namespace {

joint_declaration joint(std::string name, std::string parent, double x, double y, double z) {
    joint_declaration declared;
    declared.name = std::move(name);
    // An empty parent leaves the field unset, which marks the root.
    if (!parent.empty())
        declared.parent = std::move(parent);
    declared.offset = std::array<double, 3>{x, y, z};
    use_default_channels(declared);
    return declared;
}

// A joint without channels at the far end of its parent's bone, so that
// readers, which draw a bone from a joint to its child, give the last bone
// of a chain its length.
joint_declaration end_joint(std::string parent, double x, double y, double z) {
    // Named after its parent, so "Head" gets "HeadEnd".
    joint_declaration declared = joint(parent + "End", parent, x, y, z);
    declared.position = false;
    declared.rotation = false;
    return declared;
}

// Declares parents before their children: the legs, then the trunk, then the arms, which hang from
// the Chest. Left comes first on each pass and lies towards +X; the right side mirrors it by the
// sign of x.
std::vector<joint_declaration> humanoid() {
    std::vector<joint_declaration> specs{joint("Hips", "", 0, 0, 0)};
    for (int side = 0; side < 2; ++side) {
        std::string const s = side == 0 ? "Left" : "Right";
        double const x = side == 0 ? 1 : -1;
        specs.push_back(joint(s + "UpLeg", "Hips", walk_body::hip_width * x, -walk_body::hip_drop, 0));
        specs.push_back(joint(s + "Leg", s + "UpLeg", 0, -walk_body::thigh, 0));
        specs.push_back(joint(s + "Foot", s + "Leg", 0, -walk_body::shank, 0));
        auto const& toe = walk_body::ankle_to_toe;
        specs.push_back(joint(s + "Toe", s + "Foot", toe[0], toe[1], toe[2]));
        specs.push_back(end_joint(s + "Toe", 0, 0, walk_body::toe_length));
    }
    specs.push_back(joint("Spine", "Hips", 0, 10, 0));
    specs.push_back(joint("Chest", "Spine", 0, 14, 0));
    specs.push_back(joint("Neck", "Chest", 0, 17, 0));
    specs.push_back(joint("Head", "Neck", 0, 9, 0));
    specs.push_back(end_joint("Head", 0, walk_body::head_height, 0));
    for (int side = 0; side < 2; ++side) {
        std::string const s = side == 0 ? "Left" : "Right";
        double const x = side == 0 ? 1 : -1;
        specs.push_back(joint(s + "Shoulder", "Chest", 4 * x, 13, 0));
        specs.push_back(joint(s + "Arm", s + "Shoulder", 13 * x, 0, 0));
        specs.push_back(joint(s + "ForeArm", s + "Arm", 28 * x, 0, 0));
        specs.push_back(joint(s + "Hand", s + "ForeArm", 24 * x, 0, 0));
        specs.push_back(end_joint(s + "Hand", walk_body::hand_length * x, 0, 0));
    }
    return specs;
}

// One frame's values, joint after joint in the order of humanoid() (the
// end joints have none).
struct frame_values {
    // Refers to the caller's buffer and does not check its end: a frame must write exactly as many
    // values as the skeleton has channels, here 6 for the hips and 3 for each of the 20 other
    // moving joints, 66 in all.
    std::vector<double>& values;
    std::size_t next = 0;

    // Adding 0 turns -0 into 0, which reads better in the file.
    void position(math::vec3 const& value) {
        for (std::size_t axis = 0; axis < 3; ++axis)
            values[next++] = value[axis] + 0.0;
    }
    // Angles go through the same writer, so they lose their -0 as well.
    void rotation(math::vec3 const& angles) { position(angles); }
};

} // namespace

take_type demo_take(std::uint32_t frame_count, double frames_per_second) {
    take_builder builder;
    for (auto& declared : humanoid())
        builder.declare_joint(std::move(declared));
    builder.close_skeleton();
    builder.reserve_frames(frame_count);
    // Sized once the skeleton is closed, when the joints and their channels are settled; the one
    // buffer then serves every frame.
    std::vector<double> values(builder.values_per_frame());

    walk_cycle const walk;
    for (std::uint32_t frame = 0; frame < frame_count; ++frame) {
        // Time comes from the frame number rather than from a running sum, so rounding does not
        // build up over a long take: frame 60 at 30 fps is 2 s.
        walk_pose const pose = walk.at(frame / frames_per_second);
        // A new writer for each frame starts again at value 0.
        frame_values out{values};
        out.position(pose.hips_position);
        out.rotation(pose.hips);
        // pose.legs and pose.arms hold left before right, as humanoid() declares them. The end
        // joints are passed over, having no channels.
        for (leg_angles const& leg : pose.legs) {
            out.rotation(leg.up_leg);
            out.rotation(leg.leg);
            out.rotation(leg.foot);
            out.rotation(leg.toe);
        }
        out.rotation(pose.spine);
        out.rotation(pose.chest);
        out.rotation(pose.neck);
        out.rotation(pose.head);
        for (arm_angles const& arm : pose.arms) {
            out.rotation(arm.shoulder);
            out.rotation(arm.arm);
            out.rotation(arm.fore_arm);
            out.rotation(arm.hand);
        }
        builder.append_frame(values.data());
    }
    // The builder wants seconds per frame, the inverse of the rate: 30 fps becomes about 0.0333.
    return builder.finish(1.0 / frames_per_second, {}).take;
}

} // namespace take_export
