// What a preview draws from a take: which frames, the joints' world
// positions there (checked to be drawable), and which way is up.
#ifndef TAKE_EXPORT_PREVIEW_POSES_HPP
#define TAKE_EXPORT_PREVIEW_POSES_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/rotation/forward_kinematics.hpp"

namespace take_export {

// `count` frames spread evenly over [0, frame_count - 1], first and last
// included; fewer (every frame) when the take is shorter. Ascending.
std::vector<std::uint32_t> evenly_spaced_frames(std::uint32_t frame_count, std::uint32_t count);

// The step that keeps at most `budget` joint positions when every
// step-th frame of the take is kept (1 when all fit; at least one frame).
std::uint32_t sampling_step(std::uint32_t frame_count, std::size_t joint_count, std::size_t budget);

// Coordinates beyond this (or not finite) are refused: a page keeps
// positions as 32-bit floats and squares distances.
double const largest_drawable_coordinate = 1e30;

// Every joint's world position at `frame`; throws output_error naming the
// joint and frame when a position is not drawable.
std::vector<point3> drawable_positions(forward_kinematics const& poses, std::uint32_t frame);

enum class up_axis { y, z };

// The axis, Y or Z, along which the skeleton stands: the one along which
// most of the given poses extend further (each pose's own extent, so that
// travel does not count). Y on a tie.
up_axis detect_up_axis(std::vector<std::vector<point3>> const& poses);

char axis_letter(up_axis up);

// The up axis a preview draws with, and what the poses suggest.
struct up_decision {
    up_axis used;
    up_axis detected;
    bool given; // by the user, rather than detected
};

// `given` none: detect. The poses are those detect_up_axis looks at.
up_decision decide_up_axis(std::optional<up_axis> given, std::vector<std::vector<point3>> const& poses);

// "up: Y (given)", "up: Z (detected)".
std::string describe(up_decision const& up);

// A warning when the skeleton seems to stand along the other axis; empty
// otherwise.
std::string up_warning(up_decision const& up);

} // namespace take_export

#endif
