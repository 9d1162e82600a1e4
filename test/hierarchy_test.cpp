// The HIERARCHY block the loaded plug-in writes for a joint graph, seen in
// the exported file between the "HIERARCHY" and "MOTION" lines.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/bvh_reader.hpp"
#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// Builds small joint graphs, exports them through the loaded plug-in and checks the hierarchy
// block cut out of the written file, either as literal text or by reading it back with read_bvh.
// take_of makes the take, block_of copies it into a new exporter, and written_block writes the
// file and trims the fixed lines around the block. The copy has to come before the write, because
// the block comes from the exporter's state and not from the take handed to the write. The
// parameterised fixtures reuse these helpers with one row per case.
class Hierarchy : public ::testing::Test {
protected:
    // A take whose graph carries the joints, without motion: one empty frame
    // line follows the block.
    static take_type take_of(std::vector<joint_handle> const& joints,
                             std::vector<std::pair<int, int>> const& edges) {
        take_type take;
        // Edges name joints by their position in the list, so the vertices go in first and in that
        // order.
        add_vertices(take.graph, joints);
        for (auto const& edge : edges)
            boost::add_edge(static_cast<std::size_t>(edge.first), static_cast<std::size_t>(edge.second),
                            take.graph);
        take.has_content = 1;
        // The node list stays empty, so this single frame has no values and prints as an empty
        // line. Frame count and frame time must agree with the tail that written_block cuts off.
        take.frame_count = 1;
        take.frame_time = 0.5;
        return take;
    }

    // Writes the state of exporter for take and returns the block.
    std::string written_block(exporter_ptr const& exporter, take_type take) {
        // The take came by value, so setting the path leaves the caller's take alone.
        take.file_name = dir.file("hierarchy.bvh");
        // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which
        // a method returning a string cannot do.
        EXPECT_TRUE(exporter->write_state_to_file(take));
        std::string const text = read_file(take.file_name);
        std::string const head = "HIERARCHY\n";
        std::string const tail = "MOTION\nFrames: 1\nFrame Time: 0.5\n\n";
        EXPECT_EQ(text.substr(0, head.size()), head);
        EXPECT_GE(text.size(), head.size() + tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        // A file of exactly head plus tail gives an empty string, which is how an empty graph
        // shows.
        return text.substr(head.size(), text.size() - head.size() - tail.size());
    }

    // Copies take into a fresh exporter and returns the block it keeps.
    std::string block_of(take_type const& take) {
        // A new exporter for each block, so no text from an earlier take can show up in the
        // result.
        auto exporter = plugin.create();
        EXPECT_TRUE(exporter->copy_take_to_state(take));
        return written_block(exporter, take);
    }

    // Exporters are locals of the helpers and tests, so they are released before this member is
    // destroyed.
    loaded_plugin plugin;
    scratch_dir dir;
};

// The only vertex is root and leaf at once, so the End Site stands directly inside ROOT.
TEST_F(Hierarchy, OneVertexIsRootWithEndSite) {
    auto const solo = make_joint("Solo", {1, 2.5, -3}, xyz_frames({{0, 0, 0}}), xyz_frames({{0, 0, 0}}));
    EXPECT_EQ(block_of(take_of({solo}, {})),
              "ROOT Solo\n"
              "{\n"
              "  OFFSET 1 2.5 -3\n"
              "  CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n"
              "  End Site\n"
              "  {\n"
              "    OFFSET 0 0 0\n"
              "  }\n"
              "}\n");
}

struct offset_case {
    std::vector<double> offset;
    char const* offset_line; // empty: no OFFSET line
};

void PrintTo(offset_case const& row, std::ostream* out) { *out << row.offset.size() << " offset values"; }

// Hierarchy already derives from Test, so the row comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class HierarchyOffset : public Hierarchy, public ::testing::WithParamInterface<offset_case> {};

TEST_P(HierarchyOffset, WritesTheFirstThreeValuesOrNoLine) {
    auto const joint = make_joint("J", GetParam().offset);
    std::string const offset_line = GetParam().offset_line;
    EXPECT_EQ(block_of(take_of({joint}, {})),
              "ROOT J\n{\n" + offset_line + "  CHANNELS 0\n  End Site\n  {\n    OFFSET 0 0 0\n  }\n}\n");
}

// Fewer than three values drop the whole line instead of being padded with zeros; a fourth value
// is ignored.
INSTANTIATE_TEST_SUITE_P(ValueCounts, HierarchyOffset,
                         ::testing::Values(offset_case{{}, ""}, offset_case{{7}, ""}, offset_case{{7, 8}, ""},
                                           offset_case{{7, 8, 9}, "  OFFSET 7 8 9\n"},
                                           offset_case{{7, 8, 9, 10}, "  OFFSET 7 8 9\n"}));

struct channel_case {
    std::size_t position_series;
    std::size_t rotation_series;
    char const* channels_line;
};

void PrintTo(channel_case const& row, std::ostream* out) {
    *out << row.position_series << " position and " << row.rotation_series << " rotation series";
}

class HierarchyChannels : public Hierarchy, public ::testing::WithParamInterface<channel_case> {};

TEST_P(HierarchyChannels, DeclaresThreeChannelsPerNonEmptyGroup) {
    channel_case const& row = GetParam();
    // Builds the given number of series with one value each. A count of 0 gives an empty group,
    // which is what the declaration depends on.
    auto const joint = make_joint("J", {0, 0, 0}, channel_group(row.position_series, {1.0}),
                                  channel_group(row.rotation_series, {2.0}));
    auto const block = block_of(take_of({joint}, {}));
    EXPECT_EQ(block, std::string("ROOT J\n{\n  OFFSET 0 0 0\n") + row.channels_line +
                         "  End Site\n  {\n    OFFSET 0 0 0\n  }\n}\n");
}

// The last three rows hold incomplete groups. Two position series and one rotation series still
// declare 3 + 3 = 6 channels, since a group counts as soon as it is not empty. Positions come
// before rotations.
INSTANTIATE_TEST_SUITE_P(
    GroupCombinations, HierarchyChannels,
    ::testing::Values(
        channel_case{0, 0, "  CHANNELS 0\n"},
        channel_case{3, 0, "  CHANNELS 3 Xposition Yposition Zposition\n"},
        channel_case{0, 3, "  CHANNELS 3 Xrotation Yrotation Zrotation\n"},
        channel_case{3, 3, "  CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n"},
        channel_case{2, 0, "  CHANNELS 3 Xposition Yposition Zposition\n"},
        channel_case{0, 2, "  CHANNELS 3 Xrotation Yrotation Zrotation\n"},
        channel_case{2, 1, "  CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n"}));

TEST_F(Hierarchy, EndSiteOnlyUnderLeavesInPreOrder) {
    // 0 -> 1 -> {2, 3}, 0 -> 4, 0 -> 5 -> 6: leaves 2, 3, 4 and 6.
    std::vector<joint_handle> joints;
    for (char const* name : {"Hips", "Spine", "LeftArm", "RightArm", "Tail", "Leg", "Foot"})
        joints.push_back(make_joint(name, {0, 1, 0}, {}, xyz_frames({{0, 0, 0}})));
    auto const file =
        read_bvh("HIERARCHY\n" + block_of(take_of(joints, {{0, 1}, {1, 2}, {1, 3}, {0, 4}, {0, 5}, {5, 6}})) +
                 "MOTION\nFrames: 1\nFrame Time: 0.5\n\n");
    struct expected_joint {
        char const* name;
        int parent;
        bool end_site;
    };
    // The vertices are numbered in pre-order, so the rows follow vertex order. A parent is an
    // index into the joints as read, with -1 for the root: Foot has 5, the place of Leg.
    std::vector<expected_joint> const expected = {
        {"Hips", -1, false}, {"Spine", 0, false}, {"LeftArm", 1, true}, {"RightArm", 1, true},
        {"Tail", 0, true},   {"Leg", 0, false},   {"Foot", 5, true}};
    // Fatal, because the loop indexes file.joints by the expected count.
    ASSERT_EQ(file.joints.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(file.joints[i].name, expected[i].name);
        EXPECT_EQ(file.joints[i].parent, expected[i].parent);
        EXPECT_EQ(file.joints[i].has_end_site, expected[i].end_site);
    }
}

TEST_F(Hierarchy, UnreachableVerticesAreLeftOutAndVertexZeroIsRoot) {
    // Vertex 1 has an edge into vertex 0 and vertex 3 hangs from 1: neither
    // is reachable from vertex 0, so neither is written.
    auto const root = make_joint("Root", {});
    auto const above = make_joint("Above", {});
    auto const child = make_joint("Child", {});
    auto const stray = make_joint("Stray", {});
    // Edges are followed from source to target only, so the edge from 1 into 0 does not make Above
    // the root. The joints have no offset values, so the one OFFSET line left is the End Site's.
    EXPECT_EQ(block_of(take_of({root, above, child, stray}, {{1, 0}, {0, 2}, {1, 3}})),
              "ROOT Root\n{\n  CHANNELS 0\n"
              "  JOINT Child\n  {\n    CHANNELS 0\n    End Site\n    {\n      OFFSET 0 0 0\n"
              "    }\n  }\n}\n");
}

TEST_F(Hierarchy, VertexReachedAlongTwoPathsIsWrittenUnderEachParent) {
    // 0 -> 1 -> 3 -> 4 and 0 -> 2 -> 3: the subtree of 3 appears twice.
    std::vector<joint_handle> joints;
    for (char const* name : {"Root", "A", "B", "Shared", "Below"})
        joints.push_back(make_joint(name, {}));
    auto const file =
        read_bvh("HIERARCHY\n" + block_of(take_of(joints, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}})) +
                 "MOTION\nFrames: 1\nFrame Time: 0.5\n\n");
    std::vector<std::pair<std::string, int>> names_and_parents;
    for (auto const& joint : file.joints)
        names_and_parents.emplace_back(joint.name, joint.parent);
    // Five vertices give seven joints, so the walk must not skip a vertex it has already written.
    // Shared is read at index 2 under A and again at index 5 under B (index 4), and each copy
    // carries its own Below.
    EXPECT_EQ(
        names_and_parents,
        (std::vector<std::pair<std::string, int>>{
            {"Root", -1}, {"A", 0}, {"Shared", 1}, {"Below", 2}, {"B", 0}, {"Shared", 4}, {"Below", 5}}));
}

TEST_F(Hierarchy, EmptyNamesLeaveTheKeywordAndBlankAlone) {
    // Edges go by vertex number, so two joints may share a name, even an empty one. The blank
    // after ROOT and JOINT is written regardless of the name.
    auto const block = block_of(take_of({make_joint("", {}), make_joint("", {})}, {{0, 1}}));
    EXPECT_EQ(block, "ROOT \n{\n  CHANNELS 0\n  JOINT \n  {\n    CHANNELS 0\n    End Site\n"
                     "    {\n      OFFSET 0 0 0\n    }\n  }\n}\n");
}

struct precision_case {
    double precision;
    std::vector<double> offset;
    char const* offset_line;
};

void PrintTo(precision_case const& row, std::ostream* out) { *out << "precision " << row.precision; }

class HierarchyPrecision : public Hierarchy, public ::testing::WithParamInterface<precision_case> {};

TEST_P(HierarchyPrecision, OffsetsFollowThePrecisionEndSitesDoNot) {
    auto take = take_of({make_joint("J", GetParam().offset)}, {});
    // Set before block_of, because the copy is the step that turns the offsets into text.
    take.options["precision"] = GetParam().precision;
    EXPECT_EQ(block_of(take), std::string("ROOT J\n{\n") + GetParam().offset_line +
                                  "  CHANNELS 0\n  End Site\n  {\n    OFFSET 0 0 0\n  }\n}\n");
}

// The numbers follow printf's %g: scientific form when the exponent is below -4 or not below the
// precision, and no trailing zeros. 1234.56789 has exponent 3, so precision 4 gives 1235 and
// precision 3 gives 1.23e+03. 0.25 is an exact tie and rounds to the even digit, 0.2. Negative
// zero keeps its sign. The last row uses the largest 32-bit int, where 1/1024 with exponent -4
// still prints in plain form.
INSTANTIATE_TEST_SUITE_P(
    SignificantDigits, HierarchyPrecision,
    ::testing::Values(
        precision_case{7, {1234.56789, 0.0000001, 10.5}, "  OFFSET 1234.568 1e-07 10.5\n"},
        precision_case{4, {1234.56789, 0.0000001, 10.5}, "  OFFSET 1235 1e-07 10.5\n"},
        precision_case{3, {1234.56789, 0.0000001, 10.5}, "  OFFSET 1.23e+03 1e-07 10.5\n"},
        precision_case{1, {1234.56789, 0.25, 0}, "  OFFSET 1e+03 0.2 0\n"},
        precision_case{17, {0.1, -0.0, 1e300}, "  OFFSET 0.10000000000000001 -0 1.0000000000000001e+300\n"},
        precision_case{2147483647, {0.5, 1.0 / 1024, 3}, "  OFFSET 0.5 0.0009765625 3\n"}));

TEST_F(Hierarchy, BracesPairUpAtTwoSpacesPerLevel) {
    // A chain of 6 joints (even vertices) with a side joint (odd vertices)
    // at every level.
    std::vector<joint_handle> joints;
    std::vector<std::pair<int, int>> edges;
    // Level 2 adds vertices 4 and 5 and the edges 4 to 5 and 4 to 6. Vertex 6 comes a round later,
    // which is fine because edges are plain numbers until take_of. The last level has no next
    // chain joint.
    for (int level = 0; level < 6; ++level) {
        joints.push_back(make_joint("Chain" + std::to_string(level), {0, 1, 0}));
        joints.push_back(make_joint("Side" + std::to_string(level), {1, 0, 0}));
        edges.emplace_back(2 * level, 2 * level + 1);
        if (level < 5)
            edges.emplace_back(2 * level, 2 * level + 2);
    }
    auto const block = block_of(take_of(joints, edges));

    // Every line inside braces stands two spaces right of the innermost open
    // "{"; a "{" stands under the line that opens it; "}" under its "{".
    std::vector<std::size_t> open_braces;
    std::size_t previous_indent = 0;
    std::size_t line_start = 0;
    while (line_start < block.size()) {
        std::size_t const line_end = block.find('\n', line_start);
        // Every line must end in a line feed. Going on without one would wrap line_start round to
        // 0 and scan the block again without end.
        ASSERT_NE(line_end, std::string::npos);
        std::string const line = block.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        std::size_t const indent = line.find_first_not_of(' ');
        ASSERT_NE(indent, std::string::npos) << "blank line";
        std::string const content = line.substr(indent);
        if (content == "{") {
            EXPECT_EQ(indent, previous_indent) << line;
            open_braces.push_back(indent);
        } else if (content == "}") {
            // Fatal, since back and pop_back need an open brace.
            ASSERT_FALSE(open_braces.empty()) << "unmatched }";
            EXPECT_EQ(indent, open_braces.back());
            open_braces.pop_back();
        } else {
            // With the innermost brace at indent 2, this line must stand at 4; outside all braces
            // it must stand at 0.
            EXPECT_EQ(indent, open_braces.empty() ? 0 : open_braces.back() + 2) << line;
            // Holds both ways: a line outside the braces must begin with ROOT, and no line inside
            // them may.
            EXPECT_EQ(open_braces.empty(), content.rfind("ROOT ", 0) == 0) << line;
        }
        previous_indent = indent;
    }
    EXPECT_TRUE(open_braces.empty());
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block.substr(block.size() - 2), "}\n");
    // The indentation check does not look at the grammar, so the strict reader goes over the same
    // block and must find 6 chain and 6 side joints.
    auto const file = read_bvh("HIERARCHY\n" + block + "MOTION\nFrames: 1\nFrame Time: 0.5\n\n");
    EXPECT_EQ(file.joints.size(), 12u);
}

TEST_F(Hierarchy, EmptyGraphGivesEmptyBlockAlsoAfterAGoodTake) {
    auto exporter = plugin.create();
    take_type const empty = take_of({}, {});
    // An empty graph is a successful copy, not a failure.
    EXPECT_TRUE(exporter->copy_take_to_state(empty));
    EXPECT_EQ(written_block(exporter, empty), "");

    EXPECT_TRUE(exporter->copy_take_to_state(take_of({make_joint("J", {})}, {})));
    // The take passed to the write is the empty one, yet the block is that of J: the text was kept
    // at the copy, and the temporary take it came from is already gone.
    EXPECT_NE(written_block(exporter, empty), "");
    // A later copy must replace the kept text even when it has nothing to put there; otherwise J
    // would appear in the next file.
    EXPECT_TRUE(exporter->copy_take_to_state(empty));
    EXPECT_EQ(written_block(exporter, empty), "");
}

} // namespace
