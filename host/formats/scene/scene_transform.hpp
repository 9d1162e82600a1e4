// The little linear algebra scene transforms need: vectors, unit
// quaternions (w, x, y, z) and affine transforms with a 3 by 3 part that
// may scale.
#ifndef TAKE_EXPORT_SCENE_TRANSFORM_HPP
#define TAKE_EXPORT_SCENE_TRANSFORM_HPP

#include <array>
#include <optional>

namespace take_export {

typedef std::array<double, 3> vec3;
typedef std::array<double, 4> quat; // w, x, y, z
typedef std::array<std::array<double, 3>, 3> mat3; // rows

inline mat3 identity3() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

mat3 operator*(mat3 const& a, mat3 const& b);
vec3 operator*(mat3 const& a, vec3 const& v);
mat3 transposed(mat3 const& a);
double determinant(mat3 const& a);
mat3 rotation_matrix(quat const& q);

// The rotation of a matrix that may scale (the nearest rotation, by polar
// decomposition); none when the matrix is singular or not finite.
std::optional<quat> rotation_of(mat3 const& m);

quat normalized(quat const& q);
// The rotation of a then b (Hamilton product a * b).
quat product(quat const& a, quat const& b);
// v turned by the unit quaternion q.
vec3 rotated(quat const& q, vec3 const& v);
// Spherical interpolation along the shorter arc.
quat slerp(quat const& a, quat b, double s);

struct affine {
    mat3 linear = identity3();
    vec3 translation{0, 0, 0};
};

affine operator*(affine const& a, affine const& b);
affine compose(vec3 const& translation, quat const& rotation, vec3 const& scale);

} // namespace take_export

#endif
