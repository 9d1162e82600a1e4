// The take builder every input reader feeds: joints declared in any order
// come out depth first, frame values reach their joints' series, rotation
// groups hold as many series as their form needs, and what no take may be
// is refused whatever the reader.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/take/take_builder.hpp"
#include "host/take/take_error.hpp"

namespace {

using namespace take_export;

// Builds one declaration for the tests below, which take a builder through its order of calls:
// declare the joints, close the skeleton, supply values by whole frames or by whole groups, then
// finish. A parent is given by name and std::nullopt makes a root. Faults in the data are expected
// as take_error, and misuse of the call order or of a group's shape as std::logic_error.
joint_declaration joint(std::string name, std::optional<std::string> parent, bool position, bool rotation,
                        rotation_form form = rotation_form::xyz) {
    joint_declaration declared;
    declared.name = std::move(name);
    declared.parent = std::move(parent);
    declared.position = position;
    declared.rotation = rotation;
    declared.form = form;
    return declared;
}

std::vector<std::string> node_names(take_type const& take) {
    std::vector<std::string> names;
    for (auto const& node : take.nodes)
        names.push_back(node->name);
    return names;
}

// Head is declared before its parent Chest, and carries a quaternion.
void declare_four_joints(take_builder& builder) {
    // Indices follow declaration: Hips 0, Leg 1, Head 2, Chest 3. The builder's calls keep using
    // them, while the finished take is ordered Hips, Leg, Chest, Head, so Head is 2 to the builder
    // and 3 in nodes.
    builder.declare_joint(joint("Hips", std::nullopt, true, true));
    builder.declare_joint(joint("Leg", "Hips", false, true, rotation_form::zxy));
    builder.declare_joint(joint("Head", "Chest", false, true, rotation_form::quaternion));
    builder.declare_joint(joint("Chest", "Hips", false, false));
    builder.close_skeleton();
}

TEST(TakeBuilder, FramesInDeclarationOrderReachADepthFirstTake) {
    take_builder builder;
    declare_four_joints(builder);
    // Hips has three position and three rotation values, Leg three, Head four for its quaternion,
    // and Chest none.
    ASSERT_EQ(builder.values_per_frame(), 6u + 3u + 4u);
    EXPECT_EQ(builder.series_count(2, channel_group::rotation), 4u);
    EXPECT_EQ(builder.series_count(3, channel_group::rotation), 0u);
    EXPECT_EQ(builder.find_joint("Chest"), std::optional<std::size_t>(3));
    EXPECT_EQ(builder.find_joint("Neck"), std::nullopt);

    // A value's size is its place in the frame and its sign tells the frame, so a swapped column
    // or frame shows up in the series.
    std::vector<double> const frames[] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                                          {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13}};
    // Just a pointer is passed, so the array must hold values_per_frame() values, 13 here.
    for (auto const& frame : frames)
        builder.append_frame(frame.data());
    built_take const built = builder.finish(0.5, {{"precision", 4}});
    take_type const& take = built.take;

    EXPECT_EQ(node_names(take), (std::vector<std::string>{"Hips", "Leg", "Chest", "Head"}));
    // In the order of nodes, not of declaration: the quaternion moves from 2 to 3, and Chest keeps
    // the default xyz although it has no rotation.
    EXPECT_EQ(built.rotation_forms,
              (std::vector<rotation_form>{rotation_form::xyz, rotation_form::zxy, rotation_form::xyz,
                                          rotation_form::quaternion}));
    EXPECT_EQ(boost::num_vertices(take.graph), 4u);
    EXPECT_EQ(boost::num_edges(take.graph), 3u);
    EXPECT_EQ(take.frame_count, 2u);
    EXPECT_EQ(take.frame_time, 0.5);
    EXPECT_EQ(take.options.at("precision"), 4);
    EXPECT_EQ(take.has_content, 1);
    // No offset was set in the declaration, so 0 0 0 comes from the builder.
    EXPECT_EQ(take.nodes[0]->offset, (std::vector<double>{0, 0, 0}));

    auto const& hips = *take.nodes[0];
    EXPECT_EQ(hips.position, (series_group{{1, -1}, {2, -2}, {3, -3}}));
    EXPECT_EQ(hips.rotation, (series_group{{4, -4}, {5, -5}, {6, -6}}));
    EXPECT_EQ(take.nodes[1]->rotation, (series_group{{7, -7}, {8, -8}, {9, -9}}));
    EXPECT_TRUE(take.nodes[2]->rotation.empty());
    EXPECT_TRUE(take.nodes[2]->position.empty());
    // Values are read in declaration order, so Head takes 10 to 13 although it ends up last in the
    // take.
    EXPECT_EQ(take.nodes[3]->rotation, (series_group{{10, -10}, {11, -11}, {12, -12}, {13, -13}}));
}

TEST(TakeBuilder, FilledGroupsGiveTheFrameCount) {
    take_builder builder;
    declare_four_joints(builder);
    // Groups may come in any order; 2 is Head's declaration index, read back below as nodes[3].
    builder.fill_group(2, channel_group::rotation, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    builder.fill_group(0, channel_group::position, {{1, 2}, {3, 4}, {5, 6}});
    builder.fill_group(0, channel_group::rotation, {{1, 2}, {3, 4}, {5, 6}});
    builder.fill_group(1, channel_group::rotation, {{1, 2}, {3, 4}, {5, 6}});
    built_take const built = builder.finish(0.1, {});
    EXPECT_EQ(built.take.frame_count, 2u);
    EXPECT_EQ(built.take.nodes[3]->rotation[3], (std::vector<double>{7, 8}));
}

TEST(TakeBuilder, FilledGroupsMustBeCompleteAndOfOneLength) {
    {
        take_builder builder;
        declare_four_joints(builder);
        builder.fill_group(0, channel_group::position, {{1, 2}, {3, 4}, {5, 6}});
        // Three declared groups are still unfilled: the rotations of Hips, Leg and Head.
        EXPECT_THROW(builder.finish(0.1, {}), take_error);
    }
    {
        take_builder builder;
        declare_four_joints(builder);
        builder.fill_group(0, channel_group::position, {{1, 2}, {3, 4}, {5, 6}});
        builder.fill_group(0, channel_group::rotation, {{1, 2}, {3, 4}, {5, 6}});
        // The last series is one value short. fill_group has to accept it, since the refusal is
        // expected from finish, where the lengths are compared across groups.
        builder.fill_group(1, channel_group::rotation, {{1, 2}, {3, 4}, {5}});
        builder.fill_group(2, channel_group::rotation, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
        EXPECT_THROW(builder.finish(0.1, {}), take_error);
    }
}

struct bad_skeleton {
    char const* label;
    std::vector<joint_declaration> joints;
    // Part of the expected message, not the whole, so the wording around it may change.
    std::string problem;
};

void PrintTo(bad_skeleton const& skeleton, std::ostream* out) { *out << skeleton.label; }

class RefusedSkeleton : public ::testing::TestWithParam<bad_skeleton> {};

TEST_P(RefusedSkeleton, IsATakeErrorSayingWhy) {
    take_builder builder;
    // Outside the try block, so declaring a bad joint must not throw; a parent may still be
    // declared later, and the skeleton is judged when it is closed.
    for (auto const& declared : GetParam().joints)
        builder.declare_joint(declared);
    try {
        builder.close_skeleton();
        ADD_FAILURE() << "accepted";
    } catch (take_error const& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().problem), std::string::npos) << error.what();
    }
}

// In DetachedCycle, R is a proper root and both other parents exist, so looking for a root and for
// known names is not enough: A and B are never reached from R.
INSTANTIATE_TEST_SUITE_P(
    Skeletons, RefusedSkeleton,
    ::testing::Values(
        bad_skeleton{"NoJoints", {}, "the take has no joints"},
        bad_skeleton{"BlankInName", {joint("Left Hip", std::nullopt, false, true)}, "contains white space"},
        bad_skeleton{"RepeatedName",
                     {joint("A", std::nullopt, false, true), joint("A", "A", false, true)},
                     "joint 1 repeats the name \"A\" of joint 0"},
        bad_skeleton{"UnknownParent", {joint("A", "B", false, true)}, "names the unknown parent \"B\""},
        bad_skeleton{"DetachedCycle",
                     {joint("R", std::nullopt, false, true), joint("A", "B", false, true),
                      joint("B", "A", false, true)},
                     "joints A -> B -> A form a cycle"}),
    [](auto const& test) { return std::string(test.param.label); });

TEST(TakeBuilder, ATakeNeedsFramesAndAFrameTimeAboveZero) {
    for (double frame_time : {0.0, -1.0}) {
        take_builder builder;
        builder.declare_joint(joint("A", std::nullopt, false, true));
        builder.close_skeleton();
        // One frame for a joint with xyz rotation and no position. The frame is valid, which
        // leaves the frame time as the reason for refusal.
        double const values[] = {1, 2, 3};
        builder.append_frame(values);
        EXPECT_THROW(builder.finish(frame_time, {}), take_error) << frame_time;
    }
    take_builder builder;
    builder.declare_joint(joint("A", std::nullopt, false, true));
    builder.close_skeleton();
    // Here the frame time is fine, but no frame was appended.
    EXPECT_THROW(builder.finish(0.1, {}), take_error);
}

// Calls out of order are the reader's bug, not the take's fault.
TEST(TakeBuilder, CallsOutOfOrderAreLogicErrors) {
    double const values[] = {1, 2, 3};
    {
        take_builder builder;
        builder.declare_joint(joint("A", std::nullopt, false, true));
        EXPECT_THROW(builder.append_frame(values), std::logic_error);
        builder.close_skeleton();
        EXPECT_THROW(builder.declare_joint(joint("B", "A", false, true)), std::logic_error);
        builder.append_frame(values);
        // The group has the right shape and is refused because a frame was already appended: one
        // take cannot mix the two ways of supplying values.
        EXPECT_THROW(builder.fill_group(0, channel_group::rotation, {{1}, {2}, {3}}), std::logic_error);
    }
    {
        take_builder builder;
        builder.declare_joint(joint("A", std::nullopt, false, true));
        builder.close_skeleton();
        // The joint was declared without position channels, so there is no such group to fill.
        EXPECT_THROW(builder.fill_group(0, channel_group::position, {{1}, {2}, {3}}), std::logic_error);
        // An xyz rotation has three series; four would fit a quaternion.
        EXPECT_THROW(builder.fill_group(0, channel_group::rotation, {{1}, {2}, {3}, {4}}), std::logic_error);
    }
}

} // namespace
