// A take's rotations given the other ways a take file may give them: every
// joint's world orientation or its local rotation as unit quaternions
// (w, x, y, z series, as a reader hands them over), computed from its X, Y,
// Z angles.
#ifndef TAKE_EXPORT_BENCH_WORLD_QUATERNION_TAKE_HPP
#define TAKE_EXPORT_BENCH_WORLD_QUATERNION_TAKE_HPP

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/make_shared.hpp>

#include "host/rotation/forward_kinematics.hpp"
#include "host/rotation/rotation_conversion.hpp"

namespace bench_takes {

// The quaternion [w, x, y, z] of a rotation matrix (row-major), by the
// largest of its four diagonal combinations, so that no square root is
// taken of a small difference.
inline std::array<double, 4> quaternion_of(take_export::rotation3 const& m) {
    double const trace = m[0] + m[4] + m[8];
    if (trace > 0) {
        double const s = 2 * std::sqrt(1 + trace);
        return {s / 4, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
    }
    if (m[0] > m[4] && m[0] > m[8]) {
        double const s = 2 * std::sqrt(1 + m[0] - m[4] - m[8]);
        return {(m[7] - m[5]) / s, s / 4, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
    }
    if (m[4] > m[8]) {
        double const s = 2 * std::sqrt(1 + m[4] - m[0] - m[8]);
        return {(m[2] - m[6]) / s, (m[1] + m[3]) / s, s / 4, (m[5] + m[7]) / s};
    }
    double const s = 2 * std::sqrt(1 + m[8] - m[0] - m[4]);
    return {(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, s / 4};
}

// The take with every rotation group replaced by the joint's orientation
// in world space (world = true) or relative to its parent, and the forms
// that say so.
inline take_export::take_type quaternion_take(take_export::take_type const& angles, bool world,
                                              std::vector<take_export::rotation_form>& forms) {
    take_export::forward_kinematics const kinematics(angles);
    take_export::take_type take = angles;
    forms.assign(take.nodes.size(), take_export::rotation_form::xyz);
    for (std::size_t j = 0; j < take.nodes.size(); ++j) {
        // Nodes of their own, not the angle take's shared ones.
        take.nodes[j] = boost::make_shared<take_export::take_type::node>(*angles.nodes[j]);
        if (!take.nodes[j]->rotation.empty()) {
            take.nodes[j]->rotation.assign(4, std::vector<double>(take.frame_count));
            forms[j] =
                world ? take_export::rotation_form::world_quaternion : take_export::rotation_form::quaternion;
        }
    }
    std::vector<take_export::joint_pose> poses;
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        if (world)
            kinematics.pose(frame, poses);
        for (std::size_t j = 0; j < take.nodes.size(); ++j) {
            auto& group = take.nodes[j]->rotation;
            if (group.empty())
                continue;
            auto const& own = angles.nodes[j]->rotation;
            auto const q = quaternion_of(
                world ? poses[j].rotation
                      : take_export::rotation_from_xyz_degrees(own[0][frame], own[1][frame], own[2][frame]));
            for (std::size_t k = 0; k < 4; ++k)
                group[k][frame] = q[k];
        }
    }
    return take;
}

} // namespace bench_takes

#endif
