// The bases of rotations (xyz_basis_of) two at a time in SSE2 lanes, with
// xyz_basis_of's own IEEE operations in its order, so that every basis has
// the bits the scalar function gives it. xyz_bases_of (continuous_xyz.hpp)
// is made of these where SSE2 is; the i386 baseline keeps the scalar code.
#ifndef TAKE_EXPORT_BASIS_PAIRS_HPP
#define TAKE_EXPORT_BASIS_PAIRS_HPP

#ifdef __SSE2__

#include <cstddef>

#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/double_pair.hpp"

namespace take_export {

// Two bases, field by field.
struct basis_pair {
    double_pair sum, difference, middle, sum_squared_length, difference_squared_length;
};

// The bases of the quaternions (w, x, y, z) of each lane with the squared
// lengths given, as xyz_basis_of(q, squared_norm).
basis_pair bases_of_pair(double_pair w, double_pair x, double_pair y, double_pair z,
                         double_pair squared_norm);

// A local quaternion's bases straight from its series, w[f], x[f], y[f],
// z[f] for the frames f = first to first + count, into bases[0 .. count):
// each as xyz_basis_of(q, squared length of q) for a quaternion
// given_quaternion accepts. Stops before the first pair of frames with a
// squared length outside 0.81 to 1.21 (or not a number) and returns the
// frames done; a last frame without a partner is worked as a pair with
// itself, so that every frame goes the same way.
std::size_t series_bases_of(double const* const (&series)[4], std::size_t first, std::size_t count,
                            xyz_basis* bases);

} // namespace take_export

#endif

#endif
