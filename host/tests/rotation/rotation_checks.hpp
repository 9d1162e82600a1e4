// What the rotation tests share: random unit quaternions, the angle between
// two rotations, and rotation matrices built axis by axis straight from
// sines and cosines, apart from the code under test.
#ifndef TAKE_EXPORT_TESTS_ROTATION_CHECKS_HPP
#define TAKE_EXPORT_TESTS_ROTATION_CHECKS_HPP

#include <array>
#include <cmath>
#include <cstddef>
#include <random>

#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/euler_quaternion.hpp"
#include "host/rotation/quaternion.hpp"

namespace rotation_checks {

using take_export::quaternion;

double const pi = std::acos(-1.0);
double const radian = pi / 180;

typedef std::array<double, 9> matrix; // row-major

inline quaternion normalized(quaternion const& q) {
    double const length = std::sqrt(take_export::dot(q, q));
    return {q.w / length, q.x / length, q.y / length, q.z / length};
}

// Uniform over rotations: a normal 4-vector, normalised.
inline quaternion random_rotation(std::mt19937_64& random) {
    std::normal_distribution<double> normal;
    return normalized({normal(random), normal(random), normal(random), normal(random)});
}

// The angle in radians of the rotation that takes a to b, q and -q alike;
// accurate for tiny angles too.
inline double angle_between(quaternion const& a, quaternion const& b) {
    quaternion const d = take_export::conjugate(a) * b;
    return 2 * std::atan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), std::fabs(d.w));
}

inline matrix multiply(matrix const& a, matrix const& b) {
    matrix product{};
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            for (std::size_t k = 0; k < 3; ++k)
                product[row * 3 + column] += a[row * 3 + k] * b[k * 3 + column];
    return product;
}

// Rotation by `degrees` about axis 0 (X), 1 (Y) or 2 (Z).
inline matrix axis_matrix(std::size_t axis, double degrees) {
    double const c = std::cos(degrees * radian), s = std::sin(degrees * radian);
    switch (axis) {
    case 0:
        return {1, 0, 0, 0, c, -s, 0, s, c};
    case 1:
        return {c, 0, s, 0, 1, 0, -s, 0, c};
    default:
        return {c, -s, 0, s, c, 0, 0, 0, 1};
    }
}

inline matrix xyz_matrix(take_export::xyz_angles const& a) {
    return multiply(multiply(axis_matrix(0, a.x), axis_matrix(1, a.y)), axis_matrix(2, a.z));
}

inline matrix matrix_of(quaternion const& q) {
    double const w = q.w, x = q.x, y = q.y, z = q.z;
    return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

inline double largest_difference(matrix const& a, matrix const& b) {
    double largest = 0;
    for (std::size_t i = 0; i < 9; ++i)
        largest = std::fmax(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// What "the same rotation" allows: a few units in the last place.
double const exact = 1e-14;

// The rotation of X, Y, Z angles, through the Euler conversion.
inline quaternion rotation_of(take_export::xyz_angles const& a) {
    return take_export::quaternion_from_euler_degrees(take_export::rotation_form::xyz, a.x, a.y, a.z);
}

} // namespace rotation_checks

#endif
