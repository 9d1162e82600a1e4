// xyz_closest_from_basis for two rotations at once, in SSE2 lanes: its
// usual case (the nearest turns of x + z and x - z win, neither is weakly
// fixed) with its IEEE operations in its order, so each lane gets the
// scalar function's bits. A lane that needs anything else is flagged for
// the caller to redo with xyz_closest_from_basis itself: rare in a
// continuous motion, and then exact as always.
#ifndef TAKE_EXPORT_CLOSEST_XYZ_PAIR_HPP
#define TAKE_EXPORT_CLOSEST_XYZ_PAIR_HPP

#ifdef __SSE2__

#include "host/rotation/basis_lanes.hpp"
#include "host/rotation/double_pair.hpp"

namespace take_export {

struct angle_pair {
    double_pair x, y, z;
};

namespace closest_pair_detail {

// Beyond this many turns the lanes leave it to the scalar code: the
// integers here are 32 bits wide, and sums of two of them must fit.
inline constexpr double most_turns = 0x1p29;

// whole_below of continuous_xyz.cpp for |x| < most_turns, through a 32-bit
// integer where it goes through 64 bits: the same whole number, the same
// steps after it.
inline double_pair whole_below(double_pair x) {
    double_pair const truncated{_mm_cvtepi32_pd(_mm_cvttpd_epi32(x.v))};
    return truncated - only(truncated > x, double_pair(1));
}

// The lanes where the whole number `whole` is odd, |whole| < 2^31.
inline pair_mask is_odd(double_pair whole) {
    __m128i const one = _mm_set1_epi32(1);
    // Each lane's integer into both halves of its 64 bits.
    __m128i const integer = _mm_shuffle_epi32(_mm_cvttpd_epi32(whole.v), _MM_SHUFFLE(1, 1, 0, 0));
    return {_mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(integer, one), one))};
}

inline double_pair clean(double_pair angle) {
    return select(fabs(angle) < double_pair(1e-13), double_pair(0), angle);
}

} // namespace closest_pair_detail

// What xyz_closest_from_basis gives each lane in its usual case; `unusual`
// gets bit 0 and bit 1 for the lanes that are not, whose results here are
// to be replaced.
__attribute__((always_inline)) inline angle_pair
xyz_closest_from_bases(basis_pair const& basis, angle_pair const& previous, int& unusual) {
    using namespace closest_pair_detail;
    double_pair const per_turn = double_pair(1.0 / 360);
    double_pair const sum_before = previous.x + previous.z, difference_before = previous.x - previous.z;
    // turns_near's nearest whole numbers of turns.
    double_pair const sum_turns = (sum_before - basis.sum) * per_turn + double_pair(0.5);
    double_pair const difference_turns = (difference_before - basis.difference) * per_turn + double_pair(0.5);
    double_pair const sum_nearest = whole_below(sum_turns),
                      difference_nearest = whole_below(difference_turns);
    pair_mask const odd = is_odd(sum_nearest + difference_nearest);
    double_pair const best_sum = basis.sum + double_pair(360) * sum_nearest;
    double_pair const best_difference = basis.difference + double_pair(360) * difference_nearest;
    // nearest_turn of the family's middle angle.
    double_pair const middle = select(odd, double_pair(180) - basis.middle, basis.middle);
    double_pair const middle_turns = (previous.y - middle) * per_turn + double_pair(0.5);
    double_pair const best_middle = middle + double_pair(360) * whole_below(middle_turns);

    // towards() leaves a combination as it is unless its pair is weakly
    // fixed: below weak_length squared.
    double_pair const weak = double_pair(0x1p-20 * 0x1p-20), turns = double_pair(most_turns);
    pair_mask const usual = (fabs(best_sum - sum_before) < double_pair(89)) &
                            (fabs(best_difference - difference_before) < double_pair(89)) &
                            (basis.sum_squared_length >= weak) & (basis.difference_squared_length >= weak) &
                            (fabs(sum_turns) < turns) & (fabs(difference_turns) < turns) &
                            (fabs(middle_turns) < turns);
    unusual = 3 & ~lanes_of(usual);
    // Halving by multiplication: the same rounding of the same number.
    return {clean((best_sum + best_difference) * double_pair(0.5)), clean(best_middle),
            clean((best_sum - best_difference) * double_pair(0.5))};
}

} // namespace take_export

#endif

#endif
