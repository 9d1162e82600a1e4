// Takes that take_export must refuse: a message naming the file and the
// problem, a non-zero exit status, and no output file (an existing one left
// as it was, no temporary file left beside it).
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_take_export;

// Feeds malformed takes to the take_export program and checks how it turns them down. A row of the
// table pairs JSON text with a fragment of the expected message, and the parameterized test writes
// the text to a scratch directory, runs the program on it and compares exit status, standard error
// and directory listing. The run is then repeated with an output file already in place. A separate
// test covers an input that does not exist. The rows share the joint and frame strings below, so
// changing those shifts the byte offsets and value counts that the messages quote.
struct bad_take {
    // Becomes the test's name, so it must be unique in the table and made of letters, digits and
    // underscores, or GoogleTest rejects the suite.
    char const* label;
    // Kept as a std::string because one row holds a NUL byte, which would cut a plain character
    // pointer short.
    std::string json;
    std::string problem; // a part of the message
};

// Two joints, Hips (6 channels) and Chest (3), as the start of most cases.
std::string const joints = R"("joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hips"}])";
// Nine values, one for each channel of the two joints: indices 0 to 5 belong to Hips and 6 to 8 to
// Chest. The row with 1e39 at index 7 therefore expects Chest's rotation series 1, since 7 - 6 =
// 1.
std::string const frame = "[0, 90, 0, 0, 0, 0, 1, 2, 3]";

// Hips and a child with this name (JSON text, escapes allowed), one frame.
std::string named(std::string const& name) {
    return R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": ")" + name +
           R"(", "parent": "Hips"}], "frames": [)" + frame + "]}";
}

std::vector<bad_take> const bad_takes{
    {"InvalidJson", "{\"fps\": 30,\n \"joints\": [}",
     "invalid JSON at byte 25: parse error at line 2, column 13"},
    {"TruncatedJson", "{\"fps\": 30, " + joints, "invalid JSON at byte"},
    // A NUL byte ends nothing: after the take's value only white space may
    // follow, and the byte is named.
    {"NulAfterTheTake",
     "{\"fps\": 30, " + joints + ", \"frames\": [" + frame + "]}\n" + std::string(1, '\0') + "more",
     "invalid JSON at byte 122: parse error at line 2, column 1: syntax error while parsing value - "
     "unexpected NUL byte after the value; expected end of input"},
    {"NotAnObject", "[1, 2]", "a take must be a JSON object"},
    {"UnknownKey", R"({"fps": 30, "frame": [], )" + joints + "}", "unknown key \"frame\""},
    {"RepeatedTopKey", R"({"fps": 30, "fps": 60, )" + joints + ", \"frames\": [" + frame + "]}",
     "the key \"fps\" appears twice"},
    {"UnknownParent",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hip"}], "frames": [)" + frame +
         "]}",
     "joint \"Chest\" names the unknown parent \"Hip\""},
    {"DuplicateParent",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hips", "parent": "Hips"}], "frames": [)" +
         frame + "]}",
     "the key \"parent\" appears twice in joints[1]"},
    {"Cycle",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}],)"
     R"( "frames": [[0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6]]})",
     "joints A -> B -> A form a cycle"},
    {"NoRoot",
     R"({"fps": 30, "joints": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}], "frames": [[1, 2, 3, 4, 5, 6]]})",
     "no joint is the root"},
    {"TwoRoots",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Other"}], "frames": [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})",
     "joints \"Hips\" and \"Other\" both have no parent"},
    {"EmptyName", R"({"fps": 30, "joints": [{"name": ""}], "frames": [[0, 0, 0, 0, 0, 0]]})",
     "joint 0 has an empty name"},
    {"RepeatedName",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Hips", "parent": "Hips"}], "frames": [)" + frame +
         "]}",
     "joint 1 repeats the name \"Hips\" of joint 0"},
    {"BlankInName",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Left Arm", "parent": "Hips"}], "frames": [)" +
         frame + "]}",
     "the name \"Left Arm\", which contains white space"},
    {"TabInName",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Left\tArm", "parent": "Hips"}], "frames": [)" +
         frame + "]}",
     "which contains white space"},
    {"OffsetOfTwo",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hips", "offset": [0, 10]}], "frames": [)" +
         frame + "]}",
     "joints[1] (\"Chest\"): \"offset\" must be three numbers [x, y, z], not 2 values"},
    {"OffsetNotNumbers",
     R"({"fps": 30, "joints": [{"name": "Hips", "offset": [0, "1", 0]}], "frames": [[0, 0, 0, 0, 0, 0]]})",
     "\"offset\" value 1 must be a number, not a string"},
    {"UnknownChannelGroup",
     R"({"fps": 30, "joints": [{"name": "Hips", "channels": ["rotations"]}], "frames": [[0, 0, 0]]})",
     "unknown channel group \"rotations\""},
    {"FrameTooShort", "{\"fps\": 30, " + joints + ", \"frames\": [" + frame + ", [0, 90, 0, 0, 0, 0, 1, 2]]}",
     "frames[1] has 8 values; the joints' channels take 9 per frame"},
    {"FrameTooLong", "{\"fps\": 30, " + joints + ", \"frames\": [[0, 90, 0, 0, 0, 0, 1, 2, 3, 4]]}",
     "frames[0] has more than 9 values"},
    {"FramesBeforeJointsTooShort",
     "{\"fps\": 30, \"frames\": [" + frame + ", [0, 90, 0, 0, 0, 0, 1, 2]], " + joints + "}",
     "frames[1] has 8 values; the joints' channels take 9 per frame"},
    {"StringValue", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, 0, 0, 1, "2", 3]]})",
     "frames[0] value 7 is a string, not a number"},
    {"NullValue", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, null, 0, 1, 2, 3]]})",
     "frames[0] value 4 is null, not a number"},
    {"OverflowingValue", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, 1e999, 0, 1, 2, 3]]})",
     "number overflow parsing '1e999'"},
    {"NonFiniteLiteral", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, NaN, 0, 1, 2, 3]]})",
     "invalid JSON at byte"},
    {"FrameNotArray", "{\"fps\": 30, " + joints + R"(, "frames": [5]})",
     "frames[0] must be an array of numbers"},
    {"NoFrames", "{\"fps\": 30, " + joints + R"(, "frames": []})", "the take has no frames"},
    {"NoSamplesAtAll", "{\"fps\": 30, " + joints + "}",
     "the take has no frames (give \"frames\" or \"samples\")"},
    {"NoJoints", "{\"fps\": 30, \"frames\": [[]]}", "the take has no \"joints\""},
    {"NoFrameTime", "{" + joints + ", \"frames\": [" + frame + "]}", "the take has no \"frame_time\""},
    {"ZeroFps", "{\"fps\": 0, " + joints + ", \"frames\": [" + frame + "]}",
     "\"fps\" must be greater than 0"},
    {"FrameTimeAndFps", "{\"fps\": 30, \"frame_time\": 0.1, " + joints + ", \"frames\": [" + frame + "]}",
     "give either \"frame_time\" or \"fps\", not both"},
    {"OptionNotNumber",
     "{\"fps\": 30, \"options\": {\"precision\": \"7\"}, " + joints + ", \"frames\": [" + frame + "]}",
     "option \"precision\" must be a number, not a string"},
    {"SamplesUnequalLengths",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"position": [[0, 0], [0, 0], [0, 0]], "rotation": [[0, 0], [0], [0, 0]]},)"
         R"( "Chest": {"rotation": [[0, 0], [0, 0], [0, 0]]}}})",
     "samples.Hips.rotation[1] has 1 value, samples.Hips.position[0] has 2 values"},
    {"SamplesMissingGroup",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"rotation": [[0], [0], [0]]}, "Chest": {"rotation": [[0], [0], [0]]}}})",
     "joint \"Hips\" carries position channels, but samples.Hips.position is missing"},
    {"SamplesGroupNotCarried",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0]]},)"
         R"( "Chest": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0]]}}})",
     "samples.Chest.position is given, but joint \"Chest\" carries no position channels"},
    {"SamplesUnknownJoint",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0]]},)"
         R"( "Chest": {"rotation": [[0], [0], [0]]}, "Head": {"rotation": [[0], [0], [0]]}}})",
     "samples names \"Head\", which is not a joint"},
    {"SamplesTwoSeries", "{\"fps\": 30, " + joints + R"(, "samples": {"Chest": {"rotation": [[0], [0]]}}})",
     "samples.Chest.rotation has 2 series; it needs three (X, Y and Z)"},
    {"SamplesStringValue",
     "{\"fps\": 30, " + joints + R"(, "samples": {"Chest": {"rotation": [[0], ["x"], [0]]}}})",
     "samples.Chest.rotation[1] value 0 is a string, not a number"},
    // Names BVH readers would split or garble, shown escaped.
    {"ControlCharacterInName", named("Left\\u001b[31mArm"),
     "joint 1 has the name \"Left\\u001b[31mArm\", which contains a control character (U+001B)"},
    {"NulInName", named("Left\\u0000Arm"), "which contains a control character (U+0000)"},
    {"NoBreakSpaceInName", named("Left\\u00a0Arm"),
     "joint 1 has the name \"Left\\u00a0Arm\", which contains white space (U+00A0)"},
    {"LineSeparatorInName", named("Left\\u2028Arm"), "which contains white space (U+2028)"},
    {"IdeographicSpaceInName", named("Left\\u3000Arm"), "which contains white space (U+3000)"},
    {"LongNameShortenedInMessages", named(std::string(100000, 'x') + " y"),
     "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...xxxxxxxxxxxxxx y\" (100002 bytes), which contains "
     "white space"},
    // Nesting beyond what a take needs is refused where it starts.
    {"DeeplyNestedJoints",
     "{\"fps\": 30, \"joints\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
     "at byte 26: \"joints\" nests deeper than the 4 levels"},
    {"NestedChannels",
     "{\"fps\": 30, \"joints\": [{\"name\": \"Hips\", \"channels\": " + std::string(50000, '[') +
         std::string(50000, ']') + "}]}",
     "at byte 54: \"joints\" nests deeper than the 4 levels"},
    {"DeeplyNestedFrames", "{\"fps\": 30, " + joints + ", \"frames\": [[" + std::string(100000, '[') + "]]}",
     "frames[0] value 0 is an array, not a number"},
    // Numbers that would not survive the trip into the file.
    {"SampleBeyondSinglePrecision",
     "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, 0, 0, 1, 1e39, 3]]})",
     "frame 0 of joint \"Chest\" rotation series 1 is 1e+39, beyond the single-precision range"},
    {"SampleSeriesBeyondSinglePrecision",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"position": [[0], [0], [-4e38]], "rotation": [[0], [0], [0]]},)"
         R"( "Chest": {"rotation": [[0], [0], [0]]}}})",
     "frame 0 of joint \"Hips\" position series 2 is -4e+38, beyond the single-precision range"},
    {"FpsTooSmall", "{\"fps\": 1e-310, " + joints + ", \"frames\": [" + frame + "]}", "\"fps\" is too small"},

};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(bad_take const& take, std::ostream* out) { *out << take.label; }

// Needs no members of its own: the parameter carries the whole case, and the test body creates its
// own directory.
class RefusedTake : public ::testing::TestWithParam<bad_take> {};

// Two runs on the same input: the first with no output present, the second with an earlier export
// in its place. The first shows that nothing is created, the second that nothing is replaced.
TEST_P(RefusedTake, NamesTheFileAndProblemAndWritesNothing) {
    // A directory of its own lets the test compare the full listing, so a leftover under an
    // unforeseen name shows up as well.
    test_support::scratch_dir dir;
    std::string const take = dir.file("take.json");
    std::string const output = dir.file("out.bvh");
    // Written before the first run, so the listing afterwards is expected to hold this one name.
    test_support::write_file(take, GetParam().json);

    auto const fresh = run_take_export({"--take", take, "-o", output});
    // Any non-zero status passes here; the exact number is not part of what this test pins down.
    EXPECT_NE(fresh.status, 0);
    // The path followed by a colon must appear in the message, which ties the problem to the file
    // and not just to the run.
    EXPECT_NE(fresh.err.find(take + ": "), std::string::npos) << fresh.err;
    // A substring search, so a row may quote just the telling part of a long message. Labels such
    // as TabInName rely on this and leave out the joint number and the escaped name.
    EXPECT_NE(fresh.err.find(GetParam().problem), std::string::npos) << fresh.err;
    // The whole listing is compared, so both a partial out.bvh and a temporary file under another
    // name would fail here.
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"take.json"});

    // The content is not BVH on purpose: any rewrite, even an empty one, would differ from this
    // line.
    test_support::write_file(output, "an earlier export\n");
    auto const again = run_take_export({"--take", take, "-o", output});
    EXPECT_NE(again.status, 0);
    // Catches an output that was opened for writing, and so truncated, before the take was found
    // to be bad.
    EXPECT_EQ(test_support::read_file(output), "an earlier export\n");
    // The comparison depends on order as well as content: out.bvh comes before take.json. A third
    // entry would be a temporary file left next to the kept output.
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"out.bvh", "take.json"}));
}

// Turns the rows into separate tests named after their labels, for example
// BadTakes/RefusedTake.NamesTheFileAndProblemAndWritesNothing/Cycle, so that one row can be run by
// itself with a filter. A new row needs no other registration.
INSTANTIATE_TEST_SUITE_P(BadTakes, RefusedTake, ::testing::ValuesIn(bad_takes),
                         [](auto const& test) { return std::string(test.param.label); });

// Stands apart from the table because its rows are written to disk before the run, while here the
// input must be absent.
TEST(RefusedTakeFile, MissingFileIsNamed) {
    test_support::scratch_dir dir;
    auto const result = run_take_export({"--take", dir.file("absent.json"), "-o", dir.file("out.bvh")});
    EXPECT_NE(result.status, 0);
    // The last part is the system's own text for a missing file, so the reason for the failed open
    // has to reach the user along with the path.
    EXPECT_NE(result.err.find(dir.file("absent.json") +
                              ": cannot be opened for reading: No such file or directory"),
              std::string::npos)
        << result.err;
    // Neither file existed beforehand, so an empty directory shows that the output was not created
    // ahead of opening the input.
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

} // namespace
