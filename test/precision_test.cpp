// The number of significant digits a take asks for through its option
// "precision": the rule itself, and what the loaded plug-in writes by it.
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bvh/output_precision.hpp"
#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;
// Keys match by exact content, so "Precision" and "precision " are entries of their own beside
// "precision".
typedef std::map<std::string, double> option_map;

// One more than the largest 32-bit int. This value, two_to_31 - 1 and two_to_31 - 0.5 all fit a
// double exactly, so the boundary rows test the very numbers they show.
double const two_to_31 = 2147483648.0;
double const infinity = std::numeric_limits<double>::infinity();
// NaN compares false with every number, so a check that only looks for values too small or too
// large does not catch it.
double const not_a_number = std::numeric_limits<double>::quiet_NaN();

struct precision_case {
    char const* label;
    option_map options;
    // The expected result: 7 wherever the option is absent or its value lies below 1 or at
    // two_to_31 and beyond.
    int precision;
};

// The fraction is dropped, not rounded: 12.9 gives 12, 0.99 would leave 0 and so gives 7, and
// two_to_31 - 0.5 leaves 2147483647, which still fits an int.
std::vector<precision_case> const precision_cases = {
    {"Absent", {}, 7},
    {"OtherOptionsOnly", {{"scale", 12}, {"fps", 30}}, 7},
    {"FractionIsCutOff", {{"precision", 12.9}}, 12},
    {"One", {{"precision", 1}}, 1},
    {"BelowOne", {{"precision", 0.99}}, 7},
    {"Zero", {{"precision", 0}}, 7},
    {"NegativeFraction", {{"precision", -0.5}}, 7},
    {"Negative", {{"precision", -4}}, 7},
    {"TwoToThe31", {{"precision", two_to_31}}, 7},
    {"FarBeyondInt", {{"precision", 1e300}}, 7},
    {"LargestInt", {{"precision", two_to_31 - 1}}, 2147483647},
    {"JustBelowTwoToThe31", {{"precision", two_to_31 - 0.5}}, 2147483647},
    {"SmallestInt", {{"precision", -two_to_31}}, 7},
    {"PlusInfinity", {{"precision", infinity}}, 7},
    {"MinusInfinity", {{"precision", -infinity}}, 7},
    {"NotANumber", {{"precision", not_a_number}}, 7},
    {"CapitalisedKey", {{"Precision", 12}}, 7},
    {"LeadingBlank", {{" precision", 12}}, 7},
    {"TrailingBlank", {{"precision ", 12}}, 7},
    {"BesideOtherOptions", {{"Precision", 3}, {"precision", 4}, {"precision ", 5}}, 4},
};

// Rows show as their label, which keeps the discovered test names stable.
void PrintTo(precision_case const& row, std::ostream* out) { *out << row.label; }

class OutputPrecision : public ::testing::TestWithParam<precision_case> {};

TEST_P(OutputPrecision, FollowsTheOption) {
    EXPECT_EQ(ZUV::bvh::output_precision(GetParam().options), GetParam().precision);
}

// The label becomes part of the test name, so labels must be unique within the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Options, OutputPrecision, ::testing::ValuesIn(precision_cases),
                         [](auto const& row) { return std::string(row.param.label); });

// One joint whose offset, frame time and one sample are all a third, so
// each written number shows how many digits the stream had.
take_type third_take(std::string file_name) {
    take_type take;
    // The sample goes in as a position and no rotation is given, hence the three position channels
    // in file_text_for. The zeros print as a plain 0 at any precision.
    auto const joint = make_joint("Root", {1.0 / 3, 0, 0}, xyz_frames({{1.0 / 3, 0, 0}}));
    add_vertices(take.graph, {joint});
    take.nodes.push_back(joint);
    take.has_content = 1;
    // Must match the single sample in each series of the joint.
    take.frame_count = 1;
    take.frame_time = 1.0 / 3;
    take.file_name = std::move(file_name);
    return take;
}

// The double nearest to a third, and the float nearest to it, in full.
char const exact_double_third[] = "0.333333333333333314829616256247390992939472198486328125";
// A float keeps about seven digits, so this value leaves the double's from the eighth digit on. At
// precision 7 both print alike; at 12 they read 0.333333343267 and 0.333333333333.
char const exact_float_third[] = "0.3333333432674407958984375";

struct written_case {
    char const* label;
    option_map options;
    // The third as an offset and as the frame time (doubles), and as a
    // sample (narrowed to float).
    std::string double_third;
    std::string float_third;
};

// The LargestInt row can expect a short text because a binary fraction has a finite decimal
// expansion and the trailing zeros are not written.
std::vector<written_case> const written_cases = {
    {"Absent", {}, "0.3333333", "0.3333333"},
    {"One", {{"precision", 1}}, "0.3", "0.3"},
    {"Twelve", {{"precision", 12.9}}, "0.333333333333", "0.333333343267"},
    {"TwoToThe31", {{"precision", two_to_31}}, "0.3333333", "0.3333333"},
    {"NotANumber", {{"precision", not_a_number}}, "0.3333333", "0.3333333"},
    {"CapitalisedKey", {{"Precision", 12}}, "0.3333333", "0.3333333"},
    {"LargestInt", {{"precision", two_to_31 - 1}}, exact_double_third, exact_float_third},
};

// The file of third_take, with the offset (written by copy_take_to_state)
// and the frame time and sample (written by write_state_to_file) as given.
std::string file_text_for(std::string const& offset, std::string const& frame_time,
                          std::string const& sample) {
    return "HIERARCHY\n"
           "ROOT Root\n"
           "{\n"
           "  OFFSET " +
           offset +
           " 0 0\n"
           "  CHANNELS 3 Xposition Yposition Zposition\n"
           "  End Site\n"
           "  {\n"
           "    OFFSET 0 0 0\n"
           "  }\n"
           "}\n"
           "MOTION\n"
           "Frames: 1\n"
           "Frame Time: " +
           frame_time + "\n" + sample + " 0 0\n";
}

void PrintTo(written_case const& row, std::ostream* out) { *out << row.label; }

class WrittenPrecision : public ::testing::TestWithParam<written_case> {
protected:
    // The exporter is a local of the test body, so it is destroyed before this member is.
    loaded_plugin plugin_;
    scratch_dir dir_;
};

TEST_P(WrittenPrecision, EveryNumberHasThatManyDigits) {
    auto take = third_take(dir_.file("third.bvh"));
    take.options = GetParam().options;
    auto exporter = plugin_.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    ASSERT_TRUE(exporter->write_state_to_file(take));
    auto const& row = GetParam();
    EXPECT_EQ(read_file(take.file_name), file_text_for(row.double_third, row.double_third, row.float_third));
}

INSTANTIATE_TEST_SUITE_P(Options, WrittenPrecision, ::testing::ValuesIn(written_cases),
                         [](auto const& row) { return std::string(row.param.label); });

class PrecisionThroughPlugin : public ::testing::Test {
protected:
    loaded_plugin plugin_;
    scratch_dir dir_;
};

TEST_F(PrecisionThroughPlugin, EachOperationReadsTheOptionAtItsCall) {
    auto take = third_take(dir_.file("third.bvh"));
    auto exporter = plugin_.create();
    // The option is 12 only during the copy and gone before the write. The offset must therefore
    // keep 12 digits while the frame time and sample fall back to 7; a precision remembered from
    // the first call would show as 12 digits in the motion part.
    take.options["precision"] = 12;
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    take.options.clear();
    ASSERT_TRUE(exporter->write_state_to_file(take));
    EXPECT_EQ(read_file(take.file_name), file_text_for("0.333333333333", "0.3333333", "0.3333333"));
}

TEST_F(PrecisionThroughPlugin, OptionsAreOnlyRead) {
    // The first two maps lack the key "precision", so a lookup that inserts what it misses, as
    // operator[] of std::map does, would make the comparisons below fail.
    for (option_map const& options :
         {option_map{}, option_map{{"scale", 2}}, option_map{{"precision", 3}, {"Precision", 9}}}) {
        auto take = third_take(dir_.file("third.bvh"));
        take.options = options;
        auto exporter = plugin_.create();
        ASSERT_TRUE(exporter->copy_take_to_state(take));
        EXPECT_EQ(take.options, options);
        ASSERT_TRUE(exporter->write_state_to_file(take));
        EXPECT_EQ(take.options, options);
    }
}

} // namespace
