// convert_rotations as it was before the conversion went frame block by
// frame block: one frame at a time across all joints, three atan2 per
// joint and frame, each quaternion normalised by division. Kept here, whole
// and unchanged, as the yardstick for rotation_conversion_benchmark.
#ifndef TAKE_EXPORT_BENCH_BASELINE_ROTATION_CONVERSION_HPP
#define TAKE_EXPORT_BENCH_BASELINE_ROTATION_CONVERSION_HPP

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/graph/adjacency_list.hpp>

#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/euler_quaternion.hpp"
#include "host/rotation/joint_walk.hpp"
#include "host/rotation/quaternion.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/take/take_error.hpp"

namespace take_export::baseline {

namespace euler {
namespace detail {

double const pi = 3.14159265358979323846;

// Axes of each Euler form, in the order the form lists them.
inline std::array<std::size_t, 3> axes_of(rotation_form form) {
    switch (form) {
    case rotation_form::xyz:
        return {0, 1, 2};
    case rotation_form::xzy:
        return {0, 2, 1};
    case rotation_form::yxz:
        return {1, 0, 2};
    case rotation_form::yzx:
        return {1, 2, 0};
    case rotation_form::zxy:
        return {2, 0, 1};
    case rotation_form::zyx:
        return {2, 1, 0};
    case rotation_form::quaternion:
    case rotation_form::world_quaternion:
        break;
    }
    throw std::invalid_argument("quaternion_from_euler_degrees: not an Euler form");
}

} // namespace detail
using namespace detail;

inline half_turn half_angle_of_degrees(double degrees) {
    // Reduce the half angle to [-45, 45] plus whole quarter turns before
    // going to radians: every step is exact (remainder always is; the
    // subtraction by Sterbenz's lemma), so 90, 180, ... give exact 0 and 1
    // and a large angle loses nothing to a rounded pi.
    double const reduced = std::remainder(degrees / 2, 360.0);
    double const quarters = std::nearbyint(reduced / 90);
    double const rest = (reduced - 90 * quarters) * (pi / 180);
    double const s = std::sin(rest), c = std::cos(rest);
    switch (static_cast<int>(quarters)) {
    case 1:
        return {c, -s};
    case -1:
        return {-c, s};
    case 2:
    case -2:
        return {-s, -c};
    default:
        return {s, c};
    }
}

inline quaternion axis_rotation(std::size_t axis, double degrees) {
    half_turn const half = half_angle_of_degrees(degrees);
    quaternion q{half.cosine, 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = half.sine;
    return q;
}

inline quaternion quaternion_from_euler_degrees(rotation_form form, double first, double second,
                                                double third) {
    auto const axes = axes_of(form);
    return axis_rotation(axes[0], first) * axis_rotation(axes[1], second) * axis_rotation(axes[2], third);
}
} // namespace euler
using namespace euler;

namespace continuous {
namespace detail {

double const pi = 3.14159265358979323846;

// Divides by pi first, so that pi/2 and pi give exactly 90 and 180.
inline double degrees(double radians) { return radians / pi * 180; }

// floor(x) for a finite x. Below 2^52 in magnitude through a 64-bit integer,
// which needs no call into the maths library on the baseline x86-64.
inline double whole_below(double x) {
    if (!(std::fabs(x) < 0x1p52))
        return std::floor(x);
    double const truncated = static_cast<double>(static_cast<std::int64_t>(x));
    return truncated > x ? truncated - 1 : truncated;
}

// `value` plus the whole turns that bring it nearest to `target`.
inline double nearest_turn(double value, double target) {
    return value + 360 * whole_below((target - value) / 360 + 0.5);
}

inline bool is_odd(double whole) { return whole - 2 * whole_below(whole / 2) != 0; }

// Below this length of its quaternion pair (|Y| within about 1e-4 degrees
// of 90) an angle combination is weakly fixed: rounding in q moves it by
// 1e-8 degrees or more.
double const weak_length = 0x1p-20;

// How far a weakly fixed angle combination may be moved: changing half of
// it by d radians turns the rotation by sqrt(2) * length * d, where length
// is the length of the quaternion pair that fixes it. Elsewhere it stays
// as the rotation gives it.
inline double allowed_change(double length, double rotation_error) {
    if (length >= weak_length)
        return 0;
    if (length == 0)
        return std::numeric_limits<double>::infinity();
    return degrees(std::sqrt(2.0) * rotation_error / length);
}

// Takes `value` to `target` if that costs at most max_rotation_error;
// otherwise only to half that cost, so that the next frame's rounding noise
// (well below half of it) leaves the value where it is.
inline double towards(double value, double target, double length) {
    double const keep = allowed_change(length, max_rotation_error);
    if (keep == 0)
        return value;
    if (std::fabs(target - value) <= keep)
        return target;
    return value + std::clamp(target - value, -keep / 2, keep / 2);
}

} // namespace detail
using namespace detail;

inline xyz_angles xyz_closest_to(quaternion const& q, xyz_angles const& previous) {
    // With s = x + z and d = x - z (the angles here in radians),
    //   (w + y, x + z) = sqrt(1 + sin Y) (cos s/2, sin s/2),
    //   (w - y, x - z) = sqrt(1 - sin Y) (cos d/2, sin d/2),
    // for q's components w, x, y, z. Each pair is well conditioned where the
    // other degenerates at a lock, and all three angles come from atan2,
    // accurate to a few units in the last place everywhere.
    double const sum_cos = q.w + q.y, sum_sin = q.x + q.z;
    double const difference_cos = q.w - q.y, difference_sin = q.x - q.z;
    // The components are at most 1: the squares neither overflow nor lose
    // anything that matters.
    double const sum_length = std::sqrt(sum_cos * sum_cos + sum_sin * sum_sin);
    double const difference_length =
        std::sqrt(difference_cos * difference_cos + difference_sin * difference_sin);
    double const sum = 2 * degrees(std::atan2(sum_sin, sum_cos));
    double const difference = 2 * degrees(std::atan2(difference_sin, difference_cos));
    double const middle = degrees(std::atan2(2 * (q.w * q.y + q.x * q.z), sum_length * difference_length));

    // Whole turns of s and d: x moves by 180 (p + m) and z by 180 (p - m).
    // With p + m even that is whole turns of x and z; odd, it is the other
    // family, (x + 180, 180 - Y, z + 180). The distance to `previous` splits
    // into ((s - s0)^2 + (d - d0)^2) / 2 + (Y - y0)^2, so the nearest two
    // choices of each of p and m cover the minimum.
    double const sum_before = previous.x + previous.z, difference_before = previous.x - previous.z;
    double const sum_turns = whole_below((sum_before - sum) / 360);
    double const difference_turns = whole_below((difference_before - difference) / 360);
    double const sums[2] = {sum + 360 * sum_turns, sum + 360 * (sum_turns + 1)};
    double const differences[2] = {difference + 360 * difference_turns,
                                   difference + 360 * (difference_turns + 1)};
    // Y of the even family, then of the other.
    double const middles[2] = {nearest_turn(middle, previous.y), nearest_turn(180 - middle, previous.y)};
    bool const odd = is_odd(sum_turns + difference_turns);
    auto const squared = [](double v) { return v * v; };
    double best_cost = std::numeric_limits<double>::infinity();
    double best_sum = sum, best_difference = difference, best_middle = middle;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double const y = middles[odd != ((i + j) % 2 == 1)];
            double const cost =
                (squared(sums[i] - sum_before) + squared(differences[j] - difference_before)) / 2 +
                squared(y - previous.y);
            if (cost < best_cost) {
                best_cost = cost;
                best_sum = sums[i];
                best_difference = differences[j];
                best_middle = y;
            }
        }

    // Near a lock one of s and d is all but free: take it towards the
    // previous frame's as far as the rotation allows.
    best_sum = towards(best_sum, sum_before, sum_length);
    best_difference = towards(best_difference, difference_before, difference_length);
    // An angle within rounding of zero (1e-13 degrees, about 8 units in the
    // last place of a radian) is zero: it would otherwise reach the file as
    // noise such as 4.8e-14, or as -0.
    auto const clean = [](double angle) { return std::fabs(angle) < 1e-13 ? 0.0 : angle; };
    return {clean((best_sum + best_difference) / 2), clean(best_middle),
            clean((best_sum - best_difference) / 2)};
}
} // namespace continuous
using namespace continuous;

namespace steps {

typedef take_type::node node_type;
typedef take_type::node_graph node_graph;

struct joint {
    node_type* node;
    rotation_form form;
    std::optional<std::size_t> parent; // index into the joint list
    bool converted; // its series are rewritten
    bool passes_orientation_on; // a descendant is a world_quaternion joint
    xyz_angles previous;
};

inline std::string number_text(double value) {
    char text[32];
    auto const end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

inline std::string where(joint const& j, std::uint32_t frame) {
    return "joint \"" + j.node->name + "\", frame " + std::to_string(frame) + ": ";
}

// The unit quaternion of four series values, or take_error.
inline quaternion unit_quaternion(joint const& j, std::uint32_t frame) {
    auto const& group = j.node->rotation;
    quaternion const q{group[0][frame], group[1][frame], group[2][frame], group[3][frame]};
    double const squared = dot(q, q);
    // The usual case costs one comparison; 0.81 and 1.21 are 0.9^2 and 1.1^2.
    if (!(squared >= 0.81 && squared <= 1.21)) {
        std::string const text = "[" + number_text(q.w) + ", " + number_text(q.x) + ", " + number_text(q.y) +
                                 ", " + number_text(q.z) + "]";
        if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
            throw take_error(where(j, frame) + "the quaternion " + text +
                             " has a component that is not a finite number");
        // Free of overflow, unlike the sum of squares.
        double const length = std::hypot(std::hypot(q.w, q.x), std::hypot(q.y, q.z));
        if (length == 0)
            throw take_error(where(j, frame) + "the quaternion " + text +
                             " has length 0 and gives no rotation");
        char rounded[32];
        std::snprintf(rounded, sizeof rounded, "%.6g", length);
        throw take_error(where(j, frame) + "the quaternion " + text + " has length " + rounded +
                         "; a unit quaternion is needed (a length from 0.9 to 1.1 is normalised)");
    }
    double const length = std::sqrt(squared);
    return {q.w / length, q.x / length, q.y / length, q.z / length};
}

inline quaternion euler_quaternion(joint const& j, std::uint32_t frame) {
    auto const& group = j.node->rotation;
    double const first = group[0][frame], second = group[1][frame], third = group[2][frame];
    if (!std::isfinite(first) || !std::isfinite(second) || !std::isfinite(third))
        throw take_error(where(j, frame) + "the rotation angles [" + number_text(first) + ", " +
                         number_text(second) + ", " + number_text(third) + "] are not all finite numbers");
    return euler::quaternion_from_euler_degrees(j.form, first, second, third);
}

// The joints in depth-first pre-order from vertex 0 (parents first), then
// any node of the take the graph does not reach, as a root of its own.
inline std::vector<joint> joints_of(take_type& take, std::vector<rotation_form> const& forms) {
    if (forms.size() != take.nodes.size())
        throw std::invalid_argument("convert_rotations: " + std::to_string(forms.size()) + " forms for " +
                                    std::to_string(take.nodes.size()) + " nodes");
    std::unordered_map<node_type const*, rotation_form> form_of;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (!take.nodes[i])
            continue;
        auto const [entry, inserted] = form_of.emplace(take.nodes[i].get(), forms[i]);
        if (!inserted && entry->second != forms[i])
            throw std::invalid_argument("convert_rotations: node \"" + take.nodes[i]->name +
                                        "\" given two forms");
    }

    std::vector<joint> joints;
    std::unordered_map<node_type const*, std::size_t> listed;
    auto add = [&](node_type* node, std::optional<std::size_t> parent) {
        if (!node || !listed.emplace(node, joints.size()).second)
            return false;
        auto const form = form_of.find(node);
        joints.push_back(
            {node, form == form_of.end() ? rotation_form::xyz : form->second, parent, false, false, {}});
        return true;
    };
    auto const names = boost::get(boost::vertex_name, take.graph);
    walk_joints(take.graph, [&](node_graph::vertex_descriptor vertex, std::optional<std::size_t> parent) {
        return add(boost::get(names, vertex).get(), parent) ? std::optional<std::size_t>(joints.size() - 1)
                                                            : parent;
    });
    for (auto const& node : take.nodes)
        add(node.get(), std::nullopt);

    for (auto& j : joints) {
        std::size_t const groups = j.node->rotation.size();
        if (groups == 0)
            continue;
        if (groups != rotation_value_count(j.form))
            throw std::invalid_argument("convert_rotations: joint \"" + j.node->name + "\" of the form " +
                                        std::string(rotation_form_name_of(j.form)) + " has " +
                                        std::to_string(groups) + " rotation series");
        for (auto const& series : j.node->rotation)
            if (series.size() < take.frame_count)
                throw std::invalid_argument("convert_rotations: joint \"" + j.node->name +
                                            "\" has a rotation series shorter than the take");
        j.converted = j.form != rotation_form::xyz;
    }
    for (auto const& j : joints)
        if (j.form == rotation_form::world_quaternion && !j.node->rotation.empty())
            for (auto above = j.parent; above && !joints[*above].passes_orientation_on;
                 above = joints[*above].parent)
                joints[*above].passes_orientation_on = true;
    return joints;
}

} // namespace steps
using namespace steps;

inline void convert_rotations(take_type& take, std::vector<rotation_form> const& forms) {
    std::vector<joint> joints = joints_of(take, forms);
    // Only the joints that are rewritten or whose world orientation a
    // descendant needs take part, in parents-first order.
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < joints.size(); ++i)
        if (joints[i].converted || joints[i].passes_orientation_on)
            active.push_back(i);
    if (active.empty())
        return;

    // World orientations of the current frame; a joint left out of `active`
    // never needs its own.
    std::vector<quaternion> world(joints.size());
    auto const world_of_parent = [&](joint const& j) {
        // A parent outside `active` passes no orientation on, so nothing
        // below it is a world joint that would need one.
        return j.parent ? world[*j.parent] : quaternion{};
    };
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame)
        for (std::size_t const index : active) {
            joint& j = joints[index];
            auto& group = j.node->rotation;
            quaternion const above = world_of_parent(j);
            if (group.empty()) {
                world[index] = above;
                continue;
            }
            quaternion local;
            switch (j.form) {
            case rotation_form::quaternion:
                local = unit_quaternion(j, frame);
                break;
            case rotation_form::world_quaternion:
                world[index] = unit_quaternion(j, frame);
                local = conjugate(above) * world[index];
                break;
            default:
                local = euler_quaternion(j, frame);
                break;
            }
            if (j.form != rotation_form::world_quaternion && j.passes_orientation_on)
                world[index] = above * local;
            if (!j.converted)
                continue;
            j.previous = continuous::xyz_closest_to(local, j.previous);
            group[0][frame] = j.previous.x;
            group[1][frame] = j.previous.y;
            group[2][frame] = j.previous.z;
        }
    for (auto const& j : joints)
        if (is_quaternion_form(j.form) && j.node->rotation.size() == 4)
            j.node->rotation.pop_back();
}

} // namespace take_export::baseline

#endif
