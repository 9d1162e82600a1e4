#include "host/rotation/euler_quaternion.hpp"

#include <array>
#include <cmath>
#include <stdexcept>

namespace take_export {

namespace {

double const pi = 3.14159265358979323846;

// Axes of each Euler form, in the order the form lists them.
std::array<std::size_t, 3> axes_of(rotation_form form) {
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

} // namespace

half_turn half_angle_of_degrees(double degrees) {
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

quaternion axis_rotation(std::size_t axis, double degrees) {
    half_turn const half = half_angle_of_degrees(degrees);
    quaternion q{half.cosine, 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = half.sine;
    return q;
}

quaternion quaternion_from_euler_degrees(rotation_form form, double first, double second, double third) {
    auto const axes = axes_of(form);
    return axis_rotation(axes[0], first) * axis_rotation(axes[1], second) * axis_rotation(axes[2], third);
}

} // namespace take_export
