// Turns a list of joints, each naming its parent, into the joint graph and
// node list of a take.
#ifndef TAKE_EXPORT_SKELETON_HPP
#define TAKE_EXPORT_SKELETON_HPP

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "imu/export_data.hpp"

namespace take_export {

typedef ZUV::imu::export_data take_type;
typedef boost::shared_ptr<take_type::node> joint_handle;

struct joint_spec {
    std::string name;
    std::optional<std::string> parent; // none for the root
    std::optional<std::array<double, 3>> offset; // none: no OFFSET line
    bool position = false;
    bool rotation = false;
};

// The take's graph and nodes, with empty series; joints[i] is the node of
// specs[i], so samples given in the listed order reach the right joint.
struct skeleton {
    take_type take;
    std::vector<joint_handle> joints;
};

// Checks names (non-empty, unique, one token), parents (known, no cycle,
// exactly one root) and builds the graph: vertices in depth-first pre-order
// from the root, children in listed order, and `nodes` in the same order, as
// the MOTION lines must follow the HIERARCHY block. Throws take_error.
skeleton build_skeleton(std::vector<joint_spec> const& specs);

// Values per frame line that the joints' channels take (3 per group).
std::size_t channels_per_frame(std::vector<joint_spec> const& specs);

} // namespace take_export

#endif
