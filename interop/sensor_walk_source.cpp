// Writes a sensor file of the built-in walk (eight seconds at 30 Hz, after
// a second of rest), optionally turning and with noise, and prints the
// source's world position of every joint, frame by frame, by take_export's
// forward kinematics, for sensor_walk.mjs to hold three.js's reading of
// the rebuilt file against.
//
//   sensor_walk_source CSV TURN NOISE
//
// Output: {"joints": [...], "height": H, "rest_frames": R, "frames": [[x, y, z, ...], ...]}
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/tests/app/sensor_clips.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sensor_walk_source CSV TURN NOISE\n");
        return 2;
    }
    double const turn = std::strtod(argv[2], nullptr);
    std::uint32_t const frames = 240;
    take_export::take_type const source =
        turn == 0 ? take_export::demo_take(frames, 30) : take_export_tests::turning_walk(frames, 30, turn);
    take_export_tests::sensor_clip clip;
    clip.noise_degrees = std::strtod(argv[3], nullptr);
    take_export_tests::write_sensor_csv(source, argv[1], clip);

    take_export::forward_kinematics const kinematics(source);
    std::printf("{\"joints\": [");
    for (std::size_t joint = 0; joint < kinematics.joint_count(); ++joint)
        std::printf("%s\"%s\"", joint ? ", " : "", kinematics.name(joint).c_str());
    std::printf("],\n\"height\": %.17g, \"rest_frames\": 30,\n\"frames\": [",
                take_export_tests::skeleton_height(source));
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
