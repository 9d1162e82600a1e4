#include "host/preview/preview_views.hpp"

namespace take_export {

namespace {

// Signed axis name of a unit axis vector, e.g. "-Z".
std::string axis_name(point3 const& direction) {
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (direction[axis] != 0)
            return std::string(direction[axis] > 0 ? "+" : "-") + static_cast<char>('X' + axis);
    return "?";
}

point3 cross(point3 const& a, point3 const& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// "X to the right" for +X, "Z to the left" for -Z.
std::string pointing(point3 const& direction, char const* positive, char const* negative) {
    std::string const name = axis_name(direction);
    return name.substr(1) + " " + (name[0] == '+' ? positive : negative);
}

} // namespace

view_axes front_view(up_axis up) {
    return up == up_axis::y ? view_axes{{1, 0, 0}, {0, 1, 0}} : view_axes{{1, 0, 0}, {0, 0, 1}};
}

view_axes side_view(up_axis up) {
    return up == up_axis::y ? view_axes{{0, 0, -1}, {0, 1, 0}} : view_axes{{0, 1, 0}, {0, 0, 1}};
}

view_axes top_view(up_axis up) {
    return up == up_axis::y ? view_axes{{1, 0, 0}, {0, 0, -1}} : view_axes{{1, 0, 0}, {0, 1, 0}};
}

double along(point3 const& direction, point3 const& position) {
    return direction[0] * position[0] + direction[1] * position[1] + direction[2] * position[2];
}

std::string describe(view_axes const& view) {
    // Right-handed: right x up points at the viewer.
    return "from " + axis_name(cross(view.right, view.up)) + ": " +
           pointing(view.right, "to the right", "to the left") + ", " + pointing(view.up, "up", "down");
}

} // namespace take_export
