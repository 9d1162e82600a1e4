// Where a take's figure stands and how tall it is, for the floor the
// previews draw and the height they state: what tells a user at a glance
// whether the file's units are the ones they expect.
#ifndef TAKE_EXPORT_FIGURE_MEASURE_HPP
#define TAKE_EXPORT_FIGURE_MEASURE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/preview/preview_poses.hpp"
#include "host/rotation/forward_kinematics.hpp"

namespace take_export {

// A foot by its name ("LeftFoot", "r_toe", "Ankle.L", "heel"), any case.
bool is_foot_name(std::string_view name);

// Which joints count for the floor: feet and everything below them (toe
// ends); every joint when no name is a foot's.
std::vector<bool> floor_joints(forward_kinematics const& poses);

struct figure_measure {
    double floor = 0; // lowest point of the floor joints, along the up axis
    double height = 0; // the tallest pose's extent along the up axis
    bool feet = false; // floor from feet rather than the whole skeleton
};

// Measured over every frame of the take, or every step-th frame of a long
// one (the frames a player page keeps for `budget` positions, the last
// frame included), so that sheet and page agree.
figure_measure measure_figure(forward_kinematics const& poses, std::uint32_t frame_count, up_axis up,
                              std::size_t budget);

// "171.3 file units tall, a person's height in centimetres": the units
// named only where a person's height (about 1.7 or 170) suggests them.
std::string describe_height(double height);

} // namespace take_export

#endif
