// Walks turned into sensor data and rebuilt: poses, the root's path and its
// height against the source motion, by forward kinematics.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host/app/sensor_loading.hpp"
#include "host/app/take_loading.hpp"
#include "host/demo/demo_take.hpp"
#include "host/formats/take_input.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/tests/app/sensor_clips.hpp"
#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace take_export_tests;

struct walk_case {
    char const* label;
    double turn; // degrees per second
    double fps;
    double noise; // degrees per sample
    double pose_share; // of the skeleton's height
    double path_share; // of the distance walked
};

class SensorWalk : public ::testing::TestWithParam<walk_case> {};

TEST_P(SensorWalk, RebuildsPosesPathAndHeight) {
    walk_case const& c = GetParam();
    test_support::scratch_dir dir;
    std::string const skeleton = dir.file("skeleton.bvh");
    ASSERT_EQ(run_take_export({"--demo", "--frames", "1", "-o", skeleton}).status, 0);
    std::uint32_t const frames = static_cast<std::uint32_t>(8 * c.fps);
    take_type const source =
        c.turn == 0 ? take_export::demo_take(frames, c.fps) : turning_walk(frames, c.fps, c.turn);
    sensor_clip clip;
    clip.noise_degrees = c.noise;
    std::string const csv = dir.file("walk.csv");
    write_sensor_csv(source, csv, clip);

    take_export::sensor_settings settings;
    settings.skeleton = skeleton;
    settings.calibration = take_export::calibration_window{0, 0.9};
    settings.root_from_feet = true;
    take_export::loaded_take const rebuilt = take_export::load_sensor_take(csv, settings);
    std::uint32_t const rest_frames = static_cast<std::uint32_t>(std::lround(c.fps));
    ASSERT_EQ(rebuilt.take.frame_count, rest_frames + frames);
    EXPECT_NEAR(rebuilt.take.frame_time, 1 / c.fps, 1e-9);

    double const height = skeleton_height(source);
    clip_errors const errors = compare_with_source(source, rebuilt.take, rest_frames);
    std::printf("pose %.2f%% of the height, path %.2f%% of %.0f cm walked, root height %.2f%%\n",
                100 * errors.pose / height, 100 * errors.path / errors.walked, errors.walked,
                100 * errors.height / height);
    EXPECT_GT(errors.walked, 800); // eight seconds at 1.2 m/s, in centimetres
    EXPECT_LE(errors.pose, c.pose_share * height) << "largest pose error " << errors.pose;
    EXPECT_LE(errors.path, c.path_share * errors.walked) << "largest path error " << errors.path;
    EXPECT_LE(errors.height, 0.05 * height) << "largest height error " << errors.height;
    // Contact passing from point to point moves the body no further in a
    // frame than the walk does, give or take the noise.
    EXPECT_LE(errors.step, errors.source_step + (c.noise > 0 ? 0.02 : 0.005) * height)
        << "largest step " << errors.step;
}

INSTANTIATE_TEST_SUITE_P(Walks, SensorWalk,
                         ::testing::Values(walk_case{"Straight", 0, 30, 0, 0.01, 0.05},
                                           walk_case{"StraightNoisy", 0, 30, 1, 0.03, 0.05},
                                           walk_case{"Turning", 15, 30, 0, 0.01, 0.05},
                                           walk_case{"TurningNoisy", 15, 30, 1, 0.03, 0.05},
                                           walk_case{"At100Hz", 0, 100, 0, 0.01, 0.05},
                                           walk_case{"TurningAt100HzNoisy", 15, 100, 1, 0.03, 0.05}),
                         [](auto const& walk) { return std::string(walk.param.label); });

// The example takes and interop fixtures, of other skeletons, rotation
// forms and joints without channels, rebuilt on their own skeletons: with a
// sensor on every joint that turns, the poses come back. (channel_layouts
// is left out: its joints' own position channels are motion sensors do not
// give.)
class SensorFixture : public ::testing::TestWithParam<char const*> {};

TEST_P(SensorFixture, RebuildsItsPosesOnItsOwnSkeleton) {
    std::string const file = GetParam();
    take_type const source = take_export::load_take_file(file).take;
    sensor_clip clip;
    for (auto const& node : source.nodes)
        if (!node->rotation.empty())
            clip.joints.push_back(node->name);
    test_support::scratch_dir dir;
    std::string const csv = dir.file("fixture.csv");
    write_sensor_csv(source, csv, clip);
    take_export::sensor_settings settings;
    settings.skeleton = file;
    settings.calibration = take_export::calibration_window{0, 0.5};
    take_export::loaded_take const rebuilt = take_export::load_sensor_take(csv, settings);
    auto const rest_frames = static_cast<std::uint32_t>(std::lround(1 / source.frame_time));
    ASSERT_EQ(rebuilt.take.frame_count, rest_frames + source.frame_count);
    clip_errors const errors = compare_with_source(source, rebuilt.take, rest_frames);
    EXPECT_LE(errors.pose, 1e-4 * skeleton_height(source)) << "largest pose error " << errors.pose;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SensorFixture,
    ::testing::Values(EXAMPLES_DIR "/wave.json", EXAMPLES_DIR "/sensor_orientations.json",
                      INTEROP_FIXTURES "/no_offset.json", INTEROP_FIXTURES "/one_frame.json",
                      INTEROP_FIXTURES "/rotation_euler_orders.json",
                      INTEROP_FIXTURES "/rotation_euler_orders_samples.json",
                      INTEROP_FIXTURES "/rotation_local_quaternions.json",
                      INTEROP_FIXTURES "/rotation_mixed_forms.json",
                      INTEROP_FIXTURES "/rotation_world_quaternions.json"),
    [](auto const& fixture) {
        std::string name = std::filesystem::path(fixture.param).stem().string();
        std::string label;
        bool upper = true;
        for (char c : name) {
            if (c == '_') {
                upper = true;
                continue;
            }
            label += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
        return label;
    });

} // namespace
