// World poses of a take's joints, frame by frame, in the convention BVH
// readers use: a joint's world transform is its parent's, then a
// translation, then its rotation Rx(x) * Ry(y) * Rz(z) from its Xrotation,
// Yrotation, Zrotation channels in degrees. The translation is the joint's
// position channels where it has them, in place of its offset (as Blender
// and assimp read them; three.js adds the two, which take_export's output
// leaves no room for), otherwise its offset.
#ifndef TAKE_EXPORT_FORWARD_KINEMATICS_HPP
#define TAKE_EXPORT_FORWARD_KINEMATICS_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imu/export_data.hpp"

namespace take_export {

typedef std::array<double, 3> point3;
// Row-major 3x3 rotation matrix.
typedef std::array<double, 9> rotation3;

struct joint_pose {
    point3 position;
    rotation3 rotation;
};

// The rotation Rx(x) * Ry(y) * Rz(z), angles in degrees.
rotation3 rotation_from_xyz_degrees(double x, double y, double z);

class forward_kinematics {
public:
    // Joints are the take's graph vertices in depth-first pre-order from
    // vertex 0, children in edge order: the order a BVH file lists them.
    // A vertex reached twice (a shared subtree) is listed once.
    // The take must outlive this object.
    explicit forward_kinematics(ZUV::imu::export_data const& take);

    std::size_t joint_count() const { return joints_.size(); }
    std::string const& name(std::size_t index) const { return joints_[index].node->name; }
    // The parent's index in the same order; none for the root.
    std::optional<std::size_t> parent(std::size_t index) const { return joints_[index].parent; }

    // Every joint's world pose at `frame`, which must be below the take's
    // frame count; `poses` is resized to joint_count().
    void pose(std::uint32_t frame, std::vector<joint_pose>& poses) const;

    // The root's world position at `frame` alone, without walking the other
    // joints (a path over many frames). Needs a joint.
    point3 root_position(std::uint32_t frame) const;

private:
    struct entry {
        ZUV::imu::export_data::node const* node;
        std::optional<std::size_t> parent;
    };
    std::vector<entry> joints_;
};

} // namespace take_export

#endif
