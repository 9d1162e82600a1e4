// Takes that take_export must refuse: a message naming the file and the
// problem, a non-zero exit status, and no output file (an existing one left
// as it was, no temporary file left beside it).
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_take_export;

// Runs the exporter on a table of faulty takes and checks how it turns each one down. A row pairs
// the JSON text with a piece of the expected message, and the parameterized test below turns each
// row into a test of its own. That test writes the JSON to a scratch directory and runs the
// exporter twice, first with no output file present and then over an existing one, comparing the
// directory's contents after each run. A separate test at the end covers a take that isn't on disk
// at all.
struct bad_take {
    // Ends up as the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    char const* label;
    std::string json;
    // Searched for as a substring of the error output, so a row can stop where the wording depends
    // on the JSON parser: truncated_json gives just "invalid JSON at byte", with no position.
    std::string problem; // a part of the message
};

// Two joints, Hips (6 channels) and Chest (3), as the start of most cases.
std::string const joints = R"("joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hips"}])";
// Nine values to match the nine channels of `joints`: six for Hips, then three for Chest. Adding a
// channel to `joints` means adding a value here, or rows that splice both in would fail on the
// frame length instead of their own fault.
std::string const frame = "[0, 90, 0, 0, 0, 0, 1, 2, 3]";

// Rows splice in `joints` and `frame`, so both must be defined above the table to be initialized
// before it. Positions in messages follow two conventions: bytes, lines and columns count from 1,
// indices from 0. In invalid_json the first line takes 12 bytes with its newline and the stray
// brace is the 13th character of the second, hence byte 25. In frame_too_short the second frame is
// the short one, hence frames[1]. Some rows lack something else as well: samples_two_series has no
// samples for Hips, yet the message must still mention the series count.
std::vector<bad_take> const bad_takes{
    {"invalid_json", "{\"fps\": 30,\n \"joints\": [}", "invalid JSON at byte 25: parse error at line 2, column 13"},
    {"truncated_json", "{\"fps\": 30, " + joints, "invalid JSON at byte"},
    {"not_an_object", "[1, 2]", "a take must be a JSON object"},
    {"unknown_key", R"({"fps": 30, "frame": [], )" + joints + "}", "unknown key \"frame\""},
    {"repeated_top_key", R"({"fps": 30, "fps": 60, )" + joints + ", \"frames\": [" + frame + "]}",
     "the key \"fps\" appears twice"},
    {"unknown_parent",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hip"}], "frames": [)" + frame + "]}",
     "joint \"Chest\" names the unknown parent \"Hip\""},
    {"duplicate_parent",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hips", "parent": "Hips"}], "frames": [)" +
         frame + "]}",
     "the key \"parent\" appears twice in joints[1]"},
    {"cycle",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}],)"
     R"( "frames": [[0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6]]})",
     "joints A -> B -> A form a cycle"},
    {"no_root",
     R"({"fps": 30, "joints": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}], "frames": [[1, 2, 3, 4, 5, 6]]})",
     "no joint is the root"},
    {"two_roots",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Other"}], "frames": [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})",
     "joints \"Hips\" and \"Other\" both have no parent"},
    {"empty_name", R"({"fps": 30, "joints": [{"name": ""}], "frames": [[0, 0, 0, 0, 0, 0]]})",
     "joint 0 has an empty name"},
    {"repeated_name",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Hips", "parent": "Hips"}], "frames": [)" + frame + "]}",
     "joint 1 repeats the name \"Hips\" of joint 0"},
    {"blank_in_name",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Left Arm", "parent": "Hips"}], "frames": [)" + frame + "]}",
     "the name \"Left Arm\", which contains white space"},
    {"tab_in_name",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Left\tArm", "parent": "Hips"}], "frames": [)" + frame + "]}",
     "which contains white space"},
    {"offset_of_two",
     R"({"fps": 30, "joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hips", "offset": [0, 10]}], "frames": [)" +
         frame + "]}",
     "joints[1] (\"Chest\"): \"offset\" must be three numbers [x, y, z], not 2 values"},
    {"offset_not_numbers",
     R"({"fps": 30, "joints": [{"name": "Hips", "offset": [0, "1", 0]}], "frames": [[0, 0, 0, 0, 0, 0]]})",
     "\"offset\" value 1 must be a number, not a string"},
    {"unknown_channel_group",
     R"({"fps": 30, "joints": [{"name": "Hips", "channels": ["rotations"]}], "frames": [[0, 0, 0]]})",
     "unknown channel group \"rotations\""},
    {"frame_too_short", "{\"fps\": 30, " + joints + ", \"frames\": [" + frame + ", [0, 90, 0, 0, 0, 0, 1, 2]]}",
     "frames[1] has 8 values; the joints' channels take 9 per frame"},
    {"frame_too_long", "{\"fps\": 30, " + joints + ", \"frames\": [[0, 90, 0, 0, 0, 0, 1, 2, 3, 4]]}",
     "frames[0] has more than 9 values"},
    {"frames_before_joints_too_short",
     "{\"fps\": 30, \"frames\": [" + frame + ", [0, 90, 0, 0, 0, 0, 1, 2]], " + joints + "}",
     "frames[1] has 8 values; the joints' channels take 9 per frame"},
    {"string_value", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, 0, 0, 1, "2", 3]]})",
     "frames[0] value 7 is a string, not a number"},
    {"null_value", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, null, 0, 1, 2, 3]]})",
     "frames[0] value 4 is null, not a number"},
    {"overflowing_value", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, 1e999, 0, 1, 2, 3]]})",
     "number overflow parsing '1e999'"},
    {"non_finite_literal", "{\"fps\": 30, " + joints + R"(, "frames": [[0, 90, 0, 0, NaN, 0, 1, 2, 3]]})",
     "invalid JSON at byte"},
    {"frame_not_array", "{\"fps\": 30, " + joints + R"(, "frames": [5]})", "frames[0] must be an array of numbers"},
    {"no_frames", "{\"fps\": 30, " + joints + R"(, "frames": []})", "the take has no frames"},
    {"no_samples_at_all", "{\"fps\": 30, " + joints + "}", "the take has no frames (give \"frames\" or \"samples\")"},
    {"no_joints", "{\"fps\": 30, \"frames\": [[]]}", "the take has no \"joints\""},
    {"no_frame_time", "{" + joints + ", \"frames\": [" + frame + "]}", "the take has no \"frame_time\""},
    {"zero_fps", "{\"fps\": 0, " + joints + ", \"frames\": [" + frame + "]}", "\"fps\" must be greater than 0"},
    {"frame_time_and_fps", "{\"fps\": 30, \"frame_time\": 0.1, " + joints + ", \"frames\": [" + frame + "]}",
     "give either \"frame_time\" or \"fps\", not both"},
    {"option_not_number", "{\"fps\": 30, \"options\": {\"precision\": \"7\"}, " + joints + ", \"frames\": [" + frame + "]}",
     "option \"precision\" must be a number, not a string"},
    {"samples_unequal_lengths",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"position": [[0, 0], [0, 0], [0, 0]], "rotation": [[0, 0], [0], [0, 0]]},)"
         R"( "Chest": {"rotation": [[0, 0], [0, 0], [0, 0]]}}})",
     "samples.Hips.rotation[1] has 1 value, samples.Hips.position[0] has 2 values"},
    {"samples_missing_group",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"rotation": [[0], [0], [0]]}, "Chest": {"rotation": [[0], [0], [0]]}}})",
     "joint \"Hips\" carries position channels, but samples.Hips.position is missing"},
    {"samples_group_not_carried",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0]]},)"
         R"( "Chest": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0]]}}})",
     "samples.Chest.position is given, but joint \"Chest\" carries no position channels"},
    {"samples_unknown_joint",
     "{\"fps\": 30, " + joints +
         R"(, "samples": {"Hips": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0]]},)"
         R"( "Chest": {"rotation": [[0], [0], [0]]}, "Head": {"rotation": [[0], [0], [0]]}}})",
     "samples names \"Head\", which is not a joint"},
    {"samples_two_series", "{\"fps\": 30, " + joints + R"(, "samples": {"Chest": {"rotation": [[0], [0]]}}})",
     "samples.Chest.rotation has 2 series; it needs three (X, Y and Z)"},
    {"samples_string_value", "{\"fps\": 30, " + joints + R"(, "samples": {"Chest": {"rotation": [[0], ["x"], [0]]}}})",
     "samples.Chest.rotation[1] value 0 is a string, not a number"},
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay beside
// bad_take. Without it a failing test would print the struct's raw bytes rather than its label.
void PrintTo(bad_take const& take, std::ostream* out) { *out << take.label; }

class refused_take : public ::testing::TestWithParam<bad_take> {};

// The order matters: the first run needs the output path to be free, so the earlier export is
// written only after that run's directory check.
TEST_P(refused_take, names_the_file_and_problem_and_writes_nothing) {
    test_support::scratch_dir dir;
    std::string const take = dir.file("take.json");
    std::string const output = dir.file("out.bvh");
    test_support::write_file(take, GetParam().json);

    auto const fresh = run_take_export({"--take", take, "-o", output});
    EXPECT_NE(fresh.status, 0);
    // The whole path as given on the command line must appear, followed by a colon and a space.
    // The error text is streamed so that a mismatch shows what was printed instead.
    EXPECT_NE(fresh.err.find(take + ": "), std::string::npos) << fresh.err;
    EXPECT_NE(fresh.err.find(GetParam().problem), std::string::npos) << fresh.err;
    // Compares the full listing rather than just looking for out.bvh, so a leftover under whatever
    // name fails too.
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"take.json"});

    // Text that no export would produce, so the later read shows whether the file was truncated or
    // overwritten.
    test_support::write_file(output, "an earlier export\n");
    auto const again = run_take_export({"--take", take, "-o", output});
    EXPECT_NE(again.status, 0);
    EXPECT_EQ(test_support::read_file(output), "an earlier export\n");
    // Vector equality depends on order, so the names are listed alphabetically. The outer
    // parentheses keep the preprocessor from splitting the macro's arguments at the comma inside
    // the braces; the one-name list above needs none.
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"out.bvh", "take.json"}));
}

// The lambda replaces GoogleTest's default numbering with the label, so the cycle row runs as
// bad_takes/refused_take.names_the_file_and_problem_and_writes_nothing/cycle and can be picked out
// with a filter.
INSTANTIATE_TEST_SUITE_P(bad_takes, refused_take, ::testing::ValuesIn(bad_takes),
                         [](auto const& test) { return std::string(test.param.label); });

// Kept out of the table because a row always has its JSON written to disk first, whereas here the
// path must not exist.
TEST(refused_take_file, missing_file_is_named) {
    test_support::scratch_dir dir;
    auto const result = run_take_export({"--take", dir.file("absent.json"), "-o", dir.file("out.bvh")});
    EXPECT_NE(result.status, 0);
    // The last part is the system's own text for a missing file, so this expectation depends on
    // the platform's wording.
    EXPECT_NE(result.err.find(dir.file("absent.json") + ": cannot be opened for reading: No such file or directory"),
              std::string::npos)
        << result.err;
    // Nothing was put in the directory beforehand, so a single entry of whatever name would have
    // come from the exporter.
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

} // namespace
