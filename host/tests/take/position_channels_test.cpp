// Position channels put in the form every reader reads alike: dropped where
// they repeat the offset as far as the written digits tell, kept over an
// offset of 0 0 0 otherwise, with rotations for assimp, and a second pass
// changes nothing.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/take/position_channels.hpp"
#include "support/takes.hpp"

namespace {

using take_export::prepare_position_channels;
using test_support::make_joint;

// Each row pairs one joint's input with the state expected after prepare_position_channels.
// take_with turns the row into a take of Hips and that joint, and PreparedJoint runs the pass on
// it twice: the first result is held against the row, the second against the first, since a
// prepared take must come through unchanged. Separate tests cover a take with no channels but one
// joint's positions, and the tolerance of written_alike by itself.
struct joint_case {
    // Doubles as the test's name suffix, so it must be unique among the rows and hold nothing but
    // letters, digits and underscores, as GoogleTest requires.
    char const* label;
    std::vector<double> offset; // empty: none
    std::vector<std::vector<double>> positions; // per frame; empty: no position channels
    bool rotation;
    // Significant digits the take is to be written with. The same positions are kept at 7 and
    // dropped at 3 in two of the rows.
    int precision;
    // What the joint has afterwards.
    std::vector<double> offset_after;
    bool keeps_positions;
    // True without a rotation of its own when the positions stay, because zero rotations are then
    // added; false when the positions are dropped as well.
    bool has_rotation_after;
    std::string said;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// joint_case.
void PrintTo(joint_case const& c, std::ostream* out) { *out << c.label; }

// Hips (rotating, over 0 0 0, never touched) and the joint of the case.
test_support::take_type take_with(joint_case const& c) {
    test_support::take_type take;
    // Without positions the row gives no frame count, so two frames are made up to give the
    // rotation series a length.
    std::size_t const frames = c.positions.empty() ? 2 : c.positions.size();
    auto hips =
        make_joint("Hips", {0, 0, 0}, {}, test_support::channel_group(3, std::vector<double>(frames, 1.0)));
    test_support::channel_group positions;
    // With no positions the group stays wholly empty instead of holding three empty series,
    // because an empty group is what stands for "no position channels".
    if (!c.positions.empty()) {
        positions.assign(3, {});
        // Rows are per frame but series are per axis: {1, 2, 3}, {4, 5, 6} becomes {1, 4}, {2, 5},
        // {3, 6}.
        for (auto const& frame : c.positions)
            for (std::size_t axis = 0; axis < 3; ++axis)
                positions[axis].push_back(frame[axis]);
    }
    // The rotation value 2 differs from the zeros the pass may add, so overwriting a joint's own
    // rotation would show.
    auto joint = make_joint("Joint", c.offset, positions,
                            c.rotation ? test_support::channel_group(3, std::vector<double>(frames, 2.0))
                                       : test_support::channel_group{});
    test_support::add_vertices(take.graph, {hips, joint});
    boost::add_edge(0, 1, take.graph);
    // Same order as the vertices, so index 1 is the joint of the case in the graph and here.
    take.nodes = {hips, joint};
    take.frame_count = static_cast<std::uint32_t>(frames);
    take.frame_time = 0.5;
    take.has_content = 1;
    return take;
}

class PreparedJoint : public ::testing::TestWithParam<joint_case> {};

TEST_P(PreparedJoint, ReadsAlikeEverywhereAndNeedsNothingMore) {
    auto const& c = GetParam();
    auto take = take_with(c);
    // A copy, not a reference: the pass edits the joint in place, and a reference would compare it
    // with itself.
    auto const before = *take.nodes[1];
    EXPECT_EQ(prepare_position_channels(take, c.precision).describe(), c.said);

    auto const& joint = *take.nodes[1];
    EXPECT_EQ(joint.offset, c.offset_after);
    EXPECT_EQ(!joint.position.empty(), c.keeps_positions);
    if (c.keeps_positions) {
        EXPECT_EQ(joint.position, before.position);
    }
    EXPECT_EQ(!joint.rotation.empty(), c.has_rotation_after);
    if (c.rotation) {
        EXPECT_EQ(joint.rotation, before.rotation);
    } else if (c.has_rotation_after) {
        // Added rotations need three series with one zero for each frame, or the frame lines would
        // not match the channels.
        EXPECT_EQ(joint.rotation, test_support::channel_group(3, std::vector<double>(take.frame_count, 0.0)));
    }
    // Hips has a rotation over 0 0 0 and nothing to change.
    EXPECT_EQ(take.nodes[0]->offset, (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(take.nodes[0]->position.empty());

    // The state is compared as well as any(), so a second pass that changes something without
    // reporting it fails too.
    auto const prepared = *take.nodes[1];
    EXPECT_FALSE(prepare_position_channels(take, c.precision).any());
    EXPECT_EQ(take.nodes[1]->offset, prepared.offset);
    EXPECT_EQ(take.nodes[1]->position, prepared.position);
    EXPECT_EQ(take.nodes[1]->rotation, prepared.rotation);
}

// The numbers fit a tolerance of half of 10^-6 of the largest value at 7 digits: for 15.7357 that
// is about 0.0000079, so a stray 0.000007 still repeats the offset while a step of 0.00001 does
// not. At 3 digits it grows to about 0.079, and the same step disappears.
INSTANTIATE_TEST_SUITE_P(
    Joints, PreparedJoint,
    ::testing::Values(
        // The research datasets' layout: 15.7357 0.000005 -0.000001 is 15.7357 0 0
        // in seven digits of the joint's largest value.
        joint_case{"RepeatingTheOffsetWithinTheWrittenDigits",
                   {15.7357, 0, 0},
                   {{15.7357, 0.000005, -0.000001}, {15.73570, -0.000007, 0.0000031}},
                   true,
                   7,
                   {15.7357, 0, 0},
                   false,
                   true,
                   "position channels of 1 joint equal to its offset dropped"},
        joint_case{"DifferingInTheLastWrittenDigit",
                   {15.7357, 0, 0},
                   {{15.7357, 0, 0}, {15.73571, 0, 0}},
                   true,
                   7,
                   {0, 0, 0},
                   true,
                   true,
                   "offset of 1 joint set to 0 0 0 under its position channels"},
        joint_case{"TheSameDifferenceAtThreeDigits",
                   {15.7357, 0, 0},
                   {{15.7357, 0, 0}, {15.73571, 0, 0}},
                   true,
                   3,
                   {15.7357, 0, 0},
                   false,
                   true,
                   "position channels of 1 joint equal to its offset dropped"},
        // The root's usual form, but on a joint: readers agree already.
        joint_case{
            "MovingOverZeroOffset", {0, 0, 0}, {{1, 2, 3}, {4, 5, 6}}, true, 7, {0, 0, 0}, true, true, ""},
        // A rest position in the offset and absolute positions in the channels.
        joint_case{"AbsolutePositionsOverARestOffset",
                   {0, 90, 0},
                   {{0.5, 91, 0}, {1, 92, 0.5}},
                   true,
                   7,
                   {0, 0, 0},
                   true,
                   true,
                   "offset of 1 joint set to 0 0 0 under its position channels"},
        joint_case{
            "PositionsOnlyGetZeroRotations",
            {3, 0, 0},
            {{0.5, 0, 0}, {1, 0, 0}},
            false,
            7,
            {0, 0, 0},
            true,
            true,
            "offset of 1 joint set to 0 0 0 under its position channels; zero rotation channels added to "
            "1 joint with position channels only"},
        joint_case{"PositionsOnlyRepeatingTheOffset",
                   {3, 0, 0},
                   {{3, 0, 0}, {3, 0, 0}},
                   false,
                   7,
                   {3, 0, 0},
                   false,
                   false,
                   "position channels of 1 joint equal to its offset dropped"},
        joint_case{"NoOffset",
                   {},
                   {},
                   true,
                   7,
                   {0, 0, 0},
                   false,
                   true,
                   "offset of 1 joint without one set to 0 0 0"},
        joint_case{"NoOffsetUnderPositions",
                   {},
                   {{1, 2, 3}, {1, 2, 3}},
                   true,
                   7,
                   {0, 0, 0},
                   true,
                   true,
                   "offset of 1 joint without one set to 0 0 0"}),
    [](auto const& test) { return std::string(test.param.label); });

// Frame lines cannot be empty: the only channels stay, whatever they hold.
TEST(PreparedTake, KeepsItsOnlyChannels) {
    test_support::take_type take;
    auto hips = make_joint("Hips", {0, 90, 0}, test_support::channel_group(3, std::vector<double>(2, 0.0)));
    // Both frames now read 0 90 0, exactly the offset. In a take with another channel they would
    // be dropped, as in PositionsOnlyRepeatingTheOffset; here that would leave no channels, so the
    // offset is zeroed instead.
    hips->position[1].assign(2, 90.0);
    test_support::add_vertices(take.graph, {hips});
    take.nodes = {hips};
    take.frame_count = 2;
    take.frame_time = 0.5;
    take.has_content = 1;
    auto const changes = prepare_position_channels(take, 7);
    EXPECT_EQ(changes.describe(), "offset of 1 joint set to 0 0 0 under its position channels; zero rotation "
                                  "channels added to 1 joint with position channels only");
    EXPECT_EQ(hips->offset, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(hips->position[1], (std::vector<double>{90, 90}));
}

TEST(WrittenAlike, WithinHalfTheLastWrittenDigitOfTheScale) {
    using take_export::written_alike;
    // The third argument is the scale. Seven digits of 100 end at 0.0001, so the limit is 0.00005,
    // between the 0.00004 here and the 0.00006 below.
    EXPECT_TRUE(written_alike(100.00004, 100, 100, 7));
    EXPECT_FALSE(written_alike(100.00006, 100, 100, 7));
    EXPECT_TRUE(written_alike(0.4, 0, 100, 3));
    EXPECT_FALSE(written_alike(0.6, 0, 100, 3));
    // Single precision resolves no finer than 2^-24 of the scale.
    EXPECT_TRUE(written_alike(1 + 0x1p-25, 1, 1, 12));
    // Twelve digits alone would allow about 5e-13, so the single precision limit of 2^-24 decides:
    // 2^-25 passes and 2^-23 does not.
    EXPECT_FALSE(written_alike(1 + 0x1p-23, 1, 1, 12));
    // A scale of 0 leaves no tolerance, yet equal values must still count as alike.
    EXPECT_TRUE(written_alike(0, 0, 0, 7));
}

} // namespace
