// Four doubles in one AVX2 register, as double_pair has two: each operator
// one IEEE operation lane by lane, rounded as the scalar one is; no fused
// multiply-add (explicit operations, and AVX2 does not imply FMA), the
// selects and sign operations bitwise. Only in code compiled for AVX2,
// which runs where the processor says it has it.
#ifndef TAKE_EXPORT_DOUBLE_QUAD_HPP
#define TAKE_EXPORT_DOUBLE_QUAD_HPP

#ifdef __AVX2__

#include <immintrin.h>

namespace take_export {

struct quad_mask {
    __m256d v;
};

struct double_quad {
    __m256d v;
    double_quad() = default;
    double_quad(__m256d value) : v(value) {}
    // The value in every lane.
    explicit double_quad(double value) : v(_mm256_set1_pd(value)) {}
};

inline double_quad load_quad(double const* at) { return {_mm256_loadu_pd(at)}; }
inline void store_quad(double* at, double_quad q) { _mm256_storeu_pd(at, q.v); }

inline double_quad operator+(double_quad a, double_quad b) { return {_mm256_add_pd(a.v, b.v)}; }
inline double_quad operator-(double_quad a, double_quad b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline double_quad operator*(double_quad a, double_quad b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline double_quad operator/(double_quad a, double_quad b) { return {_mm256_div_pd(a.v, b.v)}; }
inline double_quad sqrt(double_quad a) { return {_mm256_sqrt_pd(a.v)}; }

// The ordered comparisons, false with a NaN as the scalar ones are.
inline quad_mask operator<(double_quad a, double_quad b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
inline quad_mask operator<=(double_quad a, double_quad b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
inline quad_mask operator>(double_quad a, double_quad b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
inline quad_mask operator>=(double_quad a, double_quad b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
inline quad_mask operator==(double_quad a, double_quad b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
inline quad_mask operator&(quad_mask a, quad_mask b) { return {_mm256_and_pd(a.v, b.v)}; }
// Bit i for lane i.
inline int lanes_of(quad_mask m) { return _mm256_movemask_pd(m.v); }

inline double_quad select(quad_mask m, double_quad when, double_quad otherwise) {
    return {_mm256_blendv_pd(otherwise.v, when.v, m.v)};
}
inline double_quad only(quad_mask m, double_quad value) { return {_mm256_and_pd(m.v, value.v)}; }

inline double_quad fabs(double_quad a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
inline double_quad copysign(double_quad magnitude, double_quad sign) {
    __m256d const bit = _mm256_set1_pd(-0.0);
    return {_mm256_or_pd(_mm256_andnot_pd(bit, magnitude.v), _mm256_and_pd(bit, sign.v))};
}
inline quad_mask signbit(double_quad a) {
    return {_mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_setzero_si256(), _mm256_castpd_si256(a.v)))};
}

} // namespace take_export

#endif

#endif
