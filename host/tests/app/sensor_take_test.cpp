// Walks turned into sensor data and rebuilt: poses, the root's path and its
// height against the source motion, by forward kinematics.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "host/app/sensor_loading.hpp"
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

} // namespace
