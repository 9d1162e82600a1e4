#include "host/rotation/basis_pairs.hpp"

#ifdef __SSE2__

#include <cstddef>
#include <type_traits>

#include "host/rotation/arc_tangent_pair.hpp"

namespace take_export {

namespace {

// xyz_basis is stored two fields at a time.
static_assert(std::is_standard_layout_v<xyz_basis> && sizeof(xyz_basis) == 5 * sizeof(double));
static_assert(offsetof(xyz_basis, difference) == offsetof(xyz_basis, sum) + sizeof(double));
static_assert(offsetof(xyz_basis, sum_squared_length) == offsetof(xyz_basis, middle) + sizeof(double));

// degrees() of continuous_xyz.cpp: the same constant, by multiplication.
double_pair in_degrees(double_pair radians) {
    double const pi = 3.14159265358979323846;
    return radians * both(180 / pi);
}

void store_first(basis_pair const& b, xyz_basis& out) {
    store_pair(&out.sum, first_lanes(b.sum, b.difference));
    store_pair(&out.middle, first_lanes(b.middle, b.sum_squared_length));
    out.difference_squared_length = first_of(b.difference_squared_length);
}

void store_second(basis_pair const& b, xyz_basis& out) {
    store_pair(&out.sum, second_lanes(b.sum, b.difference));
    store_pair(&out.middle, second_lanes(b.middle, b.sum_squared_length));
    out.difference_squared_length = second_of(b.difference_squared_length);
}

// The squared length as dot(q, q) adds it up.
double_pair lengths_squared(double_pair w, double_pair x, double_pair y, double_pair z) {
    return w * w + x * x + y * y + z * z;
}

// The bases of series frames at[0] and at[1], and whether both are within
// what is normalised (given_quaternion's test).
bool series_pair(double const* const (&at)[4], xyz_basis& first, xyz_basis& second) {
    double_pair const w = load_pair(at[0]), x = load_pair(at[1]), y = load_pair(at[2]), z = load_pair(at[3]);
    double_pair const squared = lengths_squared(w, x, y, z);
    if (lanes_of((squared >= both(0.81)) & (squared <= both(1.21))) != 3)
        return false;
    basis_pair const b = bases_of_pair(w, x, y, z, squared);
    store_first(b, first);
    store_second(b, second);
    return true;
}

// Two quaternions' bases, through the same lanes as series_pair's.
void quaternion_pair(quaternion const& a, quaternion const& b, double squared_a, double squared_b,
                     xyz_basis& first, xyz_basis& second) {
    double_pair const wx_a = load_pair(&a.w), yz_a = load_pair(&a.y);
    double_pair const wx_b = load_pair(&b.w), yz_b = load_pair(&b.y);
    basis_pair const bases =
        bases_of_pair(first_lanes(wx_a, wx_b), second_lanes(wx_a, wx_b), first_lanes(yz_a, yz_b),
                      second_lanes(yz_a, yz_b), pair_of(squared_a, squared_b));
    store_first(bases, first);
    store_second(bases, second);
}

} // namespace

basis_pair bases_of_pair(double_pair w, double_pair x, double_pair y, double_pair z,
                         double_pair squared_norm) {
    // arguments_of, then basis_from, of continuous_xyz.cpp.
    double_pair const sum_cosine = w + y, sum_sine = x + z;
    double_pair const difference_cosine = w - y, difference_sine = x - z;
    double_pair const sum_squared = sum_cosine * sum_cosine + sum_sine * sum_sine;
    double_pair const difference_squared =
        difference_cosine * difference_cosine + difference_sine * difference_sine;
    double_pair const middle_sine = both(2) * (w * y + x * z);
    double_pair const middle_cosine = sqrt(sum_squared * difference_squared);
    double_pair const per_norm = both(1) / squared_norm;
    return {both(2) * in_degrees(arc_tangent(sum_sine, sum_cosine)),
            both(2) * in_degrees(arc_tangent(difference_sine, difference_cosine)),
            in_degrees(arc_tangent(middle_sine, middle_cosine)), sum_squared * per_norm,
            difference_squared * per_norm};
}

std::size_t series_bases_of(double const* const (&series)[4], std::size_t first, std::size_t count,
                            xyz_basis* bases) {
    std::size_t done = 0;
    for (; done + 2 <= count; done += 2) {
        std::size_t const f = first + done;
        double const* const at[4] = {series[0] + f, series[1] + f, series[2] + f, series[3] + f};
        if (!series_pair(at, bases[done], bases[done + 1]))
            return done;
    }
    if (done < count) {
        // The last frame twice: its series may end there.
        std::size_t const f = first + done;
        double const w[2] = {series[0][f], series[0][f]}, x[2] = {series[1][f], series[1][f]},
                     y[2] = {series[2][f], series[2][f]}, z[2] = {series[3][f], series[3][f]};
        double const* const at[4] = {w, x, y, z};
        xyz_basis unused;
        if (!series_pair(at, bases[done], unused))
            return done;
        ++done;
    }
    return done;
}

void xyz_bases_of(quaternion const* q, double const* squared_norms, std::size_t count, xyz_basis* bases) {
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2)
        quaternion_pair(q[i], q[i + 1], squared_norms[i], squared_norms[i + 1], bases[i], bases[i + 1]);
    if (i < count) {
        xyz_basis unused;
        quaternion_pair(q[i], q[i], squared_norms[i], squared_norms[i], bases[i], unused);
    }
}

} // namespace take_export

#endif
