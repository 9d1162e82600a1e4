#include "host/demo/walk_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace take_export {

using namespace math;

namespace {

double const thigh = walk_body::thigh;
double const shank = walk_body::shank;
double const seconds_per_stride = walk_gait::stride_seconds;

// Values of normal walking at about 1.2 m/s, as gait laboratories report
// them for adults.
double const contact_pitch = 20 * degree; // foot to floor at heel strike, toe up
double const toe_off_pitch = -50 * degree; // at toe-off, heel up
double const ankle_spacing = 7; // each ankle from the line of progression
double const swing_lift = 4; // the swinging ankle's rise over a straight path
double const landing_speed = 10; // cm/s, the heel's downward speed at heel strike
double const pelvis_yaw = 4 * degree; // towards the leading leg at heel strike
double const pelvis_roll = 3 * degree; // dropping on the swinging side
double const pelvis_sway = 2; // towards the standing leg
double const pelvis_tilt = 6 * degree; // forward, all through the cycle
double const arm_swing_gain = 0.6; // of the other thigh's swing
double const arm_swing_back = 6; // degrees: the arms swing further back than forward

struct knot {
    double phase, value;
};
// Knee flexion of the leg that carries the body, degrees, from its heel
// strike to the other's: nearly straight at heel strike, bending while it
// takes the weight, straight again in mid and late stance, bending as the
// heel rises.
knot const stance_knee[] = {{0.0, 5}, {0.14, 18}, {0.38, 5}, {0.5, 8}};

// A smooth curve through knots: cubic pieces with the slopes of the
// neighbouring chords (one-sided at the ends).
template <std::size_t n>
double through(knot const (&knots)[n], double phase) {
    std::size_t i = 1;
    while (i + 1 < n && knots[i].phase < phase)
        ++i;
    auto slope = [&](std::size_t k) {
        std::size_t const before = k == 0 ? 0 : k - 1, after = k + 1 == n ? k : k + 1;
        return (knots[after].value - knots[before].value) / (knots[after].phase - knots[before].phase);
    };
    double const width = knots[i].phase - knots[i - 1].phase;
    double const u = std::clamp((phase - knots[i - 1].phase) / width, 0.0, 1.0);
    double const u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * knots[i - 1].value + (u3 - 2 * u2 + u) * width * slope(i - 1) +
           (-2 * u3 + 3 * u2) * knots[i].value + (u3 - u2) * width * slope(i);
}

// 0 to 1 with level ends.
double ease(double u) { return 0.5 - 0.5 * std::cos(pi * std::clamp(u, 0.0, 1.0)); }

double side_sign(std::size_t side) { return side == 0 ? 1 : -1; }

// The foot's frame in the world: level, pointing ahead, turned toe up by
// `pitch`.
mat3 foot_frame(double pitch) { return rotation_x(-pitch); }

struct stance_pose {
    vec3 ankle;
    double pitch;
};

// The planted foot at `phase` of its stance, its heel having struck at
// `heel`: it turns about the heel until flat, stays flat, then turns about
// the ball of the foot. The point it turns about never moves.
stance_pose planted(double phase, vec3 const& heel) {
    vec3 const heel_to_ankle = -1.0 * walk_body::ankle_to_heel;
    if (phase < walk_gait::foot_flat) {
        double const pitch = contact_pitch * (1 - ease(phase / walk_gait::foot_flat));
        return {heel + foot_frame(pitch) * heel_to_ankle, pitch};
    }
    vec3 const flat_ankle = heel + heel_to_ankle;
    if (phase < walk_gait::heel_off)
        return {flat_ankle, 0};
    double const u = (phase - walk_gait::heel_off) / (walk_gait::toe_off - walk_gait::heel_off);
    double const pitch = toe_off_pitch * u * u;
    vec3 const ball = flat_ankle + walk_body::ankle_to_toe;
    return {ball + foot_frame(pitch) * (-1.0 * walk_body::ankle_to_toe), pitch};
}

double cubic_hermite(double u, double p0, double m0, double p1, double m1) {
    double const u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * m1;
}

struct leg_frames {
    mat3 thigh, shank, foot;
    vec3 knee;
};

// Two-joint inverse kinematics: the thigh and shank that take the ankle
// from the hip to `ankle`, the knee bending forward in the plane through the
// hip, the ankle and the direction of the walk.
leg_frames reach(vec3 const& hip, vec3 const& ankle, double pitch) {
    vec3 const ahead{0, 0, 1};
    vec3 const to_ankle = ankle - hip;
    double const full = thigh + shank;
    double const distance = std::min(length(to_ankle), full);
    vec3 const down = normalized(to_ankle);
    vec3 const axis = normalized(cross(ahead, to_ankle)); // the knee's hinge, towards +X
    vec3 const forward = cross(down, axis);
    double const along = (thigh * thigh - shank * shank + distance * distance) / (2 * distance);
    double const out = std::sqrt(std::max(thigh * thigh - along * along, 0.0));
    vec3 const knee = hip + along * down + out * forward;
    vec3 const reached = hip + distance * down;
    vec3 const thigh_up = normalized(hip - knee);
    vec3 const shank_up = normalized(knee - reached);
    return {from_axes(axis, thigh_up, cross(axis, thigh_up)),
            from_axes(axis, shank_up, cross(axis, shank_up)), foot_frame(pitch), knee};
}

vec3 local(mat3 const& parent, mat3 const& child) { return xyz_degrees(transposed(parent) * child); }

} // namespace

walk_cycle::foot_state walk_cycle::foot(std::size_t side, double seconds) const {
    // The left heel strikes at 0, the right half a stride later.
    double const cycles = seconds / seconds_per_stride - 0.5 * static_cast<double>(side);
    double const stride = std::floor(cycles);
    double const phase = cycles - stride;
    double const strike_time = (stride + 0.5 * static_cast<double>(side)) * seconds_per_stride;
    vec3 const heel{side_sign(side) * ankle_spacing, 0, walk_gait::speed * strike_time + contact_reach_};
    if (phase < walk_gait::toe_off) {
        stance_pose const pose = planted(phase, heel);
        return {pose.ankle, pose.pitch, true, phase};
    }
    // In the air: from the pose and speed of toe-off to those of the next
    // heel strike one stride ahead, lifted clear of the floor.
    double const epsilon = 1e-6;
    vec3 const next_heel = heel + vec3{0, 0, walk_gait::speed * seconds_per_stride};
    stance_pose const off = planted(walk_gait::toe_off, heel);
    stance_pose const before_off = planted(walk_gait::toe_off - epsilon, heel);
    stance_pose const on = planted(0, next_heel);
    stance_pose const after_on = planted(epsilon, next_heel);
    double const span = 1 - walk_gait::toe_off;
    double const u = (phase - walk_gait::toe_off) / span;
    foot_state state{{}, 0, false, phase};
    // Phase is time in strides.
    vec3 const off_velocity = (1 / epsilon) * (off.ankle - before_off.ankle);
    vec3 const on_velocity =
        (1 / epsilon) * (after_on.ankle - on.ankle) - vec3{0, landing_speed * seconds_per_stride, 0};
    for (std::size_t axis = 0; axis < 3; ++axis)
        state.ankle[axis] = cubic_hermite(u, off.ankle[axis], span * off_velocity[axis], on.ankle[axis],
                                          span * on_velocity[axis]);
    // The lift peaks early, as the knee bends (u^2 (1 - u)^3 is largest,
    // 0.03456, at u = 0.4).
    state.ankle[1] += swing_lift * u * u * (1 - u) * (1 - u) * (1 - u) / 0.03456;
    state.pitch = cubic_hermite(u, off.pitch, span * (off.pitch - before_off.pitch) / epsilon, on.pitch,
                                span * (after_on.pitch - on.pitch) / epsilon);
    return state;
}

walk_cycle::pelvis_state walk_cycle::pelvis(double seconds) const {
    double const turn = 2 * pi * seconds / seconds_per_stride;
    mat3 const rotation = rotation_y(-pelvis_yaw * std::cos(turn)) *
                          rotation_z(pelvis_roll * std::sin(turn)) * rotation_x(pelvis_tilt);
    return {{pelvis_sway * std::sin(turn), 0, walk_gait::speed * seconds}, rotation};
}

double walk_cycle::height_held(std::size_t side, pelvis_state const& pelvis, foot_state const& foot,
                               double knee) const {
    vec3 const hip = pelvis.rotation * vec3{side_sign(side) * walk_body::hip_width, -walk_body::hip_drop, 0};
    double const dx = pelvis.position[0] + hip[0] - foot.ankle[0];
    double const dz = pelvis.position[2] + hip[2] - foot.ankle[2];
    double const leg = thigh * thigh + shank * shank + 2 * thigh * shank * std::cos(knee);
    return foot.ankle[1] - hip[1] + std::sqrt(std::max(leg - dx * dx - dz * dz, 0.0));
}

walk_cycle::walk_cycle() {
    // At the left heel strike, the landing leg and the trailing right leg
    // must hold the pelvis at the same height; the further ahead the heel
    // lands, the lower the left leg holds it and the higher the right.
    pelvis_state const start = pelvis(0);
    double low = 0, high = walk_gait::speed * seconds_per_stride / 2;
    for (int step = 0; step < 60; ++step) {
        contact_reach_ = (low + high) / 2;
        foot_state const left = foot(0, 0), right = foot(1, 0);
        double const leading = height_held(0, start, left, through(stance_knee, left.phase) * degree);
        double const trailing = height_held(1, start, right, through(stance_knee, right.phase) * degree);
        (leading > trailing ? low : high) = contact_reach_;
    }
}

walk_pose walk_cycle::at(double seconds) const {
    pelvis_state pelvis = this->pelvis(seconds);
    std::array<foot_state, 2> const feet{foot(0, seconds), foot(1, seconds)};
    // The leg that struck last holds the pelvis, its knee bent as in normal
    // stance; the trailing foot stays where it is while it rolls off, its
    // knee bending as far as the pelvis above it makes it.
    std::size_t const holding = feet[0].phase < 0.5 ? 0 : 1;
    pelvis.position[1] =
        height_held(holding, pelvis, feet[holding], through(stance_knee, feet[holding].phase) * degree);

    walk_pose pose;
    pose.hips_position = pelvis.position;
    pose.hips = xyz_degrees(pelvis.rotation);
    std::array<double, 2> thigh_swing{};
    for (std::size_t side = 0; side < 2; ++side) {
        foot_state const& foot = feet[side];
        vec3 const hip = pelvis.position + pelvis.rotation * vec3{side_sign(side) * walk_body::hip_width,
                                                                  -walk_body::hip_drop, 0};
        leg_frames const leg = reach(hip, foot.ankle, foot.pitch);
        leg_angles& angles = pose.legs[side];
        angles.up_leg = local(pelvis.rotation, leg.thigh);
        angles.leg = local(leg.thigh, leg.shank);
        angles.foot = local(leg.shank, leg.foot);
        // The toes stay on the floor while the heel rises, and straighten
        // over most of the swing.
        double toe_bend = 0;
        if (foot.planted)
            toe_bend = std::min(foot.pitch, 0.0);
        else
            toe_bend = toe_off_pitch * (1 - ease((foot.phase - walk_gait::toe_off) / 0.3));
        angles.toe = {toe_bend / degree, 0, 0};
        vec3 const thigh_line = leg.knee - hip;
        thigh_swing[side] = std::atan2(thigh_line[2], -thigh_line[1]) / degree;
    }

    // The trunk turns against the pelvis; the head keeps looking ahead.
    double const yaw = -pelvis_yaw * std::cos(2 * pi * seconds / seconds_per_stride);
    mat3 const spine = rotation_y(-0.3 * yaw), chest = rotation_y(-yaw), neck = rotation_y(-0.5 * yaw);
    mat3 const head = rotation_x(0);
    pose.spine = local(pelvis.rotation, spine);
    pose.chest = local(spine, chest);
    pose.neck = local(chest, neck);
    pose.head = local(neck, head);
    // Each arm swings with the other leg's thigh, the elbow bending more as
    // the arm comes forward.
    for (std::size_t side = 0; side < 2; ++side) {
        double const s = side_sign(side);
        double const forward = arm_swing_gain * thigh_swing[1 - side] - arm_swing_back;
        arm_angles& arm = pose.arms[side];
        arm.shoulder = {0, 0, s * 4};
        arm.arm = {-forward, 0, s * -76};
        arm.fore_arm = {0, -s * (18 + 0.4 * std::max(forward, -10.0)), 0};
        arm.hand = {-4, 0, s * -6};
    }
    return pose;
}

} // namespace take_export
