// The exporter's two working operations, through the loaded plug-in: when a
// file is written, its framing, and the MOTION section's values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// Drives an exporter through copy_take_to_state, which sets the hierarchy block it holds, and
// write_state_to_file, which writes that block followed by motion lines taken from the take passed
// to it. The fixture supplies the loaded plug-in, a scratch directory and helpers that pick the
// written text apart. exported() runs both operations on a new exporter, while written() runs only
// the second, so a test can reuse an exporter, skip the copy or pass a different take to each
// step. The parameterised fixtures derived from it run tables of refusals, node lists and number
// formats through the same path.
class Writer : public ::testing::Test {
protected:
    // Copies and writes take with a fresh exporter; returns the file's text
    // after checking the line ends every file must have.
    std::string exported(take_type take) {
        auto exporter = plugin.create();
        EXPECT_TRUE(exporter->copy_take_to_state(take));
        return written(exporter, std::move(take));
    }

    std::string written(exporter_ptr const& exporter, take_type take) {
        // A name that is already set is kept, so a test can prepare the file first and have this
        // call write over it.
        if (take.file_name.empty())
            take.file_name = dir.file("take.bvh");
        EXPECT_TRUE(exporter->write_state_to_file(take));
        std::string const text = read_file(take.file_name);
        EXPECT_FALSE(text.empty());
        // back() on an empty string is undefined, and the expectation above does not stop the
        // function.
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\n');
        }
        EXPECT_EQ(text.find('\r'), std::string::npos);
        return text;
    }

    // The frame lines of an exported file, each without its line feed.
    static std::vector<std::string> frame_lines(std::string const& text) {
        std::string const marker = "Frame Time: ";
        // The search starts at the last marker, so a joint name holding the same words earlier in
        // the file would not mislead it. The first line feed after it ends the frame time line,
        // and the frame lines start one past that.
        std::size_t start = text.find('\n', text.rfind(marker)) + 1;
        std::vector<std::string> lines;
        while (start < text.size()) {
            // Every line has to end in a line feed, the last one included, which is what written()
            // checks. An empty line is kept as an empty string: "1 2\n\n" gives "1 2" and "".
            std::size_t const end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    static std::string frame_time_line(std::string const& text) {
        std::size_t const start = text.rfind("Frame Time: ");
        return text.substr(start, text.find('\n', start) - start);
    }

    loaded_plugin plugin;
    scratch_dir dir;
};

// ---- Refusals: no file is created, an existing one keeps its content.

struct refusal {
    char const* name;
    // Turns a take that would be written into one that must be refused. The directory is passed
    // for rows that need a path inside it.
    std::function<void(take_type&, scratch_dir const&)> spoil;
    // Whether a file stands at the take's path beforehand. It has to be false where the spoiled
    // path cannot be created, as with a missing directory or an empty name.
    bool file_exists;
};

// Test names carry the row; failure messages should too.
void PrintTo(refusal const& row, std::ostream* out) { *out << row.name; }

void no_content(take_type& take, scratch_dir const&) { take.has_content = 0; }
void no_frames(take_type& take, scratch_dir const&) { take.frame_count = 0; }

class WriterRefusal : public Writer, public ::testing::WithParamInterface<refusal> {};

TEST_P(WriterRefusal, ReturnsFalseAndLeavesThePathAlone) {
    refusal const& row = GetParam();
    auto take = two_joint_take(dir.file("take.bvh"));
    // Spoiling comes before the file is prepared because it may change file_name.
    row.spoil(take, dir);
    std::string const before = "earlier content\n";
    if (row.file_exists)
        write_file(take.file_name, before);

    auto exporter = plugin.create();
    // The copy has to succeed even for a spoiled take; the refusal belongs to the write alone.
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    EXPECT_FALSE(exporter->write_state_to_file(take));
    if (row.file_exists) {
        EXPECT_EQ(read_file(take.file_name), before);
    }
    // Nothing else appeared in the directory.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
        row.file_exists ? 1 : 0);
}

// The last argument turns each row's name into the test's suffix, so names must be unique and free
// of spaces and punctuation. Both take defects run with and without an existing file, to show that
// a refused write neither truncates nor creates one.
INSTANTIATE_TEST_SUITE_P(
    Takes, WriterRefusal,
    ::testing::Values(
        refusal{"NoContentFileExists", no_content, true}, refusal{"NoContentNoFile", no_content, false},
        refusal{"NoFramesFileExists", no_frames, true}, refusal{"NoFramesNoFile", no_frames, false},
        refusal{
            "MissingDirectory",
            [](take_type& take, scratch_dir const& dir) { take.file_name = dir.file("missing/take.bvh"); },
            false},
        refusal{"EmptyFileName", [](take_type& take, scratch_dir const&) { take.file_name.clear(); }, false}),
    [](::testing::TestParamInfo<refusal> const& row_info) { return row_info.param.name; });

// ---- State and framing.

TEST_F(Writer, FreshExporterWritesAnEmptyBlock) {
    auto exporter = plugin.create();
    // Without a copy, nothing stands between the HIERARCHY and MOTION lines. The frame count,
    // frame time and values are still there, because they come from the take given to the write
    // and not from the exporter's state.
    EXPECT_EQ(written(exporter, two_joint_take()), "HIERARCHY\n"
                                                   "MOTION\n"
                                                   "Frames: 2\n"
                                                   "Frame Time: 0.03333333\n"
                                                   "0 90 0 0 0 0 10 0 0\n"
                                                   "0.5 90.25 -1.5 0 45 0.03333334 12.5 0 -7.125\n");
}

TEST_F(Writer, SecondCopyReplacesTheBlock) {
    auto other = four_joint_take();
    auto exporter = plugin.create();
    // A different take goes in first, so joints left over from it would show in the final text.
    ASSERT_TRUE(exporter->copy_take_to_state(other));
    ASSERT_TRUE(exporter->copy_take_to_state(two_joint_take()));
    EXPECT_EQ(written(exporter, two_joint_take()), two_joint_file_text());
}

TEST_F(Writer, EveryWriteRewritesTheFileFromTheStart) {
    auto const take = two_joint_take(dir.file("take.bvh"));
    // Filler that would show after the exported text if the file were opened without being
    // truncated. The second write below would likewise double the text if it appended.
    write_file(take.file_name, std::string(4096, 'x'));
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    EXPECT_EQ(written(exporter, take), two_joint_file_text());
    EXPECT_EQ(written(exporter, take), two_joint_file_text());
}

TEST_F(Writer, FrameCountDecidesTheLinesAndLaterSamplesAppearNowhere) {
    // Samples from index 3 on carry digits that occur nowhere else.
    channel_group const series = {{1, 2, 3, 987654, 987655, 987656}};
    // The series holds six samples, so each count is smaller than what is available; the lines
    // must follow frame_count and not the length of the series.
    for (std::uint32_t frame_count : {1u, 2u, 3u}) {
        SCOPED_TRACE(frame_count);
        take_type take;
        auto const joint = make_joint("J", {0, 0, 0}, {}, series);
        add_vertices(take.graph, {joint});
        take.nodes = {joint};
        take.has_content = 1;
        take.frame_count = frame_count;
        take.frame_time = 0.5;
        auto const text = exported(take);
        // The line feeds on both sides pin the whole line, so a count of 1 cannot match the start
        // of 10.
        EXPECT_NE(text.find("\nFrames: " + std::to_string(frame_count) + "\n"), std::string::npos);
        std::vector<std::string> expected;
        // Frame n holds the sample n + 1, so a count of 2 expects the lines "1" and "2".
        for (std::uint32_t frame = 0; frame < frame_count; ++frame)
            expected.push_back(std::to_string(frame + 1));
        EXPECT_EQ(frame_lines(text), expected);
        // This prefix is shared by all three samples that must not be written.
        EXPECT_EQ(text.find("98765"), std::string::npos);
    }
}

TEST_F(Writer, OptionsOtherThanPrecisionChangeNothing) {
    auto take = two_joint_take();
    // The first three keys differ from "precision" only by a capital or a space, so the lookup has
    // to be exact. Had one been accepted, its 2, 3 or 4 digits would visibly shorten numbers such
    // as 0.03333333.
    take.options = {
        {"Precision", 2}, {" precision", 3}, {"precision ", 4}, {"scale", 100}, {"frame_rate", 1}};
    EXPECT_EQ(exported(take), two_joint_file_text());
}

// ---- Frame lines from the node list.

struct frame_line_case {
    char const* name;
    // Builds the node list from the joints below; the graph holds A alone.
    std::function<std::vector<joint_handle>()> nodes;
    // One entry for each of the two frames the test writes; a frame without values still has its
    // line, as an empty string.
    std::vector<std::string> lines;
};

// Test names carry the row; failure messages should too.
void PrintTo(frame_line_case const& row, std::ostream* out) { *out << row.name; }

// xyz_frames is given one triple per frame, while a group written out directly lists one series
// per channel. The twelve values are all different, so a swapped axis, frame or group shows in the
// line.
joint_handle both_groups() {
    return make_joint("A", {0, 0, 0}, xyz_frames({{1, 2, 3}, {4, 5, 6}}),
                      xyz_frames({{7, 8, 9}, {10, 11, 12}}));
}
// Negative values keep these apart from the ones in both_groups when a row mixes the two.
joint_handle rotation_only() {
    return make_joint("R", {0, 0, 0}, {}, xyz_frames({{-1, -2, -3}, {-4, -5, -6}}));
}
joint_handle empty_groups() { return make_joint("E", {0, 0, 0}); }

class WriterFrameLines : public Writer, public ::testing::WithParamInterface<frame_line_case> {};

TEST_P(WriterFrameLines, ValuesFollowTheNodeList) {
    take_type take;
    // The graph is the same in every row, so any difference between the expected lines can come
    // only from the node list. In rows without A in that list, A is still in the graph but adds no
    // values.
    add_vertices(take.graph, {both_groups()});
    take.nodes = GetParam().nodes();
    take.has_content = 1;
    take.frame_count = 2;
    take.frame_time = 0.5;
    EXPECT_EQ(frame_lines(exported(take)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    NodeLists, WriterFrameLines,
    ::testing::Values(
        frame_line_case{"Empty", [] { return std::vector<joint_handle>{}; }, {"", ""}},
        frame_line_case{"OnlyNull",
                        [] {
                            // Null entries add neither values nor separators, so both frame lines
                            // come out empty but are still written.
                            return std::vector<joint_handle>{nullptr, nullptr};
                        },
                        {"", ""}},
        frame_line_case{"OnlyEmptyGroups",
                        [] {
                            return std::vector<joint_handle>{empty_groups(), empty_groups()};
                        },
                        {"", ""}},
        frame_line_case{"PositionsBeforeRotations",
                        [] { return std::vector<joint_handle>{both_groups()}; },
                        {"1 2 3 7 8 9", "4 5 6 10 11 12"}},
        frame_line_case{"RotationOnly",
                        [] { return std::vector<joint_handle>{rotation_only()}; },
                        {"-1 -2 -3", "-4 -5 -6"}},
        frame_line_case{"NullBetweenJoints",
                        [] {
                            // Skipped entries at the start, in the middle and at the end must not
                            // leave a leading, doubled or trailing space.
                            return std::vector<joint_handle>{nullptr,        rotation_only(), nullptr,
                                                             empty_groups(), both_groups(),   nullptr};
                        },
                        {"-1 -2 -3 1 2 3 7 8 9", "-4 -5 -6 4 5 6 10 11 12"}},
        frame_line_case{"GroupOfTwoSeries",
                        [] {
                            // Two position series and one rotation series: frame 0 takes the first
                            // sample of each, giving 1 3 5, and frame 1 the second, giving 2 4 6.
                            // The number of values follows the series present and is not fixed at
                            // three per group.
                            return std::vector<joint_handle>{make_joint("T", {}, {{1, 2}, {3, 4}}, {{5, 6}})};
                        },
                        {"1 3 5", "2 4 6"}}),
    [](::testing::TestParamInfo<frame_line_case> const& row_info) { return row_info.param.name; });

TEST_F(Writer, ValuesFollowNodesEvenWhenTheBlockListsJointsOtherwise) {
    // The block lists Root, Child, Loose is unreachable; nodes lists Loose,
    // Child, Root.
    auto const root = make_joint("Root", {0, 0, 0}, {}, {{1}, {2}, {3}});
    auto const child = make_joint("Child", {0, 1, 0}, {}, {{4}, {5}, {6}});
    // Its values are in the position group, unlike those of the other two joints, and it gets no
    // edge below, so the walk from the root does not reach it.
    auto const loose = make_joint("Loose", {0, 2, 0}, {{7}, {8}, {9}});
    take_type take;
    add_vertices(take.graph, {root, child, loose});
    // The edge refers to vertices by position: 0 is root and 1 is child, in the order passed to
    // add_vertices.
    boost::add_edge(0, 1, take.graph);
    take.nodes = {loose, child, root};
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 0.5;
    auto const text = exported(take);
    EXPECT_LT(text.find("ROOT Root"), text.find("JOINT Child"));
    EXPECT_EQ(text.find("Loose"), std::string::npos);
    // The line follows nodes: loose gives 7 8 9, child 4 5 6 and root 1 2 3. An unreachable joint
    // is left out of the block but still contributes its values.
    EXPECT_EQ(frame_lines(text), std::vector<std::string>{"7 8 9 4 5 6 1 2 3"});
}

// ---- Numbers: samples narrowed to float, frame time as double.

struct number_case {
    char const* name;
    double precision; // 0: no "precision" option
    double sample;
    double frame_time;
    char const* sample_text;
    char const* frame_time_text;
};

// Test names carry the row; failure messages should too.
void PrintTo(number_case const& row, std::ostream* out) { *out << row.name; }

class WriterNumbers : public Writer, public ::testing::WithParamInterface<number_case> {};

TEST_P(WriterNumbers, GeneralNotationAtThePrecision) {
    number_case const& row = GetParam();
    take_type take;
    auto const joint = make_joint("J", {0, 0, 0}, {}, {{row.sample}});
    add_vertices(take.graph, {joint});
    take.nodes = {joint};
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = row.frame_time;
    // Zero leaves the key out altogether, so those rows test the default, which the expected texts
    // show to be seven significant digits.
    if (row.precision != 0)
        take.options["precision"] = row.precision;
    auto const text = exported(take);
    EXPECT_EQ(frame_lines(text), std::vector<std::string>{row.sample_text});
    EXPECT_EQ(frame_time_line(text), std::string("Frame Time: ") + row.frame_time_text);
}

// Thirtieth shows the narrowing: as a float, 1/30 is about 0.033333335 and rounds to 0.03333334 at
// seven digits, while the double gives 0.03333333. In Precision1, 0.25 and 1.5 are exact ties and
// go to the even digit, 0.2 and 2. General notation turns to an exponent when the decimal exponent
// is below -4 or not less than the precision: 0.00001 becomes 1e-05 and 1234.5 at three digits
// 1.23e+03, while 0.000123456, with exponent -4, stays in fixed form.
INSTANTIATE_TEST_SUITE_P(
    Values, WriterNumbers,
    ::testing::Values(
        number_case{"Thirtieth", 0, 1.0 / 30, 1.0 / 30, "0.03333334", "0.03333333"},
        number_case{"HundredMillion", 0, 1e8, 1e8, "1e+08", "1e+08"},
        number_case{"SmallMagnitude", 0, 0.0001234567, 0.00001, "0.0001234567", "1e-05"},
        number_case{"NegativeZero", 0, -0.0, 0, "-0", "0"},
        // Beyond the float range the nearest float is infinite.
        number_case{"OutOfFloatRange", 0, -1e300, 1e300, "-inf", "1e+300"},
        number_case{"NotANumber", 0, std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::infinity(), "nan", "inf"},
        number_case{"Precision10", 10, 0.1, 0.1, "0.1000000015", "0.1"},
        number_case{"Precision1", 1, 0.25, 1.5, "0.2", "2"},
        number_case{"Precision3", 3, 1234.5, 0.000123456, "1.23e+03", "0.000123"},
        // Beyond every significant digit: the exact value of the float or
        // double, at any precision however large.
        number_case{"LargestFloatAtHugePrecision", 2147483647, static_cast<double>(FLT_MAX), 1.0 / 30,
                    "340282346638528859811704183484516925440",
                    "0.033333333333333332870740406406184774823486804962158203125"},
        number_case{"SmallestFloatAtHugePrecision", 1000, 1e-45, 0.1,
                    "1.40129846432481707092372958328991613128026194187651577175706828388979108268586"
                    "060148663818836212158203125e-45",
                    "0.1000000000000000055511151231257827021181583404541015625"},
        // The longest text any float gives: the largest subnormal, negated.
        number_case{"LongestFloatText", 800, -std::ldexp(8388607.0, -149), 1,
                    "-1.17549421069244107548702944484928734882705242874589333385717453057158887047561"
                    "8904265502351336181163787841796875e-38",
                    "1"}),
    [](::testing::TestParamInfo<number_case> const& row_info) { return row_info.param.name; });

TEST_F(Writer, EachOperationUsesThePrecisionOfItsOwnTake) {
    take_type take;
    // The offset and the sample are the same number, so only the precision in force can make their
    // texts differ.
    auto const joint = make_joint("J", {1234.56789, 0, 0}, {}, {{1234.56789}});
    add_vertices(take.graph, {joint});
    take.nodes = {joint};
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 1.0 / 30;
    auto exporter = plugin.create();
    take.options["precision"] = 3;
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    // Changed between the two operations: the offset was turned into text during the copy at three
    // digits, while the frame time and samples are formatted during the write at seven. Hence
    // 1.23e+03 in the block but 1234.568 in the frame line.
    take.options["precision"] = 7;
    auto const text = written(exporter, take);
    EXPECT_NE(text.find("  OFFSET 1.23e+03 0 0\n"), std::string::npos);
    EXPECT_EQ(frame_time_line(text), "Frame Time: 0.03333333");
    EXPECT_EQ(frame_lines(text), std::vector<std::string>{"1234.568"});
}

} // namespace
