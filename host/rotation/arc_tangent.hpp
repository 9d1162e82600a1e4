// atan2 for the rotation conversion, within three units in the last
// place: inline, with one division and a short polynomial, where the C
// library's works at being correctly rounded (and on i386 is the x87's slow
// fpatan). The same answers as std::atan2 where they are exact: signed
// zeros, +-pi/2 on the axes, +-pi on the negative x axis, pi/4 on the
// diagonal.
#ifndef TAKE_EXPORT_ARC_TANGENT_HPP
#define TAKE_EXPORT_ARC_TANGENT_HPP

#include <cmath>

namespace take_export {

namespace arc_tangent_detail {

// atan(k / 8) for k = 0..8, split into the nearest double and the rest.
struct split {
    double high, low;
};
inline constexpr split eighths[9] = {
    {0x0.0p+0, 0x0.0p+0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};
inline constexpr split half_pi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr split pi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// atan(y / x) for 0 <= y <= x, x > 0, without dividing y by x: the
// rotation is short, so the latency of each step counts.
inline double arc_tangent_of_ratio(double y, double x) {
    // y / x = c + d with c = k / 8 the nearest eighth, found by comparison:
    // atan(y / x) = atan c + atan u, u = (y - c x) / (x + c y), |u| <= 1/16.
    double const y16 = 16 * y;
    int const k = (y16 >= x) + (y16 >= 3 * x) + (y16 >= 5 * x) + (y16 >= 7 * x) + (y16 >= 9 * x) +
                  (y16 >= 11 * x) + (y16 >= 13 * x) + (y16 >= 15 * x);
    double const c = k * 0.125;
    double const u = (y - c * x) / (x + c * y);
    // The series of atan u to u^13, paired so that its steps overlap; the
    // first term left out is below 2^-56 |u| / 15.
    double const v = u * u, v2 = v * v, v4 = v2 * v2;
    double const tail = v * ((-1.0 / 3 + v * (1.0 / 5)) + v2 * (-1.0 / 7 + v * (1.0 / 9)) +
                             v4 * (-1.0 / 11 + v * (1.0 / 13)));
    return eighths[k].high + (eighths[k].low + (u + u * tail));
}

} // namespace arc_tangent_detail

// The angle of the point (x, y) in radians, -pi to pi, as std::atan2;
// x and y finite.
inline double arc_tangent(double y, double x) {
    using namespace arc_tangent_detail;
    double const ax = std::fabs(x), ay = std::fabs(y);
    double angle;
    if (ay <= ax) {
        if (ax == 0) // both zero: +-0, or +-pi with x = -0
            return std::signbit(x) ? std::copysign(pi.high, y) : y;
        angle = arc_tangent_of_ratio(ay, ax);
    } else {
        angle = (half_pi.high - arc_tangent_of_ratio(ax, ay)) + half_pi.low;
    }
    // x = -0 with y != 0 gives +-pi/2, as std::atan2 does.
    if (x < 0)
        angle = (pi.high - angle) + pi.low;
    return std::copysign(angle, y);
}

} // namespace take_export

#endif
