// take_export as users run it: listing, plug-in failures, exporter
// failures, and what the files it writes hold (read back with the tests'
// BVH reader).
#include <cmath>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/bvh_reader.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_result;
using take_export_tests::run_take_export;
using test_support::read_file;
using test_support::write_file;

bool contains(std::string const& text, std::string const& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> const rotations{"Xrotation", "Yrotation", "Zrotation"};
std::vector<std::string> const positions_and_rotations{"Xposition", "Yposition", "Zposition",
                                                       "Xrotation", "Yrotation", "Zrotation"};

TEST(TakeExportList, PrintsEachExporterWithItsIdentity) {
    auto const result = run_take_export({"--list"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Followed by the plug-in's needs (plugin_string_abi_test).
    EXPECT_EQ(result.out.substr(0, result.out.find("plug-in ")), "export_bvh\n"
                                                                 "  name: bvh\n"
                                                                 "  description: Biovision BVH\n"
                                                                 "  framework API version: 100000\n"
                                                                 "  exporter API version: 100000\n");
}

struct plugin_failure {
    char const* label;
    std::string plugin;
    std::vector<std::string> extra;
    std::string message;
};

class UnusablePlugin : public ::testing::TestWithParam<plugin_failure> {};

TEST_P(UnusablePlugin, ReportsTheLoadersMessageAndWritesNothing) {
    test_support::scratch_dir dir;
    std::vector<std::string> arguments{"--plugin", GetParam().plugin, "--demo", "-o", dir.file("walk.bvh")};
    arguments.insert(arguments.end(), GetParam().extra.begin(), GetParam().extra.end());
    auto const result = run_take_export(arguments);
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(contains(result.err, GetParam().plugin)) << result.err;
    EXPECT_TRUE(contains(result.err, GetParam().message)) << result.err;
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

void PrintTo(plugin_failure const& failure, std::ostream* out) { *out << failure.label; }

INSTANTIATE_TEST_SUITE_P(
    Plugins, UnusablePlugin,
    ::testing::Values(
        plugin_failure{"MissingFile", "/nonexistent/export_bvh.so", {}, "cannot open shared object file"},
        plugin_failure{"NoEntryPoint", NO_ENTRY_POINT_PLUGIN, {}, "undefined symbol: export_plugin_base"},
        plugin_failure{"FilesNothing", FILES_NOTHING_PLUGIN, {}, "the plug-in filed no exporters"},
        plugin_failure{"NoSuchExporter",
                       EXPORT_BVH_PLUGIN_PATH,
                       {"--exporter", "export_bvx"},
                       "filed no exporter named export_bvx"}),
    [](auto const& test) { return std::string(test.param.label); });

TEST(TakeExportList, PluginWithoutExportersListsNone) {
    auto const result = run_take_export({"--list", "--plugin", FILES_NOTHING_PLUGIN});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(0, result.out.find("plug-in ")),
              std::string(FILES_NOTHING_PLUGIN) + ": no exporters filed\n");
}

// An exporter's false answer is a failure: reported, and the file that was
// there before stays as it was, with nothing left beside it, even when the
// exporter wrote part of a file before failing.
TEST(TakeExportFailure, ExporterFalseResultsLeaveTheOutputUntouched) {
    for (auto const& [exporter, message] :
         {std::pair<std::string, std::string>{"refuses_copy", "refused the take"},
          {"fails_write", "failed to write the file"}}) {
        test_support::scratch_dir dir;
        std::string const output = dir.file("walk.bvh");
        write_file(output, "an earlier export\n");
        auto const result = run_take_export(
            {"--plugin", FAILING_EXPORTERS_PLUGIN, "--exporter", exporter, "--demo", "-o", output});
        EXPECT_NE(result.status, 0) << exporter;
        EXPECT_TRUE(contains(result.err, output + ": the exporter " + exporter + " " + message))
            << result.err;
        EXPECT_EQ(read_file(output), "an earlier export\n") << exporter;
        EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"walk.bvh"}) << exporter;
    }
}

// The plug-in itself refuses a chain of joints deeper than it walks; the
// host says why.
TEST(TakeExportFailure, PluginRefusingATakeIsReported) {
    test_support::scratch_dir dir;
    std::string json = R"({"fps": 30, "joints": [{"name": "J0", "channels": []})";
    for (int i = 1; i <= 1100; ++i)
        json += R"(, {"name": "J)" + std::to_string(i) + R"(", "parent": "J)" + std::to_string(i - 1) +
                R"(", "channels": []})";
    json += R"(], "frames": [[]]})";
    write_file(dir.file("deep.json"), json);
    auto const result = run_take_export({"--take", dir.file("deep.json"), "-o", dir.file("deep.bvh")});
    EXPECT_EQ(result.status, 1);
    // The reason, with the numbers, naming the take rather than the output.
    EXPECT_EQ(result.err, "take_export: " + dir.file("deep.json") +
                              ": the take's deepest chain holds 1101 joints, more than the 1024 the exporter "
                              "export_bvh writes (copy_take_to_state refused it)\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"deep.json"});
}

TEST(TakeExportFailure, OutputDirectoryThatDoesNotExist) {
    test_support::scratch_dir dir;
    std::string const output = dir.file("missing/walk.bvh");
    auto const result = run_take_export({"--demo", "-o", output});
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(contains(result.err, output + ": cannot create a file in")) << result.err;
    EXPECT_TRUE(contains(result.err, "No such file or directory")) << result.err;
}

// Runs take_export on a JSON text and reads the BVH file it wrote.
class ExportedTake : public ::testing::Test {
protected:
    test_support::bvh_file export_json(std::string const& json, std::vector<std::string> extra = {}) {
        write_file(dir.file("take.json"), json);
        std::vector<std::string> arguments{"--take", dir.file("take.json"), "-o", dir.file("out.bvh")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        run_result const result = run_take_export(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        text = read_file(dir.file("out.bvh"));
        return test_support::read_bvh(text);
    }

    test_support::scratch_dir dir;
    std::string text;
};

// Values follow the joints as listed; the file lists joints depth first, so
// here Head's values must move before Leg's.
TEST_F(ExportedTake, FrameValuesReachTheirJointsWhateverTheListedOrder) {
    auto const file = export_json(R"({
        "frame_time": 0.25,
        "joints": [
            {"name": "Hips", "offset": [1, 2, 3]},
            {"name": "Chest", "parent": "Hips", "offset": [0, 10.5, 0]},
            {"name": "Leg", "parent": "Hips", "offset": [4, -40, 0]},
            {"name": "Head", "parent": "Chest", "offset": [0, 7.25, 0.125]}
        ],
        "frames": [
            [0.5, 90, -1, 10, 20, 30, 1, 2, 3, 7, 8, 9, 4, 5, 6],
            [0.75, 91, -2, 11, 21, 31, 1.5, 2.5, 3.5, 7.5, 8.5, 9.5, 4.5, 5.5, 6.5]
        ]})");
    ASSERT_EQ(file.joints.size(), 4u);
    std::vector<std::string> names;
    for (auto const& joint : file.joints)
        names.push_back(joint.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Hips", "Chest", "Head", "Leg"}));
    EXPECT_EQ(file.joints[1].parent, 0);
    EXPECT_EQ(file.joints[2].parent, 1);
    EXPECT_EQ(file.joints[3].parent, 0);
    // The root's position channels hold its whole translation.
    EXPECT_EQ(file.joints[0].offset, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(file.joints[2].offset, (std::vector<double>{0, 7.25, 0.125}));
    EXPECT_EQ(file.joints[3].offset, (std::vector<double>{4, -40, 0}));
    EXPECT_EQ(file.joints[0].channels, positions_and_rotations);
    EXPECT_EQ(file.joints[3].channels, rotations);
    EXPECT_EQ(file.frame_count, 2u);
    EXPECT_EQ(file.frame_time, 0.25);
    EXPECT_EQ(file.frames[0], (std::vector<double>{0.5, 90, -1, 10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(file.frames[1],
              (std::vector<double>{0.75, 91, -2, 11, 21, 31, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5}));
}

// The same take in three arrangements gives the same file: frames after
// the joints (streamed into the take), frames before them (buffered), and
// samples per channel.
TEST_F(ExportedTake, SampleLayoutsGiveTheSameFile) {
    std::string const joints = R"("joints": [
        {"name": "Root", "channels": ["rotation", "position"]},
        {"name": "Tip", "parent": "Root", "offset": [0, 5, 0], "channels": ["position"]}])";
    std::string const frames =
        R"("frames": [[1, 2, 3, 4, 5, 6, 7, 8, 9], [10, 20, 30, 40, 50, 60, 70, 80, 90]])";
    std::string const samples = R"("samples": {
        "Tip": {"position": [[7, 70], [8, 80], [9, 90]]},
        "Root": {"rotation": [[4, 40], [5, 50], [6, 60]], "position": [[1, 10], [2, 20], [3, 30]]}})";
    export_json("{\"fps\": 50, " + joints + ", " + frames + "}");
    std::string const streamed = text;
    // Tip keeps its positions, over an offset of 0 0 0 and zero rotations.
    EXPECT_TRUE(contains(streamed, "    OFFSET 0 0 0\n    CHANNELS 6 Xposition")) << streamed;
    EXPECT_TRUE(contains(streamed,
                         "MOTION\nFrames: 2\nFrame Time: 0.02\n1 2 3 4 5 6 7 8 9 0 0 0\n10 20 30 40 50 "
                         "60 70 80 90 0 0 0\n"))
        << streamed;
    export_json("{\"fps\": 50, " + frames + ", " + joints + "}");
    EXPECT_EQ(text, streamed);
    export_json("{" + samples + ", \"fps\": 50, " + joints + "}");
    EXPECT_EQ(text, streamed);
}

// As given, but that a joint without offset gets 0 0 0, and a joint with
// positions only an offset of 0 0 0 and zero rotations, for every reader.
TEST_F(ExportedTake, OddLayoutsAreWrittenAsGiven) {
    auto const file = export_json(R"({
        "frame_time": 0.5,
        "joints": [
            {"name": "Hips"},
            {"name": "Spine", "parent": "Hips", "channels": []},
            {"name": "Chest", "parent": "Spine", "offset": null},
            {"name": "Prop", "parent": "Hips", "offset": [1, 1, 1], "channels": ["position"]}
        ],
        "frames": [[0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6]]})");
    ASSERT_EQ(file.joints.size(), 4u);
    EXPECT_EQ(file.joints[0].offset, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(file.joints[0].channels, positions_and_rotations);
    EXPECT_TRUE(file.joints[1].channels.empty());
    EXPECT_TRUE(contains(text, "  JOINT Spine\n  {\n    OFFSET 0 0 0\n    CHANNELS 0\n")) << text;
    EXPECT_EQ(file.joints[2].offset, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(file.joints[2].channels, rotations);
    EXPECT_EQ(file.joints[3].offset, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(file.joints[3].channels, positions_and_rotations);
    EXPECT_EQ(file.frame_count, 1u);
    EXPECT_EQ(file.frames[0], (std::vector<double>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0}));
}

TEST_F(ExportedTake, PrecisionFromTheTakeAndFromTheCommandLine) {
    std::string const take = R"({"fps": 3, "options": {"precision": 3},
        "joints": [{"name": "Hips", "offset": [1.23456, 0, 0], "channels": ["rotation"]}],
        "frames": [[0.123456, 2, 3]]})";
    export_json(take);
    EXPECT_TRUE(contains(text, "OFFSET 1.23 0 0\n")) << text;
    EXPECT_TRUE(contains(text, "Frame Time: 0.333\n0.123 2 3\n")) << text;
    export_json(take, {"--precision", "5"});
    EXPECT_TRUE(contains(text, "OFFSET 1.2346 0 0\n")) << text;
    EXPECT_TRUE(contains(text, "Frame Time: 0.33333\n0.12346 2 3\n")) << text;
}

// One of a thing is "1 joint", "1 frame", "1 pose", in every line.
TEST_F(ExportedTake, OneOfAThingIsSingular) {
    write_file(dir.file("one.json"), R"({"frame_time": 0.5, "joints": [{"name": "Only", "channels": []}],
        "frames": [[]]})");
    auto const result = run_take_export({"--take", dir.file("one.json"), "-o", dir.file("one.bvh"),
                                         "--preview", dir.file("one.svg"), "--preview-poses", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "wrote " + dir.file("one.bvh") + ": 1 joint, 1 frame of 0.5 s\nwrote " +
                              dir.file("one.svg") + ": contact sheet of 1 pose\n");
    EXPECT_TRUE(contains(read_file(dir.file("one.svg")), "1 joint \xC2\xB7 1 frame at 2 fps"))
        << read_file(dir.file("one.svg"));
}

// The success line shows the frame time as the file holds it; a written
// value that drifts the take's length by a frame or more is warned of,
// with the precision that keeps it.
TEST_F(ExportedTake, FrameTimeAsWrittenAndItsDrift) {
    struct frame_time_case {
        std::vector<std::string> arguments;
        std::string written; // Frame Time: line
        std::string warning; // after "take_export: warning: OUT: "
    };
    for (auto const& [arguments, written, warning] : std::vector<frame_time_case>{
             {{"--fps", "120", "--precision", "3", "--frames", "120"}, "0.00833", ""},
             {{"--fps", "120", "--precision", "3", "--frames", "3000"},
              "0.00833",
              "Frame Time 0.00833 (120.048 fps) makes the 3000 frames play 0.01 s short of 25 s, 1.2 frames "
              "off; "
              "--precision 4 keeps the length within a frame"},
             {{"--fps", "30", "--frames", "2"}, "0.03333333", ""},
             // Nine frames 1 s short each: 3 s, less than a frame of 3.33 s.
             {{"--fps", "0.3", "--precision", "1", "--frames", "9"}, "3", ""},
             {{"--fps", "0.3", "--precision", "1", "--frames", "12"},
              "3",
              "Frame Time 3 (0.333333 fps) makes the 12 frames play 4 s short of 40 s, 1.2 frames off; "
              "--precision 2 "
              "keeps the length within a frame"}}) {
        std::vector<std::string> command{"--demo", "-o", dir.file("walk.bvh")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto const result = run_take_export(command);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(read_file(dir.file("walk.bvh")), "\nFrame Time: " + written + "\n"));
        std::string const success = " frames of " + written + " s\n";
        EXPECT_TRUE(contains(result.err, success)) << result.err;
        EXPECT_EQ(result.err.rfind("take_export: warning: ", 0) == 0, !warning.empty()) << result.err;
        if (!warning.empty()) {
            EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                      "take_export: warning: " + dir.file("walk.bvh") + ": " + warning + "\n");
        }
    }
}

TEST_F(ExportedTake, ExampleOfTheTakeFormatGuide) {
    auto const file = export_json(read_file(EXAMPLE_TAKE));
    EXPECT_EQ(file.joints.size(), 5u);
    EXPECT_EQ(file.frame_count, 4u);
    EXPECT_EQ(file.frames[1].size(), file.channel_count());
}

// An existing file is replaced only by a complete export, and keeps its
// permissions.
TEST(TakeExportOutput, ReplacesAnExistingFileKeepingItsMode) {
    test_support::scratch_dir dir;
    std::string const output = dir.file("walk.bvh");
    write_file(output, "an earlier export\n");
    ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
    auto const result = run_take_export({"--demo", "--frames", "3", "-o", output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(output).rfind("HIERARCHY\nROOT Hips\n", 0), 0u);
    struct stat status;
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"walk.bvh"});
}

TEST(TakeExportDemo, AWalkingHumanoidThatReadersAccept) {
    test_support::scratch_dir dir;
    auto const result =
        run_take_export({"--demo", "--frames", "90", "--fps", "60", "-o", dir.file("walk.bvh")});
    ASSERT_EQ(result.status, 0) << result.err;
    auto const file = test_support::read_bvh(read_file(dir.file("walk.bvh")));

    ASSERT_GE(file.joints.size(), 18u);
    EXPECT_EQ(file.joints[0].name, "Hips");
    EXPECT_EQ(file.joints[0].offset, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(file.joints[0].channels, positions_and_rotations);
    // Every chain ends in a joint without channels at the end of the last
    // bone (top of the head, fingertips, tips of the toes), so that readers
    // draw that bone with its length.
    std::vector<std::string> names, ends;
    std::vector<bool> has_child(file.joints.size(), false);
    for (std::size_t j = 1; j < file.joints.size(); ++j)
        has_child[static_cast<std::size_t>(file.joints[j].parent)] = true;
    for (std::size_t j = 1; j < file.joints.size(); ++j) {
        auto const& joint = file.joints[j];
        EXPECT_EQ(joint.offset.size(), 3u) << joint.name;
        names.push_back(joint.name);
        if (has_child[j]) {
            EXPECT_EQ(joint.channels, rotations) << joint.name;
            continue;
        }
        ends.push_back(joint.name);
        EXPECT_TRUE(joint.channels.empty()) << joint.name;
        ASSERT_EQ(joint.offset.size(), 3u);
        EXPECT_GT(std::hypot(joint.offset[0], joint.offset[1], joint.offset[2]), 5.0) << joint.name;
        EXPECT_EQ(file.joints[static_cast<std::size_t>(joint.parent)].name + "End", joint.name);
    }
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"HeadEnd", "LeftHandEnd", "LeftToeEnd", "RightHandEnd",
                                              "RightToeEnd"}));
    for (char const* expected : {"Spine", "Chest", "Neck", "Head", "LeftArm", "RightForeArm", "LeftUpLeg",
                                 "RightLeg", "LeftFoot", "RightToe"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_EQ(file.frame_count, 90u);
    EXPECT_EQ(file.frame_time, 0.01666667);

    // Smooth: no channel jumps between frames (no joint turns faster than
    // 600 degrees a second, about the fastest a foot or knee turns in a
    // walk: 10 degrees a frame at 60 fps); the root travels forward.
    ASSERT_EQ(file.frames.size(), 90u);
    for (std::size_t frame = 1; frame < file.frames.size(); ++frame) {
        ASSERT_EQ(file.frames[frame].size(), file.channel_count());
        for (std::size_t k = 0; k < file.channel_count(); ++k)
            EXPECT_LT(std::fabs(file.frames[frame][k] - file.frames[frame - 1][k]), 10.0)
                << "frame " << frame << " channel " << k;
        EXPECT_GT(file.frames[frame][2], file.frames[frame - 1][2]);
    }
    // The knees bend one way only.
    for (std::size_t j = 0; j < file.joints.size(); ++j) {
        if (file.joints[j].name != "LeftLeg" && file.joints[j].name != "RightLeg")
            continue;
        std::size_t column = 0;
        for (std::size_t before = 0; before < j; ++before)
            column += file.joints[before].channels.size();
        for (auto const& values : file.frames)
            EXPECT_GT(values[column], 0.0) << file.joints[j].name;
    }
}

// The demo saved as JSON and exported from that gives the very same file.
TEST(TakeExportDemo, SavedTakeReadsBackToTheSameFile) {
    test_support::scratch_dir dir;
    auto const direct = run_take_export(
        {"--demo", "--frames", "40", "-o", dir.file("direct.bvh"), "--save-take", dir.file("walk.json")});
    ASSERT_EQ(direct.status, 0) << direct.err;
    auto const again = run_take_export({"--take", dir.file("walk.json"), "-o", dir.file("again.bvh")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(dir.file("again.bvh")), read_file(dir.file("direct.bvh")));
}

// Negative zeros (given, or left by an underflow) keep their sign through
// --save-take, as the file shows it.
TEST(TakeExportSavedTake, NegativeZeroSurvivesTheRoundTrip) {
    test_support::scratch_dir dir;
    write_file(dir.file("take.json"), R"({"fps": 10,
        "joints": [{"name": "Root", "offset": [-0.0, -1e-330, 0], "channels": ["rotation"]}],
        "frames": [[-0.0, 1, -1e-400]]})");
    auto const direct = run_take_export({"--take", dir.file("take.json"), "-o", dir.file("direct.bvh"),
                                         "--save-take", dir.file("saved.json")});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_TRUE(contains(read_file(dir.file("direct.bvh")), "OFFSET -0 -0 0\n"))
        << read_file(dir.file("direct.bvh"));
    auto const again = run_take_export({"--take", dir.file("saved.json"), "-o", dir.file("again.bvh")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(dir.file("again.bvh")), read_file(dir.file("direct.bvh")));
}

} // namespace
