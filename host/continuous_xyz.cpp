#include "continuous_xyz.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace take_export {

namespace {

double const pi = 3.14159265358979323846;

// Divides by pi first, so that pi/2 and pi give exactly 90 and 180.
double degrees(double radians) { return radians / pi * 180; }

// floor(x) for a finite x. Below 2^52 in magnitude through a 64-bit integer,
// which needs no call into the maths library on the baseline x86-64.
double whole_below(double x) {
    if (!(std::fabs(x) < 0x1p52))
        return std::floor(x);
    double const truncated = static_cast<double>(static_cast<std::int64_t>(x));
    return truncated > x ? truncated - 1 : truncated;
}

// `value` plus the whole turns that bring it nearest to `target`.
double nearest_turn(double value, double target) {
    return value + 360 * whole_below((target - value) / 360 + 0.5);
}

bool is_odd(double whole) { return whole - 2 * whole_below(whole / 2) != 0; }

// Below this length of its quaternion pair (|Y| within about 1e-4 degrees
// of 90) an angle combination is weakly fixed: rounding in q moves it by
// 1e-8 degrees or more.
double const weak_length = 0x1p-20;

// How far a weakly fixed angle combination may be moved: changing half of
// it by d radians turns the rotation by sqrt(2) * length * d, where length
// is the length of the quaternion pair that fixes it. Elsewhere it stays
// as the rotation gives it.
double allowed_change(double length, double rotation_error) {
    if (length >= weak_length)
        return 0;
    if (length == 0)
        return std::numeric_limits<double>::infinity();
    return degrees(std::sqrt(2.0) * rotation_error / length);
}

// Takes `value` to `target` if that costs at most max_rotation_error;
// otherwise only to half that cost, so that the next frame's rounding noise
// (well below half of it) leaves the value where it is.
double towards(double value, double target, double length) {
    double const keep = allowed_change(length, max_rotation_error);
    if (keep == 0)
        return value;
    if (std::fabs(target - value) <= keep)
        return target;
    return value + std::clamp(target - value, -keep / 2, keep / 2);
}

} // namespace

xyz_angles xyz_closest_to(quaternion const& q, xyz_angles const& previous) {
    // With s = x + z and d = x - z (the angles here in radians),
    //   (w + y, x + z) = sqrt(1 + sin Y) (cos s/2, sin s/2),
    //   (w - y, x - z) = sqrt(1 - sin Y) (cos d/2, sin d/2),
    // for q's components w, x, y, z. Each pair is well conditioned where the
    // other degenerates at a lock, and all three angles come from atan2,
    // accurate to a few units in the last place everywhere.
    double const sum_cos = q.w + q.y, sum_sin = q.x + q.z;
    double const difference_cos = q.w - q.y, difference_sin = q.x - q.z;
    // The components are at most 1: the squares neither overflow nor lose
    // anything that matters.
    double const sum_length = std::sqrt(sum_cos * sum_cos + sum_sin * sum_sin);
    double const difference_length =
        std::sqrt(difference_cos * difference_cos + difference_sin * difference_sin);
    double const sum = 2 * degrees(std::atan2(sum_sin, sum_cos));
    double const difference = 2 * degrees(std::atan2(difference_sin, difference_cos));
    double const middle = degrees(std::atan2(2 * (q.w * q.y + q.x * q.z), sum_length * difference_length));

    // Whole turns of s and d: x moves by 180 (p + m) and z by 180 (p - m).
    // With p + m even that is whole turns of x and z; odd, it is the other
    // family, (x + 180, 180 - Y, z + 180). The distance to `previous` splits
    // into ((s - s0)^2 + (d - d0)^2) / 2 + (Y - y0)^2, so the nearest two
    // choices of each of p and m cover the minimum.
    double const sum_before = previous.x + previous.z, difference_before = previous.x - previous.z;
    double const sum_turns = whole_below((sum_before - sum) / 360);
    double const difference_turns = whole_below((difference_before - difference) / 360);
    double const sums[2] = {sum + 360 * sum_turns, sum + 360 * (sum_turns + 1)};
    double const differences[2] = {difference + 360 * difference_turns,
                                   difference + 360 * (difference_turns + 1)};
    // Y of the even family, then of the other.
    double const middles[2] = {nearest_turn(middle, previous.y), nearest_turn(180 - middle, previous.y)};
    bool const odd = is_odd(sum_turns + difference_turns);
    auto const squared = [](double v) { return v * v; };
    double best_cost = std::numeric_limits<double>::infinity();
    double best_sum = sum, best_difference = difference, best_middle = middle;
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

    // Near a lock one of s and d is all but free: take it towards the
    // previous frame's as far as the rotation allows.
    best_sum = towards(best_sum, sum_before, sum_length);
    best_difference = towards(best_difference, difference_before, difference_length);
    // An angle within rounding of zero (1e-13 degrees, about 8 units in the
    // last place of a radian) is zero: it would otherwise reach the file as
    // noise such as 4.8e-14, or as -0.
    auto const clean = [](double angle) { return std::fabs(angle) < 1e-13 ? 0.0 : angle; };
    return {clean((best_sum + best_difference) / 2), clean(best_middle),
            clean((best_sum - best_difference) / 2)};
}

} // namespace take_export
