// The quaternion of three Euler angles in degrees, composed in the order a
// BVH file lists its rotation channels: ZXY gives Rz(z) * Rx(x) * Ry(y).
#ifndef TAKE_EXPORT_EULER_QUATERNION_HPP
#define TAKE_EXPORT_EULER_QUATERNION_HPP

#include <cstddef>

#include "host/rotation/quaternion.hpp"
#include "host/take/rotation_form.hpp"

namespace take_export {

// The half-angle sine and cosine of a rotation by `degrees`, exact at
// multiples of 180 degrees (so quarter and half turns carry no rounding).
struct half_turn {
    double sine, cosine;
};
half_turn half_angle_of_degrees(double degrees);

// About axis 0 (X), 1 (Y) or 2 (Z).
quaternion axis_rotation(std::size_t axis, double degrees);

// `form` is one of the six Euler forms; the angles come in the order the
// form names them.
quaternion quaternion_from_euler_degrees(rotation_form form, double first, double second, double third);

} // namespace take_export

#endif
