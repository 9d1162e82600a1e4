// The pieces a preview is made of: which frames it shows, how it samples a
// long take, which way is up, which side a joint is on, how take text and
// numbers reach the page, and the rotation convention its poses follow.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/take_input.hpp"
#include "host/preview/joint_side.hpp"
#include "host/preview/markup_text.hpp"
#include "host/preview/preview_labels.hpp"
#include "host/preview/preview_poses.hpp"
#include "host/preview/preview_views.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/take/take_builder.hpp"

namespace {

using namespace take_export;

struct frames_case {
    std::uint32_t frame_count, count;
    std::vector<std::uint32_t> expected;
};

TEST(PreviewFrames, AreEvenlySpacedFromFirstToLast) {
    std::vector<frames_case> const cases{
        {120, 8, {0, 17, 34, 51, 68, 85, 102, 119}},
        {120, 3, {0, 60, 119}}, // 59.5 rounds to 60
        {5, 8, {0, 1, 2, 3, 4}},
        {8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1, 8, {0}},
        {10, 1, {0}},
        {2, 2, {0, 1}},
        {4294967295u, 2, {0, 4294967294u}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(evenly_spaced_frames(c.frame_count, c.count), c.expected)
            << c.frame_count << " frames, " << c.count;
}

TEST(PreviewSampling, KeepsEveryFrameThatFitsAndStaysWithinTheBudget) {
    struct step_case {
        std::uint32_t frame_count;
        std::size_t joints, budget;
        std::uint32_t expected;
    };
    std::vector<step_case> const cases{
        {120, 21, 600000, 1}, {28571, 21, 600000, 1}, {28572, 21, 600000, 2}, {432000, 21, 600000, 16},
        {10, 1000, 10, 10}, // more joints than the budget: one frame
        {1, 5, 1, 1},
    };
    for (auto const& c : cases) {
        std::uint32_t const step = sampling_step(c.frame_count, c.joints, c.budget);
        EXPECT_EQ(step, c.expected) << c.frame_count << " frames of " << c.joints << " joints";
        std::size_t const kept = (c.frame_count + step - 1) / step;
        EXPECT_TRUE(kept * c.joints <= c.budget || kept == 1) << kept;
    }
}

// A stick figure 170 tall along `up`, its feet `apart` wide along X, placed
// at `along_z` (travel that must not count as height).
std::vector<point3> figure(std::size_t up, double along_z) {
    std::vector<point3> pose{{0, 0, along_z}, {-10, 0, along_z}, {10, 0, along_z}};
    point3 head{0, 0, along_z};
    head[up] += 170;
    pose.push_back(head);
    return pose;
}

TEST(PreviewUpAxis, IsTheAxisTheSkeletonStandsAlong) {
    std::vector<std::vector<point3>> walking_along_z;
    for (double z = 0; z < 5000; z += 1000)
        walking_along_z.push_back(figure(1, z));
    EXPECT_EQ(detect_up_axis(walking_along_z), up_axis::y);
    EXPECT_EQ(detect_up_axis({figure(2, 0), figure(2, 0), figure(1, 0)}), up_axis::z);
    EXPECT_EQ(detect_up_axis({}), up_axis::y);

    auto const given_y = decide_up_axis(up_axis::y, {figure(2, 0)});
    EXPECT_EQ(describe(given_y), "up: Y (given)");
    EXPECT_EQ(up_warning(given_y),
              "The skeleton seems to stand along Z, not Y: BVH readers take Y as up and will "
              "show it lying down. --up z draws it upright.");
    auto const detected = decide_up_axis(std::nullopt, {figure(2, 0)});
    EXPECT_EQ(describe(detected), "up: Z (detected)");
    EXPECT_EQ(up_warning(detected), "");
}

TEST(PreviewViews, PutTheAxesWhereTheLabelsSay) {
    EXPECT_EQ(describe(front_view(up_axis::y)), "from +Z: X to the right, Y up");
    EXPECT_EQ(describe(side_view(up_axis::y)), "from +X: Z to the left, Y up");
    EXPECT_EQ(describe(top_view(up_axis::y)), "from +Y: X to the right, Z down");
    EXPECT_EQ(describe(front_view(up_axis::z)), "from -Y: X to the right, Z up");
    EXPECT_EQ(describe(side_view(up_axis::z)), "from +X: Y to the right, Z up");
    EXPECT_EQ(describe(top_view(up_axis::z)), "from +Z: X to the right, Y up");
}

TEST(JointSide, IsReadFromCommonNamingSchemes) {
    struct side_case {
        char const* name;
        joint_side expected;
    };
    std::vector<side_case> const cases{
        {"LeftFoot", joint_side::left},    {"RightHand", joint_side::right},
        {"left_knee", joint_side::left},   {"mixamorig:RightArm", joint_side::right},
        {"LFemur", joint_side::left},      {"RHumerus", joint_side::right},
        {"L_Hip", joint_side::left},       {"r.ankle", joint_side::right},
        {"hand.L", joint_side::left},      {"Foot_r", joint_side::right},
        {"LowerBack", joint_side::centre}, {"Root", joint_side::centre},
        {"Hips", joint_side::centre},      {"L", joint_side::centre},
        {"Spine1", joint_side::centre},
    };
    for (auto const& c : cases)
        EXPECT_EQ(side_from_name(c.name), c.expected) << c.name;
}

TEST(MarkupText, KeepsPagesWellFormedWhateverTheName) {
    struct text_case {
        std::string in, xml, json;
    };
    std::vector<text_case> const cases{
        {"Hips", "Hips", "\"Hips\""},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;", "\"a\\u003cb\\u003e\\u0026\\\"c'\""},
        {"</script>", "&lt;/script&gt;", "\"\\u003c/script\\u003e\""},
        {"back\\slash", "back\\slash", "\"back\\\\slash\""},
        {"Kn\xC3\xA9"
         "e\xE2\x82\xAC",
         "Kn\xC3\xA9"
         "e\xE2\x82\xAC",
         "\"Kn\xC3\xA9"
         "e\xE2\x82\xAC\""},
        // Invalid bytes, a truncated sequence, an overlong '/', a surrogate
        // and control characters each become U+FFFD.
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD", "\"x\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {std::string("a\x01\x7F"
                     "b\0",
                     5),
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\xEF\xBF\xBD",
         "\"a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(xml_text(c.in), c.xml);
        EXPECT_EQ(json_string(c.in), c.json);
    }
}

TEST(PreviewLabels, ReadTheSameInEveryLocale) {
    EXPECT_EQ(fixed(-0.001, 2), "0.00");
    EXPECT_EQ(fixed(12.345, 1), "12.3");
    EXPECT_EQ(time_label(0), "0.000 s");
    EXPECT_EQ(time_label(17.0 / 30), "0.567 s");
    EXPECT_EQ(time_label(65.25), "1:05.250");
    EXPECT_EQ(time_label(59.9996), "1:00.000");
    EXPECT_EQ(time_label(3600), "1:00:00.000");
    EXPECT_EQ(time_label(3599.9915), "59:59.992");
    EXPECT_EQ(frame_label(17, 1.0 / 30), "frame 17 \xC2\xB7 0.567 s");
    struct length_case {
        double in, expected;
        char const* label;
    };
    for (auto const& c : std::vector<length_case>{{77.5, 50, "50"},
                                                  {100, 100, "100"},
                                                  {0.31, 0.2, "0.2"},
                                                  {2999, 2000, "2000"},
                                                  {1.5e-3, 1e-3, "0.001"}}) {
        EXPECT_DOUBLE_EQ(round_length(c.in), c.expected) << c.in;
        EXPECT_EQ(length_label(round_length(c.in)), c.label) << c.in;
    }
}

} // namespace

namespace {

// A take of a root and one child at `offset`, the root turned by the given
// X, Y, Z rotation channels in degrees.
take_export::take_type turned_take(std::array<double, 3> offset, std::array<double, 3> angles) {
    take_export::take_builder builder;
    take_export::joint_declaration root;
    root.name = "Root";
    root.rotation = true;
    builder.declare_joint(root);
    take_export::joint_declaration child;
    child.name = "Child";
    child.parent = "Root";
    child.offset = offset;
    builder.declare_joint(child);
    builder.close_skeleton();
    builder.reserve_frames(1);
    builder.append_frame(angles.data());
    return builder.finish(1, {}).take;
}

void expect_near(take_export::point3 const& got, take_export::point3 const& expected) {
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(got[axis], expected[axis], 1e-12) << "axis " << axis;
}

// The convention the poses (and the README's examples) use: right-handed,
// and a positive angle turns counter-clockwise as seen looking down its axis
// toward the origin, from the positive side.
TEST(RotationConvention, PositiveAnglesTurnCounterClockwiseSeenFromThePositiveAxis) {
    struct turn {
        std::array<double, 3> offset, angles;
        take_export::point3 expected;
    };
    for (auto const& [offset, angles, expected] : std::vector<turn>{
             {{1, 0, 0}, {0, 0, 90}, {0, 1, 0}}, // Z: X toward Y
             {{0, 1, 0}, {90, 0, 0}, {0, 0, 1}}, // X: Y toward Z
             {{0, 0, 1}, {0, 90, 0}, {1, 0, 0}}, // Y: Z toward X
             {{-1, 0, 0}, {0, 0, 80}, {-std::cos(80 * M_PI / 180), -std::sin(80 * M_PI / 180), 0}},
         }) {
        take_export::take_type const take = turned_take(offset, angles);
        take_export::forward_kinematics const poses(take);
        std::vector<take_export::joint_pose> world;
        poses.pose(0, world);
        ASSERT_EQ(world.size(), 2u);
        expect_near(world[1].position, expected);
    }
}

// The README's example waves: the right arm (pointing along -X, the
// figure's right) is raised above the shoulder in every frame and swings
// from outside the shoulder to over the head.
TEST(RotationConvention, TheWaveExampleRaisesTheArmAndSwingsIt) {
    // Its rotations are X, Y, Z angles already: no conversion to make.
    auto const loaded = take_export::read_take_file(EXAMPLE_TAKE);
    take_export::forward_kinematics const poses(loaded.take);
    std::size_t arm = poses.joint_count(), hand = poses.joint_count();
    for (std::size_t j = 0; j < poses.joint_count(); ++j) {
        if (poses.name(j) == "RightArm")
            arm = j;
        if (poses.name(j) == "RightHand")
            hand = j;
    }
    ASSERT_LT(arm, poses.joint_count());
    ASSERT_LT(hand, poses.joint_count());
    double outermost = 0, innermost = 0; // the hand's x beside the shoulder's
    std::vector<take_export::joint_pose> world;
    for (std::uint32_t frame = 0; frame < loaded.take.frame_count; ++frame) {
        poses.pose(frame, world);
        double const rise = world[hand].position[1] - world[arm].position[1];
        EXPECT_GT(rise, 45.0) << "frame " << frame;
        double const beside = world[hand].position[0] - world[arm].position[0];
        outermost = std::min(outermost, beside);
        innermost = std::max(innermost, beside);
    }
    EXPECT_LT(outermost, -15.0);
    EXPECT_GT(innermost, 15.0);
}

} // namespace
