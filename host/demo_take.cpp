#include "demo_take.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace take_export {

namespace {

joint_declaration joint(std::string name, std::string parent, double x, double y, double z) {
    joint_declaration declared;
    declared.name = std::move(name);
    if (!parent.empty())
        declared.parent = std::move(parent);
    declared.offset = std::array<double, 3>{x, y, z};
    use_default_channels(declared);
    return declared;
}

std::vector<joint_declaration> humanoid() {
    std::vector<joint_declaration> specs{joint("Hips", "", 0, 0, 0)};
    for (int side = 0; side < 2; ++side) {
        std::string const s = side == 0 ? "Left" : "Right";
        double const x = side == 0 ? 1 : -1;
        specs.push_back(joint(s + "UpLeg", "Hips", 9 * x, -4, 0));
        specs.push_back(joint(s + "Leg", s + "UpLeg", 0, -42, 0));
        specs.push_back(joint(s + "Foot", s + "Leg", 0, -40, 0));
        specs.push_back(joint(s + "Toe", s + "Foot", 0, -7, 13));
    }
    specs.push_back(joint("Spine", "Hips", 0, 10, 0));
    specs.push_back(joint("Chest", "Spine", 0, 14, 0));
    specs.push_back(joint("Neck", "Chest", 0, 17, 0));
    specs.push_back(joint("Head", "Neck", 0, 9, 0));
    for (int side = 0; side < 2; ++side) {
        std::string const s = side == 0 ? "Left" : "Right";
        double const x = side == 0 ? 1 : -1;
        specs.push_back(joint(s + "Shoulder", "Chest", 4 * x, 13, 0));
        specs.push_back(joint(s + "Arm", s + "Shoulder", 13 * x, 0, 0));
        specs.push_back(joint(s + "ForeArm", s + "Arm", 28 * x, 0, 0));
        specs.push_back(joint(s + "Hand", s + "ForeArm", 24 * x, 0, 0));
    }
    return specs;
}

double const pi = 3.14159265358979323846;

// Angles in degrees for one side at stride phase `phase` (radians). A thigh
// swings forward with a negative X rotation (the leg hangs along -Y and the
// walk goes along +Z); the knee only bends the other way.
struct leg_pose {
    double hip, knee, ankle, toe;
};

leg_pose leg_at(double phase) {
    leg_pose pose;
    pose.hip = -22 * std::sin(phase) + 4;
    // The knee bends most while the leg swings through, just after toe-off.
    double const swing = 0.5 + 0.5 * std::cos(phase - 1.2);
    pose.knee = 6 + 52 * swing * swing;
    pose.ankle = 12 * std::sin(phase + 0.8) - 4;
    pose.toe = 10 * std::max(0.0, std::sin(phase + 2.4));
    return pose;
}

// One frame's values, joint after joint in the order of humanoid().
struct frame_values {
    std::vector<double>& values;
    std::size_t next = 0;

    void position(double x, double y, double z) {
        values[next++] = x;
        values[next++] = y;
        values[next++] = z;
    }
    // Adding 0 turns -0 into 0, which reads better in the file.
    void rotation(double x, double y, double z) { position(x + 0.0, y + 0.0, z + 0.0); }
};

} // namespace

take_type demo_take(std::uint32_t frame_count, double frames_per_second) {
    take_builder builder;
    for (auto& declared : humanoid())
        builder.declare_joint(std::move(declared));
    builder.close_skeleton();
    builder.reserve_frames(frame_count);
    std::vector<double> values(builder.values_per_frame());

    double const stride_seconds = 1.0;
    double const speed = 120; // cm/s
    for (std::uint32_t frame = 0; frame < frame_count; ++frame) {
        double const t = frame / frames_per_second;
        double const phase = 2 * pi * t / stride_seconds;
        double const s = std::sin(phase);

        // Pelvis: forward travel, a bob twice per stride (lowest as the legs
        // pass), a sway towards the standing leg, yaw and roll with the step.
        frame_values out{values};
        out.position(2.5 * s, 92 + 1.6 * std::cos(2 * phase), speed * t);
        out.rotation(1.5 + std::cos(2 * phase), 6 * s, 3 * s);
        for (double side_phase : {phase, phase + pi}) {
            leg_pose const leg = leg_at(side_phase);
            out.rotation(leg.hip, 0, 0);
            out.rotation(leg.knee, 0, 0);
            out.rotation(leg.ankle, 0, 0);
            out.rotation(leg.toe, 0, 0);
        }
        // The trunk turns against the pelvis; the head keeps looking ahead.
        out.rotation(2, -3 * s, -1.5 * s);
        out.rotation(1, -4 * s, -1 * s);
        out.rotation(-2, 0.5 * s, 0.5 * s);
        out.rotation(-1.5 - 0.5 * std::cos(2 * phase), 0.5 * s, 0);
        // Arms hang at the sides and swing against the leg of their side.
        for (double side : {1.0, -1.0}) {
            double const arm_swing = side * 18 * s;
            out.rotation(0, 0, side * 4);
            out.rotation(arm_swing, 0, side * -76);
            // The elbow bends forward, a turn about the arm's own Y axis.
            out.rotation(0, -side * (14 + 10 * (0.5 - 0.5 * side * s)), 0);
            out.rotation(-4, 0, side * -6);
        }
        builder.append_frame(values.data());
    }
    return builder.finish(1.0 / frames_per_second, {}).take;
}

} // namespace take_export
