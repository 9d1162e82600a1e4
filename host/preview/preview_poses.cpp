/*
 * Picks the frames a preview shows, turns them into checked world positions and decides which axis
 * is up. Both previews share these rules: frames come from evenly_spaced_frames or sampling_step,
 * drawable_positions refuses what cannot be drawn, and decide_up_axis looks at poses that have
 * passed that check. The functions keep no state between calls.
 */
#include "host/preview/preview_poses.hpp"

#include <algorithm>
#include <cmath>

#include "host/output/staged_output.hpp"

namespace take_export {

std::vector<std::uint32_t> evenly_spaced_frames(std::uint32_t frame_count, std::uint32_t count) {
    std::vector<std::uint32_t> frames;
    if (frame_count == 0 || count == 0)
        return frames;
    // Spreading more frames than there are would repeat some.
    if (count >= frame_count) {
        for (std::uint32_t frame = 0; frame < frame_count; ++frame)
            frames.push_back(frame);
        return frames;
    }
    // A single frame has no gaps, and the formula below divides by their number.
    if (count == 1)
        return {0};
    // Integer rounding, half up: a long (32 bits on i386) cannot hold every frame.
    std::uint64_t const last = frame_count - 1u, gaps = count - 1u;
    // 4 of 11 frames: last is 10 and gaps is 3, giving 0, 3, 7 and 10. As count is below
    // frame_count here, neighbours are at least one frame apart and none repeats.
    for (std::uint64_t i = 0; i < count; ++i)
        frames.push_back(static_cast<std::uint32_t>((2 * last * i + gaps) / (2 * gaps)));
    return frames;
}

std::uint32_t sampling_step(std::uint32_t frame_count, std::size_t joint_count, std::size_t budget) {
    if (frame_count == 0 || joint_count == 0)
        return 1;
    // A skeleton with more joints than the budget still gets one frame. With a budget of 100 and
    // 30 joints, 3 frames fit; 10 frames then need step 4, which keeps 0, 4 and 8.
    std::size_t const frames_kept = std::max<std::size_t>(1, budget / joint_count);
    if (frames_kept >= frame_count)
        return 1;
    // ceil(frame_count / frames_kept) keeps at most frames_kept frames.
    return static_cast<std::uint32_t>((frame_count + frames_kept - 1) / frames_kept);
}

std::vector<point3> drawable_positions(forward_kinematics const& poses, std::uint32_t frame) {
    std::vector<joint_pose> world;
    poses.pose(frame, world);
    std::vector<point3> positions;
    positions.reserve(world.size());
    for (std::size_t joint = 0; joint < world.size(); ++joint) {
        // Written as a negated <= so that NaN, for which each comparison is false, is refused too.
        for (double const coordinate : world[joint].position)
            if (!(std::fabs(coordinate) <= largest_drawable_coordinate))
                throw output_error("joint " + poses.name(joint) +
                                   " is at a position too far out to draw at frame " + std::to_string(frame) +
                                   " (a coordinate beyond 1e30 or not a number)");
        positions.push_back(world[joint].position);
    }
    return positions;
}

up_axis detect_up_axis(std::vector<std::vector<point3>> const& poses) {
    // Votes per pose, so that travel along one axis does not count.
    std::size_t y_votes = 0, z_votes = 0;
    for (auto const& pose : poses) {
        if (pose.empty())
            continue;
        double low[3], high[3];
        for (std::size_t axis = 0; axis < 3; ++axis)
            low[axis] = high[axis] = pose[0][axis];
        for (auto const& position : pose)
            for (std::size_t axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], position[axis]);
                high[axis] = std::max(high[axis], position[axis]);
            }
        double const y_extent = high[1] - low[1], z_extent = high[2] - low[2];
        // A pose with equal extents, such as a single joint, votes for neither axis.
        if (z_extent > y_extent)
            ++z_votes;
        else if (y_extent > z_extent)
            ++y_votes;
    }
    return z_votes > y_votes ? up_axis::z : up_axis::y;
}

char axis_letter(up_axis up) { return up == up_axis::y ? 'Y' : 'Z'; }

up_decision decide_up_axis(std::optional<up_axis> given, std::vector<std::vector<point3>> const& poses) {
    // Detection runs even when the axis is given, because up_warning compares the two.
    up_axis const detected = detect_up_axis(poses);
    return {given.value_or(detected), detected, given.has_value()};
}

std::string describe(up_decision const& up) {
    return std::string("up: ") + axis_letter(up.used) + (up.given ? " (given)" : " (detected)");
}

std::string up_warning(up_decision const& up) {
    if (up.used == up.detected)
        return {};
    std::string const used(1, axis_letter(up.used)), other(1, axis_letter(up.detected));
    std::string warning = "The skeleton seems to stand along " + other + ", not " + used + ": ";
    if (up.used == up_axis::y)
        warning += "BVH readers take Y as up and will show it lying down. ";
    std::string lower = other;
    // Lower case by ASCII distance, independent of the locale: 'Z' becomes 'z'.
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    return warning + "--up " + lower + " draws it upright.";
}

} // namespace take_export
