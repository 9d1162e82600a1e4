// Prints the world position of every joint of the built-in walk, frame by
// frame, as take_export's own forward kinematics computes them, for
// world_positions.mjs to hold against a BVH reader's.
//
//   demo_world_positions FRAMES FPS
//
// Output: {"joints": [names in file order], "frames": [[x, y, z, x, y, z, ...], ...]}
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/demo/demo_take.hpp"
#include "host/rotation/forward_kinematics.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_world_positions FRAMES FPS\n");
        return 2;
    }
    auto const frames = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    double const fps = std::strtod(argv[2], nullptr);
    auto const take = take_export::demo_take(frames, fps);
    take_export::forward_kinematics const kinematics(take);
    std::printf("{\"joints\": [");
    for (std::size_t joint = 0; joint < kinematics.joint_count(); ++joint)
        std::printf("%s\"%s\"", joint ? ", " : "", kinematics.name(joint).c_str());
    std::printf("],\n\"frames\": [");
    std::vector<take_export::joint_pose> poses;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        kinematics.pose(frame, poses);
        std::printf("%s\n[", frame ? "," : "");
        for (std::size_t joint = 0; joint < poses.size(); ++joint)
            for (std::size_t axis = 0; axis < 3; ++axis)
                std::printf("%s%.17g", joint + axis ? ", " : "", poses[joint].position[axis]);
        std::printf("]");
    }
    std::printf("]}\n");
    return 0;
}
