// The bases of rotations (xyz_basis_of) several at a time in vector lanes,
// with xyz_basis_of's own IEEE operations in its order, so that every
// basis has the bits the scalar function gives it: two at a time in SSE2
// (basis_pairs.cpp), four in AVX2 where the processor has it
// (basis_quads.cpp). xyz_bases_of (continuous_xyz.hpp) and series_bases_of
// are made of these where SSE2 is; the i386 baseline keeps the scalar code.
#ifndef TAKE_EXPORT_BASIS_LANES_HPP
#define TAKE_EXPORT_BASIS_LANES_HPP

#ifdef __SSE2__

#include <cstddef>

#include "host/rotation/arc_tangent_lanes.hpp"
#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/quaternion.hpp"

namespace take_export {

// The bases of the lanes, field by field.
template <class L>
struct basis_lanes {
    L sum, difference, middle, sum_squared_length, difference_squared_length;
};
typedef basis_lanes<double_pair> basis_pair;

// The bases of the quaternions (w, x, y, z) of each lane with the squared
// lengths given, as xyz_basis_of(q, squared_norm): arguments_of, then
// basis_from, of continuous_xyz.cpp.
template <class L>
__attribute__((always_inline)) inline basis_lanes<L> bases_of_lanes(L w, L x, L y, L z, L squared_norm) {
    // degrees() of continuous_xyz.cpp: the same constant, by multiplication.
    double const pi = 3.14159265358979323846;
    L const per_degree(180 / pi);
    L const sum_cosine = w + y, sum_sine = x + z;
    L const difference_cosine = w - y, difference_sine = x - z;
    L const sum_squared = sum_cosine * sum_cosine + sum_sine * sum_sine;
    L const difference_squared = difference_cosine * difference_cosine + difference_sine * difference_sine;
    L const middle_sine = L(2) * (w * y + x * z);
    L const middle_cosine = sqrt(sum_squared * difference_squared);
    L const per_norm = L(1) / squared_norm;
    return {L(2) * (arc_tangent_lanes(sum_sine, sum_cosine) * per_degree),
            L(2) * (arc_tangent_lanes(difference_sine, difference_cosine) * per_degree),
            arc_tangent_lanes(middle_sine, middle_cosine) * per_degree, sum_squared * per_norm,
            difference_squared * per_norm};
}

// The squared length as dot(q, q) adds it up.
template <class L>
inline L lengths_squared(L w, L x, L y, L z) {
    return w * w + x * x + y * y + z * z;
}

// A local quaternion's bases straight from its series, w[f], x[f], y[f],
// z[f] for the frames f = first to first + count, into bases[0 .. count):
// each as xyz_basis_of(q, squared length of q) for a quaternion that
// given_quaternion accepts. Stops before the first group of lanes with a
// squared length outside 0.81 to 1.21 (or not a number) and returns the
// frames done; the last frames, too few to fill the lanes, go through them
// with copies of the last one, so that every frame goes the same way.
std::size_t series_bases_of(double const* const (&series)[4], std::size_t first, std::size_t count,
                            xyz_basis* bases);

// The two widths, each on its own, for the tests; series_bases_of and
// xyz_bases_of take the widest the processor runs.
std::size_t series_bases_in_pairs(double const* const (&series)[4], std::size_t first, std::size_t count,
                                  xyz_basis* bases);
void xyz_bases_in_pairs(quaternion const* q, double const* squared_norms, std::size_t count,
                        xyz_basis* bases);
// Whether this build has the AVX2 width (TAKE_EXPORT_QUAD_LANES) and the
// processor runs it.
bool quad_lanes_run();
#ifdef TAKE_EXPORT_QUAD_LANES
std::size_t series_bases_in_quads(double const* const (&series)[4], std::size_t first, std::size_t count,
                                  xyz_basis* bases);
void xyz_bases_in_quads(quaternion const* q, double const* squared_norms, std::size_t count,
                        xyz_basis* bases);
#endif

} // namespace take_export

#endif

#endif
