/*
 * Computes world poses by composing each joint's local translation and rotation with its parent's
 * pose. The constructor flattens the graph once into joints_, parents first, and pose relies on
 * that order to finish in a single pass. Series values are read from the take's nodes on each
 * call, while later changes to the graph go unnoticed. Rotation series are taken as X, Y, Z
 * degrees in that order, so series in another form would be misread.
 */
#include "host/rotation/forward_kinematics.hpp"

#include "host/rotation/joint_walk.hpp"

#include <cmath>
#include <utility>

#include <boost/graph/adjacency_list.hpp>

namespace take_export {

namespace {

typedef ZUV::imu::export_data::node_graph node_graph;

double const degree = 3.14159265358979323846 / 180.0;

// Vectors are columns, so the product applies b first and then a.
rotation3 multiply(rotation3 const& a, rotation3 const& b) {
    rotation3 product{};
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            product[row * 3 + column] =
                a[row * 3] * b[column] + a[row * 3 + 1] * b[3 + column] + a[row * 3 + 2] * b[6 + column];
    return product;
}

point3 rotate(rotation3 const& m, point3 const& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// A group's value of one channel at `frame`, zero where the group lacks it.
double sample(std::vector<std::vector<double>> const& group, std::size_t channel, std::uint32_t frame) {
    if (channel >= group.size() || frame >= group[channel].size())
        return 0.0;
    return group[channel][frame];
}

// Position channels are the joint's whole translation, in place of its
// offset, as Blender and assimp read them.
point3 local_translation(ZUV::imu::export_data::node const& node, std::uint32_t frame) {
    point3 local{};
    // A single position series is enough to set the offset aside on all three axes: an axis
    // without its own series then gets 0, not its offset.
    for (std::size_t axis = 0; axis < 3; ++axis)
        local[axis] = !node.position.empty()      ? sample(node.position, axis, frame)
                      : axis < node.offset.size() ? node.offset[axis]
                                                  : 0.0;
    return local;
}

} // namespace

// Rz acts on a vector first and Rx last: with (90, 0, 90) the X axis goes to Y and then to Z, up
// to rounding.
rotation3 rotation_from_xyz_degrees(double x, double y, double z) {
    double const cx = std::cos(x * degree), sx = std::sin(x * degree);
    double const cy = std::cos(y * degree), sy = std::sin(y * degree);
    double const cz = std::cos(z * degree), sz = std::sin(z * degree);
    rotation3 const rx{1, 0, 0, 0, cx, -sx, 0, sx, cx};
    rotation3 const ry{cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    rotation3 const rz{cz, -sz, 0, sz, cz, 0, 0, 0, 1};
    return multiply(multiply(rx, ry), rz);
}

forward_kinematics::forward_kinematics(ZUV::imu::export_data const& take) {
    auto const names = boost::get(boost::vertex_name, take.graph);
    walk_joints(take.graph, [&](node_graph::vertex_descriptor vertex, std::optional<std::size_t> parent) {
        joints_.push_back({boost::get(names, vertex).get(), parent});
        // Each walked vertex gets an entry, so a parent's index is lower than its children's.
        return std::optional<std::size_t>(joints_.size() - 1);
    });
}

// The root has no parent, so its local translation is its world position, the same as pose gives
// for entry 0.
point3 forward_kinematics::root_position(std::uint32_t frame) const {
    return local_translation(*joints_.front().node, frame);
}

void forward_kinematics::pose(std::uint32_t frame, std::vector<joint_pose>& poses) const {
    poses.resize(joints_.size());
    for (std::size_t index = 0; index < joints_.size(); ++index) {
        auto const& node = *joints_[index].node;
        point3 const local = local_translation(node, frame);
        rotation3 const turn =
            node.rotation.empty()
                ? rotation3{1, 0, 0, 0, 1, 0, 0, 0, 1}
                : rotation_from_xyz_degrees(sample(node.rotation, 0, frame), sample(node.rotation, 1, frame),
                                            sample(node.rotation, 2, frame));
        joint_pose& pose = poses[index];
        if (auto const parent = joints_[index].parent) {
            // Parents come before their children in pre-order.
            joint_pose const& above = poses[*parent];
            // The offset turns with the parent, not with the joint's own rotation, which only
            // moves what hangs below. A parent at (0, 10, 0) turned 90 degrees about Z puts a
            // child with offset (5, 0, 0) at (0, 15, 0).
            point3 const moved = rotate(above.rotation, local);
            pose.position = {above.position[0] + moved[0], above.position[1] + moved[1],
                             above.position[2] + moved[2]};
            pose.rotation = multiply(above.rotation, turn);
        } else {
            pose.position = local;
            pose.rotation = turn;
        }
    }
}

} // namespace take_export
