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

// The angle of the turn from a to b, in radians, 0 to pi.
inline double turn_angle(quaternion const& a, quaternion const& b) {
    return 2 * std::acos(std::min(1.0, std::abs(dot(a, b))));
}

// From a (u = 0) to b (u = 1) at constant speed, the shorter way.
inline quaternion slerp(quaternion const& a, quaternion b, double u) {
    double cosine = dot(a, b);
    if (cosine < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        cosine = -cosine;
    }
    double wa = 1 - u, wb = u;
    // Close orientations: the chord is the arc to double precision.
    if (cosine < 0.9999) {
        double const angle = std::acos(cosine);
        double const sine = std::sin(angle);
        wa = std::sin((1 - u) * angle) / sine;
        wb = std::sin(u * angle) / sine;
    }
    return normalized({wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

} // namespace take_export

#endif
