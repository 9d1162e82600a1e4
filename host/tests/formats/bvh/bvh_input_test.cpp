// Reading BVH text into a take: every layout lands in the plug-in's own
// (X Y Z position, then rotations in the order the form names), End Sites
// with lengths become joints, and every malformed text is refused with the
// line, column and problem.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/bvh/bvh_input.hpp"
#include "host/support/decimal_numbers.hpp"
#include "host/take/take_error.hpp"

namespace {

using take_export::bvh_start;
using take_export::bvh_take;
using take_export::read_bvh;
using take_export::rotation_form;

// Feeds the text to the reader through a string stream. With size_known false, start.size keeps
// its default, so a test can run the same text with and without the size being told. A take_error
// from read_bvh passes through to the caller.
bvh_take read_text(std::string const& text, bool size_known = true) {
    std::istringstream in(text);
    bvh_start start;
    if (size_known)
        start.size = text.size();
    return read_bvh(in, start);
}

// Builds the whole MOTION part. The count is a string pasted in as it stands, and lines must bring
// its own line ends. Frames: falls on the second line of the part and Frame Time: on the third,
// which the line numbers in the expected messages build on.
std::string motion(std::string const& frames_line, std::string const& lines) {
    return "MOTION\nFrames: " + frames_line + "\nFrame Time: 0.5\n" + lines;
}

// One root with the given CHANNELS line and End Site offset, two frames.
std::string one_joint(std::string const& channels, std::string const& line0, std::string const& line1,
                      std::string const& end_site = "0 0 0") {
    return "HIERARCHY\nROOT A\n{\n  OFFSET 1 2 3\n  " + channels + "\n  End Site\n  {\n    OFFSET " +
           end_site + "\n  }\n}\n" + motion("2", line0 + "\n" + line1 + "\n");
}

// position0 is in X Y Z order and rotation0 and rotation1 are in the order that form names,
// whatever order the channels have. An empty vector means that the node must have no series of
// that kind. Positions need no second vector, because the second frame is ten times the first.
struct layout_case {
    char const* label;
    std::string channels;
    // The expected form also counts for a joint without rotation channels, where it is xyz.
    rotation_form form;
    // The series after reading, from "1 2 3 ..." then "10 20 30 ...".
    std::vector<double> position0, rotation0, rotation1;
};

// Lets GoogleTest name the case by its label in failure output; without an operator<< it would
// print the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, layout_case const& c) { return out << c.label; }

class BvhLayouts : public testing::TestWithParam<layout_case> {};

// Each channel's value is its own place in the list, so a number in the result tells which column
// it came from. For "CHANNELS 4 Xrotation Yposition Zrotation Xposition" the first frame is 1 2 3
// 4: X position must be 4, Y position 2, and Z position, which is not listed, 0.
TEST_P(BvhLayouts, LandInThePluginsLayout) {
    layout_case const& c = GetParam();
    // The first 9 characters are "CHANNELS " with its space. stoul then stops at the blank after
    // the number, so "3 Xrotation ..." gives 3. A case must therefore keep exactly one space
    // before its count.
    std::size_t const count = std::stoul(c.channels.substr(9));
    std::string line0, line1;
    // The first frame is separated by spaces and the second by tabs, and both keep a separator
    // after the last value, so a blank at the end of a frame line has to be accepted too.
    for (std::size_t k = 1; k <= count; ++k) {
        line0 += std::to_string(k) + " ";
        line1 += std::to_string(10 * k) + "\t";
    }
    bvh_take const read = read_text(one_joint(c.channels, line0, line1));
    // An ASSERT, because the next line dereferences nodes[0]. The size of one also shows that the
    // End Site at 0 0 0 under a leaf made no joint.
    ASSERT_EQ(read.take.nodes.size(), 1u);
    auto const& node = *read.take.nodes[0];
    EXPECT_EQ(read.forms[0], c.form);
    // The series come as none or as three: one listed position channel is enough for all three
    // axes. The check also keeps the indexing into position0 below in range.
    ASSERT_EQ(node.position.size(), c.position0.empty() ? 0u : 3u);
    for (std::size_t axis = 0; axis < node.position.size(); ++axis) {
        ASSERT_EQ(node.position[axis].size(), 2u);
        EXPECT_EQ(node.position[axis][0], c.position0[axis]) << "axis " << axis;
        // A missing axis is 0 in both frames, and 0 times 10 is still 0, so filled-in series pass
        // the same check as read ones.
        EXPECT_EQ(node.position[axis][1], c.position0[axis] * 10) << "axis " << axis;
    }
    // As with positions, one listed angle is enough for three series, and a joint with position
    // channels alone must have none.
    ASSERT_EQ(node.rotation.size(), c.rotation0.empty() ? 0u : 3u);
    for (std::size_t slot = 0; slot < node.rotation.size(); ++slot) {
        ASSERT_EQ(node.rotation[slot].size(), 2u);
        EXPECT_EQ(node.rotation[slot][0], c.rotation0[slot]) << "slot " << slot;
        EXPECT_EQ(node.rotation[slot][1], c.rotation1[slot]) << "slot " << slot;
    }
}

// Expected numbers are the places of the channels in the list. In RotationBeforePosition,
// Zposition is fourth, Xposition fifth and Yposition sixth, so X Y Z is {5, 6, 4}; the angles keep
// the file's order Y X Z and stay {1, 2, 3}. In InterleavedOutOfOrder, Yrotation is first and
// Xrotation third, and the missing Z angle goes last: {1, 3, 0}. The labels become test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ChannelLists, BvhLayouts,
    testing::Values(
        layout_case{"XyzRotations",
                    "CHANNELS 3 Xrotation Yrotation Zrotation",
                    rotation_form::xyz,
                    {},
                    {1, 2, 3},
                    {10, 20, 30}},
        layout_case{"ZxyRotations",
                    "CHANNELS 3 Zrotation Xrotation Yrotation",
                    rotation_form::zxy,
                    {},
                    {1, 2, 3},
                    {10, 20, 30}},
        layout_case{"ZyxRotations",
                    "CHANNELS 3 Zrotation Yrotation Xrotation",
                    rotation_form::zyx,
                    {},
                    {1, 2, 3},
                    {10, 20, 30}},
        layout_case{"SixChannels",
                    "CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation",
                    rotation_form::zyx,
                    {1, 2, 3},
                    {4, 5, 6},
                    {40, 50, 60}},
        layout_case{"RotationBeforePosition",
                    "CHANNELS 6 Yrotation Xrotation Zrotation Zposition Xposition Yposition",
                    rotation_form::yxz,
                    {5, 6, 4},
                    {1, 2, 3},
                    {10, 20, 30}},
        // Missing angles are zeros: in X Y Z order when the listed ones
        // are, after them otherwise.
        layout_case{"OneRotation", "CHANNELS 1 Yrotation", rotation_form::xyz, {}, {0, 1, 0}, {0, 10, 0}},
        layout_case{"TwoRotationsInOrder",
                    "CHANNELS 2 Xrotation Zrotation",
                    rotation_form::xyz,
                    {},
                    {1, 0, 2},
                    {10, 0, 20}},
        layout_case{
            "TwoRotations", "CHANNELS 2 Zrotation Xrotation", rotation_form::zxy, {}, {1, 2, 0}, {10, 20, 0}},
        layout_case{"PositionOnly", "CHANNELS 2 Zposition Xposition", rotation_form::xyz, {2, 0, 1}, {}, {}},
        layout_case{"Interleaved",
                    "CHANNELS 4 Xrotation Yposition Zrotation Xposition",
                    rotation_form::xyz,
                    {4, 2, 0},
                    {1, 0, 3},
                    {10, 0, 30}},
        layout_case{"InterleavedOutOfOrder",
                    "CHANNELS 4 Yrotation Yposition Xrotation Xposition",
                    rotation_form::yxz,
                    {4, 2, 0},
                    {1, 3, 0},
                    {10, 30, 0}}),
    [](auto const& param_info) { return std::string(param_info.param.label); });

// With one joint each count is 0 or 1. A rotation order other than X Y Z counts as converted,
// missing channels as completed, and another arrangement of complete channels as reordered. The
// last case fixes the overlap: Z X Y angles ahead of the positions count as converted and not as
// reordered as well.
TEST(BvhInput, CountsWhatChanged) {
    struct change_case {
        std::string channels;
        std::size_t converted, completed, reordered;
    };
    for (auto const& c : std::vector<change_case>{
             {"CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation", 0, 0, 0},
             {"CHANNELS 6 Xrotation Yrotation Zrotation Xposition Yposition Zposition", 0, 0, 1},
             {"CHANNELS 6 Yposition Xposition Zposition Xrotation Yrotation Zrotation", 0, 0, 1},
             {"CHANNELS 3 Zrotation Xrotation Yrotation", 1, 0, 0},
             {"CHANNELS 2 Xrotation Yrotation", 0, 1, 0},
             {"CHANNELS 2 Zrotation Xrotation", 1, 1, 0},
             {"CHANNELS 6 Zrotation Xrotation Yrotation Xposition Yposition Zposition", 1, 0, 0},
         }) {
        std::size_t const count = std::stoul(c.channels.substr(9));
        // Starts as blanks and gets a 1 at every even place, so a count of 3 gives "1 1 1 ". The
        // values do not matter here, since the counts depend on the channel list.
        std::string values(2 * count, ' ');
        for (std::size_t k = 0; k < count; ++k)
            values[2 * k] = '1';
        auto const changes = read_text(one_joint(c.channels, values, values)).changes;
        EXPECT_EQ(changes.rotations_converted, c.converted) << c.channels;
        EXPECT_EQ(changes.channels_completed, c.completed) << c.channels;
        EXPECT_EQ(changes.channels_reordered, c.reordered) << c.channels;
        // any() must agree with the counts in both directions. The first case, with every count at
        // 0, also shows that a leaf's End Site at 0 0 0 is not a change.
        EXPECT_EQ(changes.any(), c.converted + c.completed + c.reordered > 0) << c.channels;
    }
}

// A: End Site with a length (becomes a joint, "A_End" being taken);
// A_End: leaf without End Site; B: End Site at 0 0 0 beside a child.
std::string const end_sites =
    "HIERARCHY\nROOT A\n{\n OFFSET 0 0 0\n CHANNELS 3 Xrotation Yrotation Zrotation\n"
    " JOINT A_End\n {\n  OFFSET 1 0 0\n  CHANNELS 1 Xrotation\n }\n"
    " End Site\n {\n  OFFSET 0 5 0\n }\n"
    " JOINT B\n {\n  OFFSET 0 0 1\n  End Site\n  {\n   OFFSET 0 0 0\n  }\n"
    "  JOINT C\n  {\n   OFFSET 0 0 2\n   End Site\n   {\n    OFFSET 0 0 0\n   }\n  }\n"
    " }\n}\n" +
    motion("1", "1 2 3 4\n");

// The frame line has four values: three for A and one for A_End, while B and C have no channels.
// B's End Site stands before JOINT C in the text, so whether it is dropped or kept can be told
// only after more of B has been read.
TEST(BvhInput, EndSitesWithLengthsBecomeJoints) {
    bvh_take const read = read_text(end_sites);
    std::vector<std::string> names;
    for (auto const& node : read.take.nodes)
        names.push_back(node->name);
    // Nodes come in the order of the text. The End Site of A stands between A_End and B, so its
    // joint gets index 2, and its name moves on to "A_End2" because "A_End" is a joint of the
    // file.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A_End", "A_End2", "B", "C"}));
    auto const& end = *read.take.nodes[2];
    EXPECT_EQ(end.offset, (std::vector<double>{0, 5, 0}));
    // A joint made from an End Site has an offset but no channels, so it must have no series at
    // all, not series of zeros.
    EXPECT_TRUE(end.rotation.empty());
    EXPECT_TRUE(end.position.empty());
    // A_End2 hangs from A, after A_End: vertex 2 is A's second child.
    auto const [first, last] = boost::out_edges(0, read.take.graph);
    // Children are collected in edge order, which has to be the order of the text. C is missing
    // from the expected list because it hangs from B, not from A.
    std::vector<std::size_t> children;
    for (auto edge = first; edge != last; ++edge)
        children.push_back(boost::target(*edge, read.take.graph));
    EXPECT_EQ(children, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(read.changes.end_sites_to_joints, (std::vector<std::string>{"A_End2"}));
    EXPECT_EQ(read.changes.end_sites_dropped, 1u);
    // The one added End Site belongs to A_End, a leaf that has none in the text. C is a leaf too,
    // but brings its own End Site at 0 0 0 and so adds nothing to any count.
    EXPECT_EQ(read.changes.end_sites_added, 1u);
    // The missing channels are those of A_End, which lists Xrotation alone. B and C list no
    // channels and are not counted as completed.
    EXPECT_EQ(
        read.changes.describe(),
        "1 joint's missing channels added as zeros; 1 End Site with an offset written as a joint (A_End2); "
        "1 End Site at 0 0 0 beside other children dropped; 1 End Site at 0 0 0 added to leaf joints");
}

// Covers a byte order mark, CRLF line ends, tabs, blank lines between and after the frame lines,
// and numbers with a plus sign, a bare leading or trailing point, and either letter case of the
// exponent.
TEST(BvhInput, ReadsCrlfTabsAndNumberForms) {
    std::string const text =
        "\xEF\xBB\xBFHIERARCHY\r\nROOT\tHips\r\n{\r\n\tOFFSET\t-1.5e1 +2 .25\r\n"
        "\tCHANNELS 3 Xrotation Yrotation Zrotation\r\n\tEnd Site\r\n\t{\r\n\t\tOFFSET 0 0 0\r\n"
        "\t}\r\n}\r\nMOTION\r\nFrames:\t2\r\nFrame Time:\t3.3333333e-02\r\n"
        "1E2 -0 1e-400\r\n\r\n  4.\t5\t6  \r\n\r\n";
    bvh_take const read = read_text(text);
    auto const& node = *read.take.nodes[0];
    EXPECT_EQ(node.name, "Hips");
    EXPECT_EQ(node.offset, (std::vector<double>{-15, 2, 0.25}));
    EXPECT_EQ(read.take.frame_count, 2u);
    // Compared exactly, so the reader must round the text to the same double as the compiler does
    // for this literal.
    EXPECT_EQ(read.take.frame_time, 3.3333333e-02);
    EXPECT_EQ(node.rotation[0], (std::vector<double>{100, 4}));
    // The first frame's third value, 1e-400, is below the smallest double and must be read as 0,
    // not refused.
    EXPECT_EQ(node.rotation[2], (std::vector<double>{0, 6}));
    // -0 and 0 compare equal, so the sign of the zero has to be checked by its bit.
    EXPECT_TRUE(std::signbit(node.rotation[1][0]));
    EXPECT_FALSE(read.changes.any());
}

// Words that cross the reader's 256 KiB blocks, and a last word that ends
// the file without a line end.
TEST(BvhInput, ReadsWordsAcrossBlocksAndAtTheEnd) {
    std::string text = "HIERARCHY\nROOT A\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xrotation Yrotation Zrotation\n"
                       "  End Site\n  {\n    OFFSET 0 0 0\n  }\n}\nMOTION\nFrames: 40000\nFrame Time: 0.5\n";
    std::vector<double> expected;
    // The values are multiples of 1/8 no greater than 99999 / 8 = 12499.875. Doubles hold these
    // exactly and "%.10g" prints them in full, so the values read back can be compared for
    // equality.
    for (int frame = 0; frame < 40000; ++frame) {
        for (int axis = 0; axis < 3; ++axis) {
            // 1 to 9 characters a value, so that block ends fall anywhere.
            double const value = (frame * 3 + axis) % 9 == 0 ? 0 : (frame * 7 + axis * 13) % 100000 / 8.0;
            expected.push_back(value);
            char word[32];
            std::snprintf(word, sizeof word, "%.10g", value);
            text += word;
            // A space inside a frame, a line end between frames, and nothing after the very last
            // value, so that the final word is ended by the end of the stream alone.
            text += axis < 2 ? " " : (frame + 1 < 40000 ? "\n" : "");
        }
    }
    // Guards the test itself: above 768 KiB the text is sure to cross several block ends. If the
    // values or the frame count were made smaller, this fails instead of letting the test pass
    // without meeting a block end.
    ASSERT_GT(text.size(), 3u * 256 * 1024);
    for (bool size_known : {true, false}) {
        bvh_take const read = read_text(text, size_known);
        auto const& rotation = read.take.nodes[0]->rotation;
        // expected holds the frames one after another, three values each, while the take holds one
        // series per axis. Value 7 is thus frame 2, axis 1: (2 * 7 + 13) / 8 = 3.375, to be found
        // at rotation[1][2].
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(rotation[i % 3][i / 3], expected[i]) << "value " << i;
    }
}

// What real files have and Blender and three.js read: read alike, with one
// warning line for each kind, however often it comes.
struct quirk_case {
    char const* label;
    std::string text;
    std::optional<double> frame_time; // as --fps gives it
    // The complete list, in order; empty means that the text must be read without any warning.
    std::vector<std::string> warnings;
    std::vector<std::string> names; // the take's joints
    std::uint32_t frames;
    // The frame time the take must end up with: the file's own where it has a usable one,
    // otherwise the one given.
    double frame_time_read;
};

std::ostream& operator<<(std::ostream& out, quirk_case const& c) { return out << c.label; }

class QuirkyBvh : public testing::TestWithParam<quirk_case> {};

// The start is left at its defaults here, so these texts are read without their size being told.
// Comparing the whole list of warnings catches an extra or repeated line as well as a missing one.
TEST_P(QuirkyBvh, IsReadWithOneWarningPerKind) {
    auto const& c = GetParam();
    std::istringstream in(c.text);
    bvh_take const read = read_bvh(in, {}, c.frame_time);
    EXPECT_EQ(read.warnings, c.warnings);
    std::vector<std::string> names;
    for (auto const& node : read.take.nodes) {
        names.push_back(node->name);
        // Holds for joints whose OFFSET is missing and for joints made from End Sites too: an
        // offset has three numbers in every case.
        EXPECT_EQ(node->offset.size(), 3u) << node->name;
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(read.take.frame_count, c.frames);
    EXPECT_EQ(read.take.frame_time, c.frame_time_read);
}

std::string const two_joints = "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 1 Xrotation\n"
                               "  JOINT Chest\n  {\n    OFFSET 0 1 0\n    CHANNELS 1 Xrotation\n"
                               "    End Site\n    {\n      OFFSET 0 0 0\n    }\n  }\n}\n";
// Changes the first match only, and works on its own copy of the text. from must occur in it:
// otherwise find gives npos and replace throws std::out_of_range, so a case whose text no longer
// matches does not go unnoticed.
std::string with(std::string text, std::string const& from, std::string const& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// In NamesWithSpaces the root "Left  Arm" would become "Left_Arm", but a later joint has that very
// name and keeps it. The root therefore gets "Left_Arm_2" and the last joint "Left_Arm_3", so
// names cannot be settled before the later ones are known. In EndSiteInOtherCase both odd
// spellings share one warning, which quotes the first; the one at 0 2 0 becomes Hips_End, the one
// at 0 0 0 adds no joint.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuirkyBvh,
    testing::Values(
        quirk_case{"NoQuirk", two_joints + motion("2", "1 2\n3 4\n"), {}, {}, {"Hips", "Chest"}, 2, 0.5},
        quirk_case{
            "FrameLinesBeyondFrames",
            two_joints + motion("1", "1 2\n3 4\n\n5 6\n"),
            {},
            {"line 20: 2 complete frame lines beyond the 1 that Frames: says (line 17), kept: the take "
             "has 3 frames"},
            {"Hips", "Chest"},
            3,
            0.5},
        quirk_case{
            "EndSiteInOtherCase",
            with(with(two_joints, "JOINT Chest", "End site\n  {\n    OFFSET 0 2 0\n  }\n  JOINT Chest"),
                 "    End Site", "    END SITE") +
                motion("1", "1 2\n"),
            {},
            {"line 6: 2 End Sites in other letter case (\"End site\"), read as End Site"},
            {"Hips", "Hips_End", "Chest"},
            1,
            0.5},
        // Joined with "_", then kept apart from a name the file has.
        quirk_case{"NamesWithSpaces",
                   with(with(two_joints, "ROOT Hips", "ROOT Left  Arm"), "JOINT Chest",
                        "JOINT Left_Arm\n  {\n    OFFSET 0 0 0\n  }\n  JOINT Left Arm") +
                       motion("1", "1 2\n"),
                   {},
                   {"line 2: 2 joint names with spaces, joined with \"_\" (\"Left Arm\" is \"Left_Arm_2\")"},
                   {"Left_Arm_2", "Left_Arm", "Left_Arm_3"},
                   1,
                   0.5},
        quirk_case{
            "JointsWithoutOffset",
            with(with(two_joints, "  OFFSET 0 0 0\n  CHANNELS", "  CHANNELS"), "    OFFSET 0 1 0\n", "") +
                motion("1", "1 2\n"),
            {},
            {"line 2: 2 joints without OFFSET (\"Hips\", ...), read as 0 0 0"},
            {"Hips", "Chest"},
            1,
            0.5},
        quirk_case{"FrameTimeZero",
                   two_joints + with(motion("1", "1 2\n"), "0.5", "0"),
                   0.04,
                   {"line 18, column 13: Frame Time is 0; read at 0.04 s per frame, as --fps says"},
                   {"Hips", "Chest"},
                   1,
                   0.04},
        quirk_case{"FrameTimeMissing",
                   two_joints + with(motion("2", "1 2\n3 4\n"), "Frame Time: 0.5\n", ""),
                   0.04,
                   {"line 18: there is no \"Frame Time:\" line; read at 0.04 s per frame, as --fps says"},
                   {"Hips", "Chest"},
                   2,
                   0.04},
        // A frame time of the file's own stands.
        quirk_case{"FrameTimeGivenButNotNeeded",
                   two_joints + motion("1", "1 2\n"),
                   0.04,
                   {},
                   {"Hips", "Chest"},
                   1,
                   0.5}),
    [](auto const& param_info) { return std::string(param_info.param.label); });

// Too small and too large are treated differently: a number below the range of double reads as 0,
// one above it gives no value. That goes for long runs of plain digits as well as for exponents.
TEST(BvhInput, Numbers) {
    using take_export::parse_finite;
    EXPECT_EQ(parse_finite("1e308"), 1e308);
    EXPECT_EQ(parse_finite("-2.5E-3"), -2.5e-3);
    EXPECT_EQ(parse_finite(
                  "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "00000000000000000000000000000000000000000000000000000000000000000000000000000000000001"),
              0.0);
    EXPECT_EQ(parse_finite("1e-99999"), 0.0);
    // The whole word must be a decimal number, so "1 " fails for its trailing blank and "1,5" for
    // its comma. strtod would take "inf", "nan" and "0x10"; parse_finite must not. The last word
    // is a digit outside ASCII.
    for (char const* word : {"1e309", "-1e400",
                             "100000000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000",
                             "inf", "-inf", "nan", "infinity", "0x10", "1,5", "1.5.2", "", "+", "+-1", "++1",
                             "e5", "1e", "--1", "1 ", "٣"})
        EXPECT_FALSE(parse_finite(word)) << '"' << word << '"';
}

// The short decimal forms take a path of their own; every number must
// round as strtod rounds it, also where x87 arithmetic would round twice.
TEST(BvhInput, NumbersReadAsStrtodReadsThem) {
    for (char const* word : {"-15106402.1079e21", "-313999081081.61e18", "48027969.3276911e18"}) {
        auto const got = take_export::parse_finite(word);
        double const expected = std::strtod(word, nullptr);
        ASSERT_TRUE(got) << word;
        // Compares the bytes, because == would let -0 pass for 0.
        EXPECT_EQ(std::memcmp(&*got, &expected, sizeof expected), 0) << word;
    }
    // The seed is fixed, so each run makes the same words and a failure comes back. The state must
    // not start at 0: the shifts and exclusive ors below would then give 0 for ever.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    char text[64];
    for (int i = 0; i < 1000000; ++i) {
        std::uint64_t const bits = next();
        // From 1 to 17 digits.
        int const digits = 1 + static_cast<int>(bits % 17);
        // The number of digits to leave after the point, from 0 to 23. A value above digits means
        // no point, so short words are often whole numbers.
        int const point = static_cast<int>((bits >> 8) % 24);
        // Up to 17 digits with the point anywhere among them, or none.
        std::uint64_t const mantissa = next() % 100000000000000000u;
        // Cuts the mantissa down to its last digits places and pads it with zeros to exactly that
        // width, so leading zeros occur: 42 with 5 digits is "00042". The longest result is a sign
        // and 17 digits, well within text.
        int length = std::snprintf(text, sizeof text, "%s%0*llu", (bits >> 16) & 1 ? "-" : "", digits,
                                   static_cast<unsigned long long>(mantissa % [&] {
                                       // Ten to the power of digits. The largest, 10^17, fits in
                                       // 64 bits.
                                       std::uint64_t p = 1;
                                       for (int k = 0; k < digits; ++k)
                                           p *= 10;
                                       return p;
                                   }()));
        std::string word(text, static_cast<std::size_t>(length));
        // The place is counted from the end, so a minus sign stays in front: "-00042" with point 2
        // becomes "-000.42". With point 0 the word ends in the point, and with point equal to
        // digits the point comes before the first digit.
        if (point <= digits)
            word.insert(word.size() - static_cast<std::size_t>(point), ".");
        double unused = 0;
        // Used only to see whether from_chars takes the whole word; words it does not are skipped.
        // Its value is ignored, since strtod is the measure.
        auto const result = std::from_chars(word.data(), word.data() + word.size(), unused);
        if (result.ec != std::errc() || result.ptr != word.data() + word.size())
            continue;
        // strtod takes its decimal point from the C locale, so this comparison needs a locale that
        // uses ".".
        double const expected = std::strtod(word.c_str(), nullptr);
        auto const got = take_export::parse_finite(word);
        ASSERT_TRUE(got) << word;
        ASSERT_EQ(std::memcmp(&*got, &expected, sizeof expected), 0)
            << word << ": " << *got << " vs " << expected;
    }
}

// The claimed count is the largest one the reader accepts, so it is not refused as a number. The
// mismatch has to come out when the frame lines are counted, and with the same message whether or
// not the size is known.
TEST(BvhInput, ClaimedFramesDoNotSizeTheTake) {
    // Reserving 2^32 frames of 3 series would take 100 GB; the text holds
    // two frame lines.
    std::string const text = one_joint("CHANNELS 3 Xrotation Yrotation Zrotation", "1 2 3", "4 5 6");
    for (bool size_known : {true, false}) {
        std::string huge = text;
        huge.replace(huge.find("Frames: 2"), 9, "Frames: 4294967295");
        try {
            read_text(huge, size_known);
            ADD_FAILURE() << "read";
        } catch (take_export::take_error const& error) {
            EXPECT_STREQ(error.what(), "line 12: Frames: says 4294967295, but 2 frame lines follow");
        }
    }
}

TEST(BvhInput, NestingIsBoundedWithoutRecursion) {
    // Builds joints nested depth levels deep, the root included. Only the root has a channel, so
    // the one frame line holds a single value.
    auto chain = [](std::size_t depth) {
        std::string text = "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n";
        for (std::size_t i = 1; i < depth; ++i)
            text += "JOINT J" + std::to_string(i) + "\n{\nOFFSET 0 1 0\n";
        // One "}" for each level, the root's among them.
        for (std::size_t i = 0; i < depth; ++i)
            text += "}\n";
        return text + motion("1", "7\n");
    };
    // The deepest nesting allowed must still be read in full, with one node per level.
    EXPECT_EQ(read_text(chain(take_export::deepest_bvh_nesting)).take.nodes.size(),
              take_export::deepest_bvh_nesting);
    try {
        read_text(chain(take_export::deepest_bvh_nesting + 1));
        ADD_FAILURE() << "read";
    } catch (take_export::take_error const& error) {
        EXPECT_STREQ(
            error.what(),
            ("line " + std::to_string(6 + 3 * 1023) + ": joints nest deeper than 1024 levels").c_str());
    }
}

struct malformed_case {
    char const* label;
    std::string text;
    std::string message; // the whole message
};

std::ostream& operator<<(std::ostream& out, malformed_case const& c) { return out << c.label; }

class MalformedBvh : public testing::TestWithParam<malformed_case> {};

// Any text that is read without an error fails the case, and so does an exception of another type.
// The message is compared in full, so rewording one in the reader means changing it here.
TEST_P(MalformedBvh, IsRefusedWithWhereAndWhat) {
    try {
        read_text(GetParam().text);
        ADD_FAILURE() << "read without complaint";
    } catch (take_export::take_error const& error) {
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

std::string const head = "HIERARCHY\nROOT A\n{\n  OFFSET 0 0 0\n";
std::string const rotations = "  CHANNELS 3 Xrotation Yrotation Zrotation\n";
std::string const tail = "}\n" + motion("1", "1 2 3\n");
std::string valid_with(std::string const& from, std::string const& to) {
    std::string text = head + rotations + "  End Site\n  {\n    OFFSET 0 0 0\n  }\n" + tail;
    text.replace(text.find(from), from.size(), to);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedBvh,
    testing::Values(
        malformed_case{"Empty", "  \n\t\n", "the file is empty"},
        malformed_case{"NotHierarchy", "HIERARCHIES\n",
                       "line 1, column 1: expected HIERARCHY, found \"HIERARCHIES\""},
        malformed_case{"UnknownKeyword", valid_with("  OFFSET", "  OFSET"),
                       "line 4, column 3: unknown keyword \"OFSET\""},
        malformed_case{"MissingBrace", head + rotations,
                       "line 6: the file ends inside joint \"A\" (a \"}\" is missing)"},
        malformed_case{"MotionInsideJoint", head + rotations + motion("1", "1 2 3\n"),
                       "line 6, column 1: MOTION inside joint \"A\" (a \"}\" is missing)"},
        malformed_case{"ExtraBrace", valid_with("}\nMOTION", "}\n}\nMOTION"),
                       "line 11, column 1: a \"}\" that closes no joint"},
        malformed_case{"BraceNotAlone", valid_with("ROOT A\n{", "ROOT A {"),
                       "line 2, column 8: a \"{\" belongs on a line of its own, not after \"A\""},
        malformed_case{"NoBraceAfterJoint", valid_with("ROOT A\n{\n", "ROOT A\n"),
                       "line 3, column 3: expected \"{\" on the line after joint \"A\", found \"OFFSET\""},
        malformed_case{"StrayOpenBrace", valid_with("  End Site\n", "  {\n"),
                       "line 6, column 3: a \"{\" that opens no joint"},
        malformed_case{"ChannelCountShort", valid_with("CHANNELS 3", "CHANNELS 4"),
                       "line 5: CHANNELS 4 lists 3 channel names"},
        malformed_case{"ChannelCountLong", valid_with("CHANNELS 3", "CHANNELS 2"),
                       "line 5, column 34: CHANNELS 2 lists more channel names than that"},
        malformed_case{"ChannelCountNotANumber", valid_with("CHANNELS 3", "CHANNELS three"),
                       "line 5, column 12: the CHANNELS count \"three\" is not a whole number"},
        malformed_case{"UnknownChannel", valid_with("Yrotation", "Wrotation"),
                       "line 5, column 24: unknown channel name \"Wrotation\""},
        malformed_case{"RepeatedChannel", valid_with("Yrotation", "Xrotation"),
                       "line 5, column 24: the channel \"Xrotation\" is listed twice"},
        malformed_case{"SecondChannels", valid_with(rotations, rotations + rotations),
                       "line 6, column 3: a second CHANNELS line in joint \"A\""},
        malformed_case{"ChannelsInEndSite", valid_with("    OFFSET 0 0 0\n  }", "    CHANNELS 0\n  }"),
                       "line 8, column 5: an End Site holds only an OFFSET, not CHANNELS"},
        malformed_case{"JointInEndSite", valid_with("    OFFSET 0 0 0\n  }", "    JOINT B\n  }"),
                       "line 8, column 5: an End Site holds only an OFFSET, not a JOINT"},
        malformed_case{"EndSiteWithoutOffset", valid_with("    OFFSET 0 0 0\n", ""),
                       "line 8, column 3: the End Site of \"A\" (line 6) has no OFFSET"},
        malformed_case{"SecondOffset", valid_with(rotations, rotations + "  OFFSET 1 1 1\n"),
                       "line 6, column 3: a second OFFSET in joint \"A\""},
        malformed_case{"ShortOffset", valid_with("  OFFSET 0 0 0", "  OFFSET 0 0"),
                       "line 4: OFFSET takes three numbers is missing"},
        malformed_case{"LongOffset", valid_with("  OFFSET 0 0 0", "  OFFSET 0 0 0 0"),
                       "line 4, column 16: unexpected \"0\" after the three numbers of OFFSET"},
        malformed_case{"OffsetNotANumber", valid_with("  OFFSET 0 0 0", "  OFFSET 0 x 0"),
                       "line 4, column 12: \"x\" is not a finite number (OFFSET takes three numbers)"},
        malformed_case{"NoName", valid_with("ROOT A", "ROOT"), "line 2: ROOT needs a joint name"},
        malformed_case{"UnicodeSpaceInName",
                       valid_with("ROOT A", "ROOT Left\xC2\xA0"
                                            "Arm"),
                       "line 2, column 6: the joint has the name \"Left\\u00a0Arm\", which contains white "
                       "space (U+00A0)"},
        malformed_case{"ControlCharacterInName", valid_with("ROOT A", std::string("ROOT A\x01")),
                       "line 2, column 6: the joint has the name \"A\\u0001\", which contains a control "
                       "character (U+0001)"},
        malformed_case{
            "RepeatedName",
            valid_with("  End Site\n  {\n    OFFSET 0 0 0\n  }\n", "  JOINT A\n  {\n    OFFSET 0 0 0\n  }\n"),
            "line 6, column 9: the joint name \"A\" repeats the one on line 2"},
        malformed_case{"SecondRoot", valid_with("}\nMOTION", "}\nROOT B\nMOTION"),
                       "line 11, column 1: a second ROOT: a take has one root"},
        malformed_case{"NoChannels", valid_with(rotations, ""),
                       "line 10, column 1: no joint has channels: there is no motion to read"},
        malformed_case{"NoMotion", valid_with("}\nMOTION", "}\nMOTON"),
                       "line 11, column 1: expected MOTION after the root's \"}\", found \"MOTON\""},
        malformed_case{"EndsAfterHierarchy", head + rotations + "}\n",
                       "line 7: the file ends where MOTION should follow"},
        malformed_case{"FramesMissing", valid_with("Frames: 1", "Frame: 1"),
                       "line 12, column 1: expected \"Frames:\", found \"Frame:\""},
        malformed_case{"FramesZero", valid_with("Frames: 1", "Frames: 0"),
                       "line 12, column 9: the take has no frames: it needs at least one"},
        malformed_case{
            "FramesNegative", valid_with("Frames: 1", "Frames: -1"),
            "line 12, column 9: the frame count \"-1\" is not a whole number from 1 to 4294967295"},
        malformed_case{
            "FramesTooMany", valid_with("Frames: 1", "Frames: 4294967296"),
            "line 12, column 9: the frame count \"4294967296\" is not a whole number from 1 to 4294967295"},
        malformed_case{"FrameTimeMissing", valid_with("Frame Time: 0.5", "FrameTime: 0.5"),
                       "line 13, column 1: expected \"Frame Time:\""},
        malformed_case{"FrameTimeZero", valid_with("Frame Time: 0.5", "Frame Time: 0"),
                       "line 13, column 13: Frame Time is 0: give the frames per second with --fps"},
        malformed_case{"FrameTimeLineMissing", valid_with("Frame Time: 0.5\n", ""),
                       "line 13: there is no \"Frame Time:\" line: give the frames per second with --fps"},
        malformed_case{
            "FrameTimeValueMissing", valid_with("Frame Time: 0.5", "Frame Time:"),
            "line 13: Frame Time: gives no seconds per frame: give the frames per second with --fps"},
        malformed_case{"FrameTimeNegative", valid_with("Frame Time: 0.5", "Frame Time: -0.1"),
                       "line 13: Frame Time must be above 0"},
        malformed_case{
            "FrameTimeNan", valid_with("Frame Time: 0.5", "Frame Time: nan"),
            "line 13, column 13: \"nan\" is not a finite number (Frame Time: takes the seconds per frame)"},
        malformed_case{"FewerFrameLines", valid_with("Frames: 1", "Frames: 3"),
                       "line 12: Frames: says 3, but 1 frame line follows"},
        malformed_case{"ShortLineBeyondFrames", valid_with("1 2 3\n", "1 2 3\n\n4 5\n"),
                       "line 16: frame 1 has 2 values; the channels take 3"},
        malformed_case{"ShortFrameLine", valid_with("1 2 3\n", "1 2\n"),
                       "line 14: frame 0 has 2 values; the channels take 3"},
        malformed_case{"LongFrameLine", valid_with("1 2 3\n", "1 2 3 4\n"),
                       "line 14, column 7: frame 0 has more than the 3 values the channels take"},
        malformed_case{"ValueNotANumber", valid_with("1 2 3\n", "1 two 3\n"),
                       "line 14, column 3: \"two\" is not a finite number (frame 0, value 1)"},
        malformed_case{"ValueInfinite", valid_with("1 2 3\n", "1 2 inf\n"),
                       "line 14, column 5: \"inf\" is not a finite number (frame 0, value 2)"},
        malformed_case{"ValueBeyondDouble", valid_with("1 2 3\n", "1e999 2 3\n"),
                       "line 14, column 1: \"1e999\" is not a finite number (frame 0, value 0)"},
        malformed_case{
            "ValueBeyondFloat", valid_with("1 2 3\n", "1 -3.5e38 3\n"),
            "line 14, column 3: \"-3.5e38\" is beyond the range of the file's numbers (about 3.4e38)"},
        malformed_case{"WordTooLong", valid_with("1 2 3\n", "1 2 3" + std::string(5000, '0') + "\n"),
                       "line 14, column 5: a word longer than 4096 bytes"}),
    [](auto const& param_info) { return std::string(param_info.param.label); });

} // namespace
