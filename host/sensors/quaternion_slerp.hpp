// What the sensor steps do with unit quaternions besides multiplying them:
// normalise, measure the angle between two, and interpolate along the
// shorter arc (a quaternion and its negative are one orientation).
#ifndef TAKE_EXPORT_QUATERNION_SLERP_HPP
#define TAKE_EXPORT_QUATERNION_SLERP_HPP

#include <algorithm>
#include <cmath>

#include "host/rotation/quaternion.hpp"

namespace take_export {

inline quaternion normalized(quaternion const& q) {
    double const length = std::sqrt(dot(q, q));
    return {q.w / length, q.x / length, q.y / length, q.z / length};
}

// The angle between two unit quaternions as vectors, b taken with the sign
// nearer a: 2 atan2(|b - a|, |b + a|), exact for small angles too, where
// acos of the dot product cannot tell anything below 3e-8 from 0.
inline double arc_between(quaternion const& a, quaternion b) {
    if (dot(a, b) < 0)
        b = {-b.w, -b.x, -b.y, -b.z};
    quaternion const d{b.w - a.w, b.x - a.x, b.y - a.y, b.z - a.z};
    quaternion const s{b.w + a.w, b.x + a.x, b.y + a.y, b.z + a.z};
    return 2 * std::atan2(std::sqrt(dot(d, d)), std::sqrt(dot(s, s)));
}

// The angle of the turn from a to b, in radians, 0 to pi.
inline double turn_angle(quaternion const& a, quaternion const& b) { return 2 * arc_between(a, b); }

// From a (u = 0) to b (u = 1) at constant speed, the shorter way.
inline quaternion slerp(quaternion const& a, quaternion b, double u) {
    if (dot(a, b) < 0)
        b = {-b.w, -b.x, -b.y, -b.z};
    double const arc = arc_between(a, b);
    double wa = 1 - u, wb = u;
    // Below this the weights are 1 - u and u to double precision.
    if (arc > 1e-9) {
        double const sine = std::sin(arc);
        wa = std::sin((1 - u) * arc) / sine;
        wb = std::sin(u * arc) / sine;
    }
    return normalized({wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

} // namespace take_export

#endif
