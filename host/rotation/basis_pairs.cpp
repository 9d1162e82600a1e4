// The bases two at a time in SSE2 lanes, and the choice of width.
#include "host/rotation/basis_lanes.hpp"

#ifdef __SSE2__

#include <cstddef>
#include <type_traits>

#include "host/rotation/double_pair.hpp"

namespace take_export {

namespace {

// xyz_basis is stored two fields at a time.
static_assert(std::is_standard_layout_v<xyz_basis> && sizeof(xyz_basis) == 5 * sizeof(double));
// A store at sum also writes difference, and one at middle also writes sum_squared_length, so
// reordering these fields must stop the build here.
static_assert(offsetof(xyz_basis, difference) == offsetof(xyz_basis, sum) + sizeof(double));
static_assert(offsetof(xyz_basis, sum_squared_length) == offsetof(xyz_basis, middle) + sizeof(double));

// Lane 0 of each field belongs to the first basis. Four fields go out as two pairs; the fifth has
// no neighbour to share a store with and is written alone, so nothing past the struct is touched.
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

// The bases of series frames at[0] and at[1], and whether both are within
// what is normalised (given_quaternion's test).
bool series_pair(double const* const (&at)[4], xyz_basis& first, xyz_basis& second) {
    double_pair const w = load_pair(at[0]), x = load_pair(at[1]), y = load_pair(at[2]), z = load_pair(at[3]);
    double_pair const squared = lengths_squared(w, x, y, z);
    // 3 means both lanes passed. A NaN fails the comparisons and is refused too. The test comes
    // before the stores, so on false neither output has been written.
    if (lanes_of((squared >= double_pair(0.81)) & (squared <= double_pair(1.21))) != 3)
        return false;
    basis_pair const b = bases_of_lanes(w, x, y, z, squared);
    store_first(b, first);
    store_second(b, second);
    return true;
}

// Two quaternions' bases, through the same lanes as series_pair's.
void quaternion_pair(quaternion const& a, quaternion const& b, double squared_a, double squared_b,
                     xyz_basis& first, xyz_basis& second) {
    // Each load takes two neighbouring fields, w with x and y with z, so this depends on their
    // order in quaternion. The lane picks below regroup them by field: first_lanes(wx_a, wx_b) is
    // w of a and w of b.
    double_pair const wx_a = load_pair(&a.w), yz_a = load_pair(&a.y);
    double_pair const wx_b = load_pair(&b.w), yz_b = load_pair(&b.y);
    basis_pair const bases =
        bases_of_lanes(first_lanes(wx_a, wx_b), second_lanes(wx_a, wx_b), first_lanes(yz_a, yz_b),
                       second_lanes(yz_a, yz_b), pair_of(squared_a, squared_b));
    store_first(bases, first);
    store_second(bases, second);
}

} // namespace

// With count 5, frames 0-1 and 2-3 go as pairs and frame 4 is doubled. If frame 3 is out of range
// the result is 2, although frame 2 alone would pass.
std::size_t series_bases_in_pairs(double const* const (&series)[4], std::size_t first, std::size_t count,
                                  xyz_basis* bases) {
    std::size_t done = 0;
    // Written as a sum because count - 2 would wrap round for a count of 0 or 1.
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
        // Takes the copy's basis, since bases has room for count entries only.
        xyz_basis unused;
        if (!series_pair(at, bases[done], unused))
            return done;
        ++done;
    }
    return done;
}

// No range test here, unlike the series: each squared norm is used as given and divided by, so it
// must not be zero.
void xyz_bases_in_pairs(quaternion const* q, double const* squared_norms, std::size_t count,
                        xyz_basis* bases) {
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2)
        quaternion_pair(q[i], q[i + 1], squared_norms[i], squared_norms[i + 1], bases[i], bases[i + 1]);
    if (i < count) {
        xyz_basis unused;
        quaternion_pair(q[i], q[i], squared_norms[i], squared_norms[i], bases[i], unused);
    }
}

#ifndef TAKE_EXPORT_QUAD_LANES
bool quad_lanes_run() { return false; }
#else
bool quad_lanes_run() {
    // The processor is asked on the first call only; later calls reuse the answer.
    static bool const runs = __builtin_cpu_supports("avx2");
    return runs;
}
#endif

// The widths can stop at different frames: with frame 3 out of range, quads return 0 and pairs 2.
// A caller may rely only on the frames before the returned count being done.
std::size_t series_bases_of(double const* const (&series)[4], std::size_t first, std::size_t count,
                            xyz_basis* bases) {
#ifdef TAKE_EXPORT_QUAD_LANES
    if (quad_lanes_run())
        return series_bases_in_quads(series, first, count, bases);
#endif
    return series_bases_in_pairs(series, first, count, bases);
}

void xyz_bases_of(quaternion const* q, double const* squared_norms, std::size_t count, xyz_basis* bases) {
#ifdef TAKE_EXPORT_QUAD_LANES
    if (quad_lanes_run())
        return xyz_bases_in_quads(q, squared_norms, count, bases);
#endif
    xyz_bases_in_pairs(q, squared_norms, count, bases);
}

} // namespace take_export

#endif
