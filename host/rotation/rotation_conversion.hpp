// Turns the rotations a take gives in any form (Euler angles of any order,
// local or world quaternions) into the X, Y, Z Euler angles the plug-in
// writes, in place.
#ifndef TAKE_EXPORT_ROTATION_CONVERSION_HPP
#define TAKE_EXPORT_ROTATION_CONVERSION_HPP

#include <string>
#include <vector>

#include "host/take/rotation_form.hpp"
#include "imu/export_data.hpp"

namespace take_export {

typedef ZUV::imu::export_data take_type;

// forms[i] is the form of take.nodes[i]. That node's rotation group holds
// rotation_value_count(forms[i]) series (w, x, y, z for the quaternion
// forms; for an Euler form the angles in the order the form names, so Z, X,
// Y for zxy), or none when the joint has no rotation channels. Afterwards
// every rotation group holds the X, Y, Z series of Rx(x) * Ry(y) * Rz(z) in
// degrees, continuous from frame to frame (see xyz_closest_to); the fourth
// series of a quaternion joint is released, and nothing else is allocated
// per frame.
//
// Joints of the xyz form keep their values bit for bit. A quaternion is
// normalised; a world_quaternion joint's rotation is its parent's world
// orientation inverted, times its own, whatever the parent's form (a joint
// without rotation channels passes on its parent's orientation; a root's
// world orientation is its rotation).
//
// Returns, for each joint it rewrote, the largest magnitude its X, Y and Z
// angles reach (to stay continuous they may grow beyond 180 by whole
// turns), in file order.
//
// Throws take_error, naming the joint and the frame (from 0), for a
// quaternion of length zero, with a component that is not finite, or whose
// length is outside 0.9 to 1.1, and for an Euler angle that is not finite;
// the take is then left partly converted. Throws std::invalid_argument when
// forms and groups do not match (a caller's mistake).
struct angle_reach {
    std::string joint;
    double largest; // degrees
};
//
// The per-frame work is shared by `threads` threads (the caller among them;
// fewer if the system gives no more); the result is the same, bit for bit,
// for any number. See conversion_threads for a number worth having.
std::vector<angle_reach> convert_rotations(take_type& take, std::vector<rotation_form> const& forms,
                                           unsigned threads = 1);

} // namespace take_export

#endif
