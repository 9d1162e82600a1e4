// The orthographic views of a preview: which world directions point right
// and up on the page, for a take standing along Y or along Z. The front
// and top views put X to the right; the side view looks from +X.
#ifndef TAKE_EXPORT_PREVIEW_VIEWS_HPP
#define TAKE_EXPORT_PREVIEW_VIEWS_HPP

#include <string>

#include "host/preview/preview_poses.hpp"
#include "host/rotation/forward_kinematics.hpp"

namespace take_export {

struct view_axes {
    point3 right; // world direction to the page's right
    point3 up; // world direction to the page's top
};

view_axes front_view(up_axis up);
view_axes side_view(up_axis up);
view_axes top_view(up_axis up);

double along(point3 const& direction, point3 const& position);

// "from +Z: X to the right, Y up", in words an animator reads at a glance.
std::string describe(view_axes const& view);

} // namespace take_export

#endif
