// The X, Y, Z Euler angles of a rotation (Rx(x) * Ry(y) * Rz(z), degrees,
// the order the plug-in writes its rotation channels in), chosen to follow
// the angles of the frame before.
#ifndef TAKE_EXPORT_CONTINUOUS_XYZ_HPP
#define TAKE_EXPORT_CONTINUOUS_XYZ_HPP

#include <cstddef>

#include "host/rotation/quaternion.hpp"

namespace take_export {

struct xyz_angles {
    double x = 0, y = 0, z = 0;
};

// Every rotation has many angle triples: each angle may move by whole
// turns, and (x, y, z) equals (x + 180, 180 - y, z + 180). Of them this
// returns the one closest to `previous` (squared distance in degrees), so a
// continuous motion gives continuous curves that may leave -180..180.
//
// At gimbal lock (y = +-90) only x + z (or x - z) is fixed by the rotation:
// the free combination keeps the value of `previous`. Near the lock it is
// fixed, but so weakly that rounding in `q` moves it a lot: it keeps the
// previous value while that turns the rotation by at most
// max_rotation_error, and otherwise moves towards it until it turns the
// rotation by half that. Away from the lock the angles are the rotation's
// own, to a few units in the last place.
//
// `q` is a unit quaternion; q and -q give the same angles (when two triples
// are equally near, as for a half turn from zero, either may come).
xyz_angles xyz_closest_to(quaternion const& q, xyz_angles const& previous);

// The same in two steps: what the rotation alone fixes, then the choice
// that follows `previous`. The first needs no previous frame, so a run of
// frames can go through it without waiting on one another.
struct xyz_basis {
    // In degrees: x + z and x - z of one triple, its middle angle in
    // -90..90; and the squared lengths of the quaternion pairs that fix the
    // first two (small near a lock).
    double sum, difference, middle;
    double sum_squared_length, difference_squared_length;
};
// q need not be of length 1 here: squared_norm is its squared length.
xyz_basis xyz_basis_of(quaternion const& q, double squared_norm = 1);
// The bases of count rotations, each the same as xyz_basis_of gives, bit
// for bit: several at a time in vector lanes where SSE2 is
// (basis_lanes.hpp), else in stages over all of them, so that the arc
// tangents of different rotations overlap instead of each waiting for the
// rotation before.
void xyz_bases_of(quaternion const* q, double const* squared_norms, std::size_t count, xyz_basis* bases);
xyz_angles xyz_closest_from_basis(xyz_basis const& basis, xyz_angles const& previous);

// The largest rotation, in radians, by which the result may differ from `q`
// for the sake of continuity near gimbal lock: 16 units in the last place
// of 1.
inline constexpr double max_rotation_error = 16 * 2.220446049250313e-16;

} // namespace take_export

#endif
