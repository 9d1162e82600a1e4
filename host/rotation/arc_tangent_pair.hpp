// arc_tangent (arc_tangent.hpp) of two points at once, in SSE2 lanes: its
// steps one for one, the branches made selects, so each lane gets the
// scalar function's bits. The comparisons and the table look-up are what
// keep the scalar one waiting; here two points share them.
#ifndef TAKE_EXPORT_ARC_TANGENT_PAIR_HPP
#define TAKE_EXPORT_ARC_TANGENT_PAIR_HPP

#ifdef __SSE2__

#include "host/rotation/arc_tangent.hpp"
#include "host/rotation/double_pair.hpp"

namespace take_export {

namespace arc_tangent_detail {

// arc_tangent_of_ratio lane by lane: atan(y / x) for 0 <= y <= x, x > 0.
// A lane with both zero gives NaN, which the caller replaces.
// Inline, so that the three arc tangents of a basis overlap.
__attribute__((always_inline)) inline double_pair arc_tangent_of_ratios(double_pair y, double_pair x) {
    double_pair const y16 = both(16) * y;
    // c = k / 8 as the sum of an eighth for each comparison that holds,
    // added in a tree: every partial sum is exact, so this is the double
    // k * 0.125 is, sooner than one addition after another.
    double_pair const eighth = both(0.125);
    auto const at = [&](double m) { return only(y16 >= both(m) * x, eighth); };
    double_pair const c =
        ((only(y16 >= x, eighth) + at(3)) + (at(5) + at(7))) + ((at(9) + at(11)) + (at(13) + at(15)));
    double_pair const u = (y - c * x) / (x + c * y);
    double_pair const v = u * u, v2 = v * v, v4 = v2 * v2;
    double_pair const tail =
        v * ((both(-1.0 / 3) + v * both(1.0 / 5)) + v2 * (both(-1.0 / 7) + v * both(1.0 / 9)) +
             v4 * (both(-1.0 / 11) + v * both(1.0 / 13)));
    // Each lane's k (0 to 8) back from c, for its row of the table.
    __m128i const k = _mm_cvttpd_epi32((both(8) * c).v);
    double_pair const row0 = load_pair(&eighths[_mm_cvtsi128_si32(k)].high);
    double_pair const row1 = load_pair(&eighths[_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1))].high);
    double_pair const high = first_lanes(row0, row1), low = second_lanes(row0, row1);
    return high + (low + (u + u * tail));
}

} // namespace arc_tangent_detail

// The angles of the points (x[i], y[i]), as arc_tangent gives them.
__attribute__((always_inline)) inline double_pair arc_tangent(double_pair y, double_pair x) {
    using namespace arc_tangent_detail;
    double_pair const ax = fabs(x), ay = fabs(y);
    // arc_tangent's second branch, ay > ax: the ratio the other way round.
    pair_mask const swapped = ay > ax;
    double_pair const ratio = arc_tangent_of_ratios(select(swapped, ax, ay), select(swapped, ay, ax));
    double_pair angle = select(swapped, (both(half_pi.high) - ratio) + both(half_pi.low), ratio);
    angle = select(x < both(0), (both(pi.high) - angle) + both(pi.low), angle);
    angle = copysign(angle, y);
    // Both zero: +-0, or +-pi with x = -0.
    double_pair const on_origin = select(signbit(x), copysign(both(pi.high), y), y);
    return select((ax == both(0)) & (ay == both(0)), on_origin, angle);
}

} // namespace take_export

#endif

#endif
