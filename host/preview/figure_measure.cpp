/*
 * Marks the joints that count for the floor, then walks a sample of the take's frames, keeping the
 * lowest marked point and the largest extent of a single pose. The floor comes from marked joints
 * alone, the height from every joint of a pose. Both are in the file's own units, which
 * describe_height puts into words.
 */
#include "host/preview/figure_measure.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "host/preview/preview_labels.hpp"

namespace take_export {

bool is_foot_name(std::string_view name) {
    std::string lower(name);
    // std::tolower is undefined for negative values, hence the unsigned char.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char const* part : {"foot", "toe", "ankle", "heel"})
        if (lower.find(part) != std::string::npos)
            return true;
    return false;
}

std::vector<bool> floor_joints(forward_kinematics const& poses) {
    std::vector<bool> counted(poses.joint_count(), false);
    bool any = false;
    // Parents come before their children.
    for (std::size_t joint = 0; joint < poses.joint_count(); ++joint) {
        auto const parent = poses.parent(joint);
        // One pass is enough: the parent's mark is already settled, so a foot's mark runs down the
        // chain to toe ends with unrelated names.
        counted[joint] = is_foot_name(poses.name(joint)) || (parent && counted[*parent]);
        any = any || counted[joint];
    }
    if (!any)
        counted.assign(poses.joint_count(), true);
    return counted;
}

figure_measure measure_figure(forward_kinematics const& poses, std::uint32_t frame_count, up_axis up,
                              std::size_t budget) {
    figure_measure measure;
    std::vector<bool> const counted = floor_joints(poses);
    // All joints are marked either by the fallback in floor_joints or because joint 0 is itself a
    // foot; its name tells the two apart.
    measure.feet = std::find(counted.begin(), counted.end(), false) != counted.end() ||
                   (poses.joint_count() > 0 && is_foot_name(poses.name(0)));
    std::size_t const axis = up == up_axis::y ? 1 : 2;
    std::uint32_t const step = sampling_step(frame_count, poses.joint_count(), budget);
    bool first = true;
    auto const look_at = [&](std::uint32_t frame) {
        std::vector<point3> const pose = drawable_positions(poses, frame);
        // Needs at least one joint; preview_file::render refuses a take with none.
        double low = pose[0][axis], high = low;
        for (std::size_t joint = 0; joint < pose.size(); ++joint) {
            double const along_up = pose[joint][axis];
            low = std::min(low, along_up);
            high = std::max(high, along_up);
            if (counted[joint]) {
                // The first marked point replaces the default 0, which would otherwise hold the
                // floor down for a figure standing wholly above it.
                measure.floor = first ? along_up : std::min(measure.floor, along_up);
                first = false;
            }
        }
        measure.height = std::max(measure.height, high - low);
    };
    // Counted in 64 bits so that adding the step near the 32-bit limit cannot wrap round and loop
    // forever.
    for (std::uint64_t frame = 0; frame < frame_count; frame += step)
        look_at(static_cast<std::uint32_t>(frame));
    // With 10 frames and a step of 4 the loop sees 0, 4 and 8, so 9 is added; with 9 frames it has
    // already seen the last.
    if (frame_count > 0 && (frame_count - 1) % step != 0)
        look_at(frame_count - 1);
    return measure;
}

std::string describe_height(double height) {
    std::string text = length_text(height) + (height == 1 ? " file unit tall" : " file units tall");
    if (height >= 1.2 && height <= 2.3)
        text += ", a person's height in metres";
    else if (height >= 120 && height <= 230)
        text += ", a person's height in centimetres";
    return text;
}

} // namespace take_export
