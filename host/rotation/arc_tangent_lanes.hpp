// arc_tangent (arc_tangent.hpp) of several points at once, in the lanes of
// a vector type L (double_pair, double_quad): its steps one for one, the
// branches made selects, so each lane gets the scalar function's bits. The
// comparisons and the table look-up are what keep the scalar one waiting;
// here the lanes share them.
//
// L is built from a double (the value in every lane) and has the double
// operators lane by lane, each one IEEE operation; comparisons give a
// mask for only() and select(); table_rows() looks up each lane's row.
#ifndef TAKE_EXPORT_ARC_TANGENT_LANES_HPP
#define TAKE_EXPORT_ARC_TANGENT_LANES_HPP

#ifdef __SSE2__

#include "host/rotation/arc_tangent.hpp"
#include "host/rotation/double_pair.hpp"

#ifdef __AVX2__
#include <immintrin.h>

#include "host/rotation/double_quad.hpp"
#endif

namespace take_export {

namespace arc_tangent_detail {

// eighths[k].high and eighths[k].low of each lane's k = 8 c.
inline void table_rows(double_pair eight_c, double_pair& high, double_pair& low) {
    __m128i const k = _mm_cvttpd_epi32(eight_c.v);
    double_pair const row0 = load_pair(&eighths[_mm_cvtsi128_si32(k)].high);
    double_pair const row1 = load_pair(&eighths[_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1))].high);
    high = first_lanes(row0, row1);
    low = second_lanes(row0, row1);
}

#ifdef __AVX2__
inline void table_rows(double_quad eight_c, double_quad& high, double_quad& low) {
    // Two doubles a row: k rows are 2 k doubles in. (The masked gather,
    // all lanes on: the plain one warns of its undefined source.)
    __m128i const at = _mm_slli_epi32(_mm256_cvttpd_epi32(eight_c.v), 1);
    __m256d const all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), none = _mm256_setzero_pd();
    high = _mm256_mask_i32gather_pd(none, &eighths[0].high, at, all, 8);
    low = _mm256_mask_i32gather_pd(none, &eighths[0].low, at, all, 8);
}
#endif

// arc_tangent_of_ratio lane by lane: atan(y / x) for 0 <= y <= x, x > 0.
// A lane with both zero gives NaN, which the caller replaces. Inline, so
// that the three arc tangents of a basis overlap.
template <class L>
__attribute__((always_inline)) inline L arc_tangent_of_ratios(L y, L x) {
    L const y16 = L(16) * y;
    // c = k / 8 as the sum of an eighth for each comparison that holds,
    // added in a tree: every partial sum is exact, so this is the double
    // k * 0.125 is, sooner than one addition after another.
    L const eighth(0.125);
    auto const at = [&](double m) { return only(y16 >= L(m) * x, eighth); };
    L const c = ((only(y16 >= x, eighth) + at(3)) + (at(5) + at(7))) + ((at(9) + at(11)) + (at(13) + at(15)));
    L const u = (y - c * x) / (x + c * y);
    L const v = u * u, v2 = v * v, v4 = v2 * v2;
    L const tail = v * ((L(-1.0 / 3) + v * L(1.0 / 5)) + v2 * (L(-1.0 / 7) + v * L(1.0 / 9)) +
                        v4 * (L(-1.0 / 11) + v * L(1.0 / 13)));
    L high, low;
    table_rows(L(8) * c, high, low);
    return high + (low + (u + u * tail));
}

} // namespace arc_tangent_detail

// The angles of the points (x, y) lane by lane, as arc_tangent gives them.
template <class L>
__attribute__((always_inline)) inline L arc_tangent_lanes(L y, L x) {
    using namespace arc_tangent_detail;
    L const ax = fabs(x), ay = fabs(y);
    // arc_tangent's second branch, ay > ax: the ratio the other way round.
    auto const swapped = ay > ax;
    L const ratio = arc_tangent_of_ratios(select(swapped, ax, ay), select(swapped, ay, ax));
    L angle = select(swapped, (L(half_pi.high) - ratio) + L(half_pi.low), ratio);
    angle = select(x < L(0), (L(pi.high) - angle) + L(pi.low), angle);
    angle = copysign(angle, y);
    // Both zero: +-0, or +-pi with x = -0.
    L const on_origin = select(signbit(x), copysign(L(pi.high), y), y);
    return select((ax == L(0)) & (ay == L(0)), on_origin, angle);
}

} // namespace take_export

#endif

#endif
