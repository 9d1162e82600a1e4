#include "host/rotation/continuous_xyz.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/rotation/arc_tangent.hpp"

namespace take_export {

namespace {

// A multiplication, not a division (which takes several times as long); pi,
// pi/2 and pi/4 still give exactly 180, 90 and 45.
double degrees(double radians) {
    double const pi = 3.14159265358979323846;
    return radians * (180 / pi);
}

// Whole turns come from multiplying by this rather than dividing by 360: a
// last-place difference can only tip a choice between two candidates that
// are equally near, or bring in as the second candidate one that cannot win.
double const per_turn = 1.0 / 360;

// floor(x) for a finite x. Below 2^52 in magnitude through a 64-bit integer,
// which needs no call into the maths library on the baseline x86-64, and no
// branch on the sign of x: near a whole number x falls on either side of it
// at random from frame to frame, which no branch predictor follows.
double whole_below(double x) {
    if (!(std::fabs(x) < 0x1p52))
        return std::floor(x);
    double const truncated = static_cast<double>(static_cast<std::int64_t>(x));
    return truncated - static_cast<double>(truncated > x);
}

// The whole number nearest to x, and the next one on x's other side of it.
struct turn_pair {
    double nearest, other;
};
turn_pair turns_near(double x) {
    double const nearest = whole_below(x + 0.5);
    return {nearest, nearest + 1 - 2 * static_cast<double>(x < nearest)};
}

// `value` plus the whole turns that bring it nearest to `target`.
double nearest_turn(double value, double target) {
    return value + 360 * whole_below((target - value) * per_turn + 0.5);
}

bool is_odd(double whole) {
    if (std::fabs(whole) < 0x1p52)
        return (static_cast<std::int64_t>(whole) & 1) != 0;
    return whole - 2 * std::floor(whole / 2) != 0;
}

// Below this length of its quaternion pair (|Y| within about 1e-4 degrees
// of 90) an angle combination is weakly fixed: rounding in q moves it by
// 1e-8 degrees or more.
double const weak_length = 0x1p-20;

// How far a weakly fixed angle combination may be moved: changing half of
// it by d radians turns the rotation by sqrt(2) * length * d, where length
// is the length of the quaternion pair that fixes it. Elsewhere it stays
// as the rotation gives it.
// The length comes squared: its square root is only needed near a lock.
double allowed_change(double squared_length, double rotation_error) {
    if (squared_length >= weak_length * weak_length)
        return 0;
    if (squared_length == 0)
        return std::numeric_limits<double>::infinity();
    return degrees(std::sqrt(2.0) * rotation_error / std::sqrt(squared_length));
}

// Takes `value` to `target` if that costs at most max_rotation_error;
// otherwise only to half that cost, so that the next frame's rounding noise
// (well below half of it) leaves the value where it is.
double towards(double value, double target, double squared_length) {
    double const keep = allowed_change(squared_length, max_rotation_error);
    if (keep == 0)
        return value;
    if (std::fabs(target - value) <= keep)
        return target;
    return value + std::clamp(target - value, -keep / 2, keep / 2);
}

} // namespace

namespace {

// What xyz_basis_of takes its three arc tangents of: for x + z, x - z and
// the middle angle, and the pairs' squared lengths.
struct basis_arguments {
    double sine[3], cosine[3];
    double sum_squared, difference_squared;
};

basis_arguments arguments_of(quaternion const& q) {
    // With s = x + z and d = x - z (the angles here in radians),
    //   (w + y, x + z) = sqrt(1 + sin Y) (cos s/2, sin s/2),
    //   (w - y, x - z) = sqrt(1 - sin Y) (cos d/2, sin d/2),
    // for q's components w, x, y, z. Each pair is well conditioned where the
    // other degenerates at a lock, and all three angles come from an arc
    // tangent, accurate to a few units in the last place everywhere.
    basis_arguments a;
    a.cosine[0] = q.w + q.y;
    a.sine[0] = q.x + q.z;
    a.cosine[1] = q.w - q.y;
    a.sine[1] = q.x - q.z;
    // The components are about 1 at most: the squares neither overflow nor
    // lose anything that matters.
    a.sum_squared = a.cosine[0] * a.cosine[0] + a.sine[0] * a.sine[0];
    a.difference_squared = a.cosine[1] * a.cosine[1] + a.sine[1] * a.sine[1];
    // cos Y is the product of the pairs' lengths: one square root for both.
    a.sine[2] = 2 * (q.w * q.y + q.x * q.z);
    a.cosine[2] = std::sqrt(a.sum_squared * a.difference_squared);
    return a;
}

// The angles are the same for any length of q (each arc tangent's two
// arguments scale alike); the pairs' lengths are those of the unit one.
xyz_basis basis_from(basis_arguments const& a, double const (&angle)[3], double squared_norm) {
    double const per_norm = 1 / squared_norm;
    return {2 * degrees(angle[0]), 2 * degrees(angle[1]), degrees(angle[2]), a.sum_squared * per_norm,
            a.difference_squared * per_norm};
}

} // namespace

xyz_basis xyz_basis_of(quaternion const& q, double squared_norm) {
    basis_arguments const a = arguments_of(q);
    double const angle[3] = {arc_tangent(a.sine[0], a.cosine[0]), arc_tangent(a.sine[1], a.cosine[1]),
                             arc_tangent(a.sine[2], a.cosine[2])};
    return basis_from(a, angle, squared_norm);
}

// Where SSE2 is, two rotations at a time in its lanes (basis_pairs.cpp).
#ifndef __SSE2__
void xyz_bases_of(quaternion const* q, double const* squared_norms, std::size_t count, xyz_basis* bases) {
    // A short loop of independent arc tangents lets the processor work on
    // several at once; one rotation's three and the steps around them are
    // too long a stretch for it to reach the next rotation's.
    std::size_t const chunk = 64;
    basis_arguments arguments[chunk];
    double angles[chunk][3];
    for (std::size_t first = 0; first < count; first += chunk) {
        std::size_t const n = std::min(chunk, count - first);
        for (std::size_t i = 0; i < n; ++i)
            arguments[i] = arguments_of(q[first + i]);
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                angles[i][k] = arc_tangent(arguments[i].sine[k], arguments[i].cosine[k]);
        for (std::size_t i = 0; i < n; ++i)
            bases[first + i] = basis_from(arguments[i], angles[i], squared_norms[first + i]);
    }
}
#endif

xyz_angles xyz_closest_to(quaternion const& q, xyz_angles const& previous) {
    return xyz_closest_from_basis(xyz_basis_of(q), previous);
}

xyz_angles xyz_closest_from_basis(xyz_basis const& basis, xyz_angles const& previous) {
    double const sum = basis.sum, difference = basis.difference, middle = basis.middle;

    // Whole turns of s and d: x moves by 180 (p + m) and z by 180 (p - m).
    // With p + m even that is whole turns of x and z; odd, it is the other
    // family, (x + 180, 180 - Y, z + 180). The distance to `previous` splits
    // into ((s - s0)^2 + (d - d0)^2) / 2 + (Y - y0)^2, so the nearest two
    // choices of each of p and m cover the minimum: the whole number of
    // turns nearest to s0 - s, then the one on its other side. In that
    // order the first candidate wins frame after frame in a continuous
    // motion, where s0 - s hovers about a whole number of turns.
    double const sum_before = previous.x + previous.z, difference_before = previous.x - previous.z;
    turn_pair const sum_turns = turns_near((sum_before - sum) * per_turn);
    turn_pair const difference_turns = turns_near((difference_before - difference) * per_turn);
    // The other choice of either is one turn away: it changes p + m by one.
    bool const odd = is_odd(sum_turns.nearest + difference_turns.nearest);
    double best_sum = sum + 360 * sum_turns.nearest;
    double best_difference = difference + 360 * difference_turns.nearest;
    double best_middle;
    if (std::fabs(best_sum - sum_before) < 89 && std::fabs(best_difference - difference_before) < 89) {
        // The usual case: the nearest turns of both win. Another turn of
        // either costs at least (360 - 89)^2 / 2 more in s or d, more than
        // the other family can save in Y (at most 180^2).
        best_middle = nearest_turn(odd ? 180 - middle : middle, previous.y);
    } else {
        double const sums[2] = {best_sum, sum + 360 * sum_turns.other};
        double const differences[2] = {best_difference, difference + 360 * difference_turns.other};
        // Y of the even family, then of the other.
        double const middles[2] = {nearest_turn(middle, previous.y), nearest_turn(180 - middle, previous.y)};
        auto const squared = [](double v) { return v * v; };
        double best_cost = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double const y = middles[odd != ((i + j) % 2 == 1)];
                double const cost =
                    (squared(sums[i] - sum_before) + squared(differences[j] - difference_before)) / 2 +
                    squared(y - previous.y);
                if (cost < best_cost) {
                    best_cost = cost;
                    best_sum = sums[i];
                    best_difference = differences[j];
                    best_middle = y;
                }
            }
    }

    // Near a lock one of s and d is all but free: take it towards the
    // previous frame's as far as the rotation allows.
    best_sum = towards(best_sum, sum_before, basis.sum_squared_length);
    best_difference = towards(best_difference, difference_before, basis.difference_squared_length);
    // An angle within rounding of zero (1e-13 degrees, about 8 units in the
    // last place of a radian) is zero: it would otherwise reach the file as
    // noise such as 4.8e-14, or as -0.
    auto const clean = [](double angle) { return std::fabs(angle) < 1e-13 ? 0.0 : angle; };
    return {clean((best_sum + best_difference) / 2), clean(best_middle),
            clean((best_sum - best_difference) / 2)};
}

} // namespace take_export
