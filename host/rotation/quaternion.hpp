// Unit quaternions as rotations: the Hamilton product composes them in the
// order rotation matrices multiply, so q(Rx) * q(Ry) * q(Rz) is the
// quaternion of Rx * Ry * Rz.
#ifndef TAKE_EXPORT_QUATERNION_HPP
#define TAKE_EXPORT_QUATERNION_HPP

namespace take_export {

struct quaternion {
    double w = 1, x = 0, y = 0, z = 0;
};

inline quaternion operator*(quaternion const& a, quaternion const& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The inverse of a unit quaternion.
inline quaternion conjugate(quaternion const& q) { return {q.w, -q.x, -q.y, -q.z}; }

inline double dot(quaternion const& a, quaternion const& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace take_export

#endif
