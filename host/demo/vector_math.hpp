// The little 3D algebra the built-in walk is made of: vectors, rotation
// matrices (row-major, acting on column vectors) and their Euler angles in
// the order BVH rotation channels compose them.
#ifndef TAKE_EXPORT_VECTOR_MATH_HPP
#define TAKE_EXPORT_VECTOR_MATH_HPP

#include <array>
#include <cmath>
#include <cstddef>

namespace take_export::math {

typedef std::array<double, 3> vec3;
typedef std::array<double, 9> mat3;

double const pi = 3.14159265358979323846;
double const degree = pi / 180;

inline vec3 operator+(vec3 const& a, vec3 const& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline vec3 operator-(vec3 const& a, vec3 const& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline vec3 operator*(double s, vec3 const& v) { return {s * v[0], s * v[1], s * v[2]}; }
inline double dot(vec3 const& a, vec3 const& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double length(vec3 const& v) { return std::sqrt(dot(v, v)); }
inline vec3 normalized(vec3 const& v) { return (1 / length(v)) * v; }
inline vec3 cross(vec3 const& a, vec3 const& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline mat3 operator*(mat3 const& a, mat3 const& b) {
    mat3 product{};
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            for (std::size_t k = 0; k < 3; ++k)
                product[row * 3 + column] += a[row * 3 + k] * b[k * 3 + column];
    return product;
}
inline vec3 operator*(mat3 const& m, vec3 const& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
inline mat3 transposed(mat3 const& m) { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

// The frame whose local X, Y and Z axes point along x, y and z (orthonormal).
inline mat3 from_axes(vec3 const& x, vec3 const& y, vec3 const& z) {
    return {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
}

// Turns by `angle` radians about one axis, right-handed.
inline mat3 rotation_x(double angle) {
    double const c = std::cos(angle), s = std::sin(angle);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}
inline mat3 rotation_y(double angle) {
    double const c = std::cos(angle), s = std::sin(angle);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}
inline mat3 rotation_z(double angle) {
    double const c = std::cos(angle), s = std::sin(angle);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// Angles x, y, z in degrees with m = Rx(x) * Ry(y) * Rz(z), y within
// [-90, 90]: the values of Xrotation Yrotation Zrotation channels.
inline vec3 xyz_degrees(mat3 const& m) {
    double const sin_y = m[2] < -1 ? -1 : m[2] > 1 ? 1 : m[2];
    return {std::atan2(-m[5], m[8]) / degree, std::asin(sin_y) / degree, std::atan2(-m[1], m[0]) / degree};
}

} // namespace take_export::math

#endif
