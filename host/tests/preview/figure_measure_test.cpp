// The floor and height a preview states: which joints are feet, the lowest
// point they reach over the take, the tallest pose, and when the height
// reads as a person's in metres or centimetres.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/preview/figure_measure.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/take/take_builder.hpp"

namespace {

using namespace take_export;

TEST(FigureMeasure, FeetAreKnownByTheirNames) {
    struct name_case {
        char const* name;
        bool foot;
    };
    std::vector<name_case> const cases{
        {"LeftFoot", true}, {"r_toe", true}, {"Ankle.L", true},      {"RightHeel", true}, {"TOE_END", true},
        {"Hips", false},    {"Head", false}, {"LeftForeArm", false}, {"Spine1", false},   {"", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_foot_name(c.name), c.foot) << c.name;
}

struct joint_spec {
    char const* name;
    char const* parent; // nullptr for the root
    std::array<double, 3> offset;
};

// A take whose root moves by the given positions, one frame each; only the
// root has channels (position only).
take_type moving_take(std::vector<joint_spec> const& joints,
                      std::vector<std::array<double, 3>> const& roots) {
    take_builder builder;
    for (auto const& spec : joints) {
        joint_declaration joint;
        joint.name = spec.name;
        if (spec.parent)
            joint.parent = std::string(spec.parent);
        joint.offset = spec.offset;
        joint.position = spec.parent == nullptr;
        builder.declare_joint(joint);
    }
    builder.close_skeleton();
    builder.reserve_frames(roots.size());
    for (auto const& root : roots)
        builder.append_frame(root.data());
    return builder.finish(1.0 / 30, {}).take;
}

// A hip 90 up with a leg down to a foot and a toe end below it, and a hand
// that reaches lower than the foot while the figure crouches.
std::vector<joint_spec> const legged{
    {"Hips", nullptr, {0, 0, 0}},         {"LeftLeg", "Hips", {10, -50, 0}},
    {"LeftFoot", "LeftLeg", {0, -35, 0}}, {"LeftToe_End", "LeftFoot", {0, -5, 10}},
    {"Head", "Hips", {0, 80, 0}},         {"RightHand", "Hips", {-20, -95, 0}},
};

TEST(FigureMeasure, FloorIsTheFeetsLowestPointOverTheTake) {
    // The hips at 90, then 95, then 88: the toe end reaches 88 - 90 = -2.
    take_type const take = moving_take(legged, {{0, 90, 0}, {3, 95, 0}, {6, 88, 0}});
    forward_kinematics const poses(take);
    std::vector<bool> const counted = floor_joints(poses);
    EXPECT_EQ(counted, (std::vector<bool>{false, false, true, true, false, false}));
    figure_measure const y_up = measure_figure(poses, take.frame_count, up_axis::y, 1000);
    EXPECT_TRUE(y_up.feet);
    EXPECT_DOUBLE_EQ(y_up.floor, -2); // the hand, lower still, does not count
    EXPECT_DOUBLE_EQ(y_up.height, 80 + 95); // head over hand, in every pose
    // Along Z the figure is flat: every joint at z = 0 or the toe's 10.
    figure_measure const z_up = measure_figure(poses, take.frame_count, up_axis::z, 1000);
    EXPECT_DOUBLE_EQ(z_up.floor, 0);
    EXPECT_DOUBLE_EQ(z_up.height, 10);
}

TEST(FigureMeasure, WithoutFeetTheWholeSkeletonStandsOnTheFloor) {
    take_type const take = moving_take(
        {{"Hips", nullptr, {0, 0, 0}}, {"Head", "Hips", {0, 60, 0}}, {"Hand", "Hips", {-40, -10, 0}}},
        {{0, 92, 0}, {0, 91, 0}});
    forward_kinematics const poses(take);
    EXPECT_EQ(floor_joints(poses), (std::vector<bool>{true, true, true}));
    figure_measure const measure = measure_figure(poses, take.frame_count, up_axis::y, 1000);
    EXPECT_FALSE(measure.feet);
    EXPECT_DOUBLE_EQ(measure.floor, 81);
    EXPECT_DOUBLE_EQ(measure.height, 70);
}

TEST(FigureMeasure, ALongTakeIsMeasuredOnTheFramesAPageKeepsAndTheLast) {
    // Six frames of one joint with a budget of two positions: frames 0 and 3
    // are kept, and the last, 5, is looked at too; 1, 2 and 4 are not.
    take_type const take = moving_take({{"LeftFoot", nullptr, {0, 0, 0}}},
                                       {{0, 5, 0}, {0, -9, 0}, {0, -9, 0}, {0, 4, 0}, {0, -9, 0}, {0, 3, 0}});
    forward_kinematics const poses(take);
    EXPECT_DOUBLE_EQ(measure_figure(poses, take.frame_count, up_axis::y, 2).floor, 3);
    EXPECT_DOUBLE_EQ(measure_figure(poses, take.frame_count, up_axis::y, 6).floor, -9);
}

TEST(FigureMeasure, HeightNamesTheUnitsAPersonsHeightSuggests) {
    struct height_case {
        double height;
        char const* text;
    };
    std::vector<height_case> const cases{
        {171.25, "171.2 file units tall, a person's height in centimetres"},
        {1.7134, "1.713 file units tall, a person's height in metres"},
        {120, "120.0 file units tall, a person's height in centimetres"},
        {230, "230.0 file units tall, a person's height in centimetres"},
        {67.5, "67.50 file units tall"}, // inches, or a child: no guess
        {1000, "1000 file units tall"},
        {0.5, "0.500 file units tall"},
        {1, "1.000 file unit tall"},
        {1.19, "1.190 file units tall"},
        {2.31, "2.310 file units tall"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(describe_height(c.height), c.text) << c.height;
}

} // namespace
