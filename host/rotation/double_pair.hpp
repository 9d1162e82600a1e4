// Two doubles in one SSE2 register, with the arithmetic of double lane by
// lane: each operator is one IEEE operation, rounded as the scalar one is,
// so code written with them in the order of scalar code gives the scalar
// code's bits in each lane. Nothing here reorders operations, and the
// baseline x86-64 has no fused multiply-add for the compiler to contract
// them into; the selects and sign operations are bitwise. Only where SSE2
// is (every x86-64; not the i386 baseline, which keeps the scalar code).
#ifndef TAKE_EXPORT_DOUBLE_PAIR_HPP
#define TAKE_EXPORT_DOUBLE_PAIR_HPP

#ifdef __SSE2__

#include <emmintrin.h>

namespace take_export {

// A lane mask: all ones where a comparison holds.
struct pair_mask {
    __m128d v;
};

struct double_pair {
    __m128d v;
    double_pair() = default;
    double_pair(__m128d value) : v(value) {}
    // The value in both lanes.
    explicit double_pair(double value) : v(_mm_set1_pd(value)) {}
};

inline double_pair pair_of(double first, double second) { return {_mm_setr_pd(first, second)}; }
inline double_pair load_pair(double const* at) { return {_mm_loadu_pd(at)}; }
inline void store_pair(double* at, double_pair p) { _mm_storeu_pd(at, p.v); }
inline double first_of(double_pair p) { return _mm_cvtsd_f64(p.v); }
inline double second_of(double_pair p) { return _mm_cvtsd_f64(_mm_unpackhi_pd(p.v, p.v)); }

inline double_pair operator+(double_pair a, double_pair b) { return {_mm_add_pd(a.v, b.v)}; }
inline double_pair operator-(double_pair a, double_pair b) { return {_mm_sub_pd(a.v, b.v)}; }
inline double_pair operator*(double_pair a, double_pair b) { return {_mm_mul_pd(a.v, b.v)}; }
inline double_pair operator/(double_pair a, double_pair b) { return {_mm_div_pd(a.v, b.v)}; }
inline double_pair sqrt(double_pair a) { return {_mm_sqrt_pd(a.v)}; }
inline double_pair max(double_pair a, double_pair b) { return {_mm_max_pd(a.v, b.v)}; }

inline pair_mask operator<(double_pair a, double_pair b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline pair_mask operator<=(double_pair a, double_pair b) { return {_mm_cmple_pd(a.v, b.v)}; }
inline pair_mask operator>(double_pair a, double_pair b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline pair_mask operator>=(double_pair a, double_pair b) { return {_mm_cmpge_pd(a.v, b.v)}; }
inline pair_mask operator==(double_pair a, double_pair b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
inline pair_mask operator&(pair_mask a, pair_mask b) { return {_mm_and_pd(a.v, b.v)}; }
// Bit 0 for the first lane, bit 1 for the second.
inline int lanes_of(pair_mask m) { return _mm_movemask_pd(m.v); }

// `when` where the mask holds, `otherwise` elsewhere.
inline double_pair select(pair_mask m, double_pair when, double_pair otherwise) {
    return {_mm_or_pd(_mm_and_pd(m.v, when.v), _mm_andnot_pd(m.v, otherwise.v))};
}
// `value` where the mask holds, +0 elsewhere: a comparison's 1 or 0 as a
// double is only(m, double_pair(1)).
inline double_pair only(pair_mask m, double_pair value) { return {_mm_and_pd(m.v, value.v)}; }

inline double_pair sign_bits() { return double_pair(-0.0); }
inline double_pair fabs(double_pair a) { return {_mm_andnot_pd(sign_bits().v, a.v)}; }
inline double_pair copysign(double_pair magnitude, double_pair sign) {
    return {_mm_or_pd(fabs(magnitude).v, _mm_and_pd(sign_bits().v, sign.v))};
}
// The lanes whose sign bit is set (also on -0).
inline pair_mask signbit(double_pair a) {
    return {_mm_castsi128_pd(_mm_srai_epi32(_mm_shuffle_epi32(_mm_castpd_si128(a.v), 0xf5), 31))};
}

// The first lanes of a and b, and their second lanes.
inline double_pair first_lanes(double_pair a, double_pair b) { return {_mm_unpacklo_pd(a.v, b.v)}; }
inline double_pair second_lanes(double_pair a, double_pair b) { return {_mm_unpackhi_pd(a.v, b.v)}; }

} // namespace take_export

#endif

#endif
