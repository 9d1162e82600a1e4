// take_export with BVH files as input: told apart from JSON by content,
// files the plug-in wrote come back byte for byte, the success line says
// what changed, and a malformed file leaves no output behind.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_result;
using take_export_tests::run_take_export;
using test_support::read_file;
using test_support::write_file;

struct source {
    char const* label;
    std::vector<std::string> arguments; // what makes the first file
};

TEST(BvhTakeExport, FilesThePluginWroteComeBackByteForByte) {
    std::vector<source> const sources{
        {"demo", {"--demo"}},
        {"demo_long", {"--demo", "--frames", "2000", "--fps", "120"}},
        {"wave", {"--take", EXAMPLE_TAKE}},
        {"sensor_orientations", {"--take", EXAMPLES_DIR "/sensor_orientations.json"}},
        {"channel_layouts", {"--take", INTEROP_FIXTURES "/channel_layouts.json"}},
        {"no_offset", {"--take", INTEROP_FIXTURES "/no_offset.json"}},
        {"one_frame", {"--take", INTEROP_FIXTURES "/one_frame.json"}},
        {"position_channels", {"--take", INTEROP_FIXTURES "/position_channels.json"}},
    };
    for (auto const& from : sources) {
        // Given on both runs: the JSON takes set precisions of their own.
        for (std::string precision : {"3", "7", "9", "12"}) {
            SCOPED_TRACE(std::string(from.label) + " at precision " + precision);
            test_support::scratch_dir dir;
            std::vector<std::string> const at{"--precision", precision};
            auto first = from.arguments;
            first.insert(first.end(), {"-o", dir.file("first.bvh")});
            first.insert(first.end(), at.begin(), at.end());
            ASSERT_EQ(run_take_export(first).status, 0);
            std::vector<std::string> again{"--take", dir.file("first.bvh"), "-o", dir.file("again.bvh")};
            again.insert(again.end(), at.begin(), at.end());
            run_result const result = run_take_export(again);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err.find(';'), std::string::npos) << "changes reported: " << result.err;
            EXPECT_EQ(read_file(dir.file("again.bvh")), read_file(dir.file("first.bvh")));
        }
    }
}

TEST(BvhTakeExport, TellsTheFormatsApartByContent) {
    test_support::scratch_dir dir;
    ASSERT_EQ(run_take_export({"--demo", "--frames", "3", "-o", dir.file("walk.json")}).status, 0);
    write_file(dir.file("wave.take"), read_file(EXAMPLE_TAKE));
    // Leading blank lines before HIERARCHY, and a BVH named .json.
    write_file(dir.file("padded.json"), "\n \n\t" + read_file(dir.file("walk.json")));
    for (char const* name : {"walk.json", "wave.take", "padded.json"}) {
        run_result const result = run_take_export({"--take", dir.file(name), "-o", dir.file("out.bvh")});
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    }
}

// A broken BVH file gets the BVH reader's message, with line and column,
// when it is named so or starts like HIERARCHY in any letter case; never
// the JSON reader's.
TEST(BvhTakeExport, ABrokenBvhFileIsToldAsBvh) {
    test_support::scratch_dir dir;
    struct broken {
        char const* name;
        std::string text;
        std::string message;
    };
    for (auto const& [name, text, message] : std::vector<broken>{
             {"wave.bvh", read_file(EXAMPLE_TAKE), "line 1, column 1: expected HIERARCHY, found \"{\""},
             {"shout.BVH", "\n  [1, 2]", "line 2, column 3: expected HIERARCHY, found \"[1,\""},
             {"lower.txt", "hierarchy\nROOT A\n",
              "line 1, column 1: expected HIERARCHY, found \"hierarchy\""},
             {"mixed.json", "HieRarchy", "line 1, column 1: expected HIERARCHY, found \"HieRarchy\""}}) {
        write_file(dir.file(name), text);
        run_result const result = run_take_export({"--take", dir.file(name), "-o", dir.file("out.bvh")});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, "take_export: " + dir.file(name) + ": " + message + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bvh")));
}

TEST(BvhTakeExport, SaysWhatChanged) {
    test_support::scratch_dir dir;
    write_file(dir.file("odd.bvh"),
               "HIERARCHY\r\nROOT Hips\r\n{\r\n\tOFFSET 0 90 0\r\n"
               "\tCHANNELS 6 Xrotation Yrotation Zrotation Xposition Yposition Zposition\r\n"
               "\tEnd Site\r\n\t{\r\n\t\tOFFSET 0 10 0\r\n\t}\r\n}\r\n"
               "MOTION\r\nFrames: 2\r\nFrame Time: 0.5\r\n1 2 3 4 5 6\r\n7 8 9 10 11 12\r\n");
    run_result const result = run_take_export({"--take", dir.file("odd.bvh"), "-o", dir.file("out.bvh")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(
        result.err,
        "wrote " + dir.file("out.bvh") +
            ": 2 joints, 2 frames of 0.5 s; 1 joint's channels reordered; 1 End Site with an offset "
            "written as a joint (Hips_End); offset of 1 joint set to 0 0 0 under its position channels\n");
    EXPECT_EQ(
        read_file(dir.file("out.bvh")),
        "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
        "  CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n"
        "  JOINT Hips_End\n  {\n    OFFSET 0 10 0\n    CHANNELS 0\n    End Site\n    {\n      OFFSET 0 0 0\n"
        "    }\n  }\n}\nMOTION\nFrames: 2\nFrame Time: 0.5\n4 5 6 1 2 3\n10 11 12 7 8 9\n");
}

// A file with every quirk readers take: read, with one warning line per
// kind naming the file, and --fps for its frame time of 0.
TEST(BvhTakeExport, QuirksAreReadWithAWarningEach) {
    test_support::scratch_dir dir;
    std::string const file = dir.file("quirks.bvh");
    write_file(file, "HIERARCHY\nROOT Hips\n{\n  CHANNELS 3 Xrotation Yrotation Zrotation\n"
                     "  JOINT Left Arm\n  {\n    OFFSET 1 0 0\n    CHANNELS 1 Xrotation\n"
                     "    End site\n    {\n      OFFSET 0 0 0\n    }\n  }\n}\n"
                     "MOTION\nFrames: 1\nFrame Time: 0\n1 2 3 4\n5 6 7 8\n");
    run_result const refused = run_take_export({"--take", file, "-o", dir.file("out.bvh")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "take_export: " + file +
                  ": line 17, column 13: Frame Time is 0: give the frames per second with --fps\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"quirks.bvh"});

    run_result const result = run_take_export({"--take", file, "-o", dir.file("out.bvh"), "--fps", "25"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string const warning = "take_export: warning: " + file + ": ";
    EXPECT_EQ(result.err,
              warning +
                  "line 19: 1 complete frame line beyond the 1 that Frames: says (line 16), kept: the "
                  "take has 2 frames\n" +
                  warning + "line 9: 1 End Site in other letter case (\"End site\"), read as End Site\n" +
                  warning +
                  "line 5: 1 joint name with spaces, joined with \"_\" (\"Left Arm\" is "
                  "\"Left_Arm\")\n" +
                  warning + "line 2: 1 joint without OFFSET (\"Hips\"), read as 0 0 0\n" + warning +
                  "line 17, column 13: Frame Time is 0; read at 0.04 s per frame, as --fps says\n" +
                  "wrote " + dir.file("out.bvh") +
                  ": 2 joints, 2 frames of 0.04 s; 1 joint's missing channels added as zeros\n");
    EXPECT_EQ(result.out, "");
    std::string const written = read_file(dir.file("out.bvh"));
    EXPECT_NE(written.find("ROOT Hips\n{\n  OFFSET 0 0 0\n"), std::string::npos) << written;
    EXPECT_NE(written.find("JOINT Left_Arm\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Frames: 2\nFrame Time: 0.04\n1 2 3 4 0 0\n5 6 7 8 0 0\n"), std::string::npos)
        << written;

    // The export reads again without a word.
    run_result const again =
        run_take_export({"--take", dir.file("out.bvh"), "-o", dir.file("again.bvh"), "-q"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(read_file(dir.file("again.bvh")), written);
}

TEST(BvhTakeExport, AMalformedFileNamesFileAndLineAndWritesNothing) {
    test_support::scratch_dir dir;
    // Line numbers count the blank lines before HIERARCHY too.
    write_file(dir.file("bad.bvh"),
               "\r\n\r\nHIERARCHY\nROOT A\n{\n  OFFSET 0 0 0\n  CHANNELS 1 Xrotation\n}\n"
               "MOTION\nFrames: 1\nFrame Time: 0.5\n1 x\n");
    write_file(dir.file("out.bvh"), "before");
    run_result const result = run_take_export({"--take", dir.file("bad.bvh"), "-o", dir.file("out.bvh")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "take_export: " + dir.file("bad.bvh") +
                              ": line 12, column 3: frame 0 has more than the 1 value the channels take\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir.file("out.bvh")), "before");
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"bad.bvh", "out.bvh"}));
}

} // namespace
