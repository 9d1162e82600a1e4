// Which joints of a take a rotation conversion works on, in what order, and
// where each one's frames are kept while it is converted.
#ifndef TAKE_EXPORT_CONVERSION_PLAN_HPP
#define TAKE_EXPORT_CONVERSION_PLAN_HPP

#include <cstddef>
#include <optional>
#include <vector>

#include "host/take/rotation_form.hpp"
#include "imu/export_data.hpp"

namespace take_export {

struct planned_joint {
    ZUV::imu::export_data::node* node;
    rotation_form form;
    // The parent's slot, when the parent takes part. One that does not
    // passes no orientation on, so nothing below it needs one from it.
    std::optional<std::size_t> parent;
    bool converted; // its series are rewritten
    bool passes_orientation_on; // a descendant is a world_quaternion joint
};

struct conversion_plan {
    // The joints that are rewritten or whose world orientation a
    // descendant needs, parents first; a joint's index here is its slot.
    std::vector<planned_joint> joints;
    // Frames converted together, joint by joint: enough for the per-frame
    // steps to overlap, few enough that every joint's world orientations of
    // one block stay in the cache (at most 2048 of them, 64 KiB); a
    // multiple of 4 where it is 4 or more.
    std::size_t block = 1;
};

// The joints in depth-first pre-order from vertex 0, then any node of the
// take the graph does not reach, as a root of its own; forms[i] is the form
// of take.nodes[i]. Throws std::invalid_argument when forms and groups do
// not match, naming convert_rotations (a caller's mistake).
conversion_plan plan_conversion(ZUV::imu::export_data& take, std::vector<rotation_form> const& forms);

} // namespace take_export

#endif
