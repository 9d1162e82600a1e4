// take_export --take with a scene file: told by content whatever its
// name, in batch mode (one file per animation with --animation all) and
// with --preview; options that only scene files take; hostile files
// refused in one line each, never a crash.
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::run_result;
using take_export_tests::run_take_export;
using test_support::read_file;
using test_support::write_file;

// The macro has to be a string literal, as it is joined to the next one at compile time. The
// closing slash lets the tests append a bare file name.
std::string const scenes = INTEROP_FIXTURES "/scene/";

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// Reads the count after the first "Frames: ", which is 8 characters long: "Frames: 25" gives 25,
// as std::stoul stops at the first character that is no digit. Without that line the result is 0,
// so a text that is not BVH fails the comparison of counts instead of throwing.
std::size_t frames_in(std::string const& bvh) {
    std::size_t const at = bvh.find("Frames: ");
    return at == std::string::npos ? 0 : std::stoul(bvh.substr(at + 8));
}

TEST(SceneInput, ConvertsEachFormatAndSaysWhatItTook) {
    struct file_case {
        char const* file;
        char const* says;
    };
    // The first four name the animation, the way it was sampled and the unit of length, which is
    // cm for the FBX file and m for the others. The last has unevenly spaced keys, and as no --fps
    // is given it shows the default rate of 30.
    file_case const cases[] = {
        {"two_animations.gltf", "glTF, animation \"Walk\" sampled at its key times, lengths in m"},
        {"walk.glb", "glTF binary, animation \"walk\" sampled at its key times, lengths in m"},
        {"walk.fbx", "FBX, animation \"walk|walk\" sampled at its key times, lengths in cm"},
        {"walk.dae", "Collada, animation \"walk_walk\" sampled at its key times, lengths in m"},
        {"step_cubic_uneven.gltf", "sampled at 30 frames a second"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        test_support::scratch_dir dir;
        // Named as nothing in particular: the content tells.
        write_file(dir.file("clip.take"), read_file(scenes + c.file));
        // Run without -q, since the line that says what was taken goes to standard error even when
        // all went well.
        run_result const run = run_take_export({"--take", dir.file("clip.take"), "-o", dir.file("out.bvh")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.err, c.says)) << run.err;
        EXPECT_TRUE(has(read_file(dir.file("out.bvh")), "HIERARCHY\nROOT "));
    }
}

TEST(SceneInput, WarnsOfTheAnimationsLeftOutAndPicksOneOnRequest) {
    test_support::scratch_dir dir;
    // Without --animation the first one is exported and the run still succeeds; leaving out the
    // other is worth a warning, not a failure.
    run_result const first =
        run_take_export({"--take", scenes + "two_animations.gltf", "-o", dir.file("a.bvh")});
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(has(first.err, "take_export: warning: " + scenes +
                                   "two_animations.gltf: holds 2 animations; exported the first, \"Walk\", "
                                   "not \"Wave\" (--animation picks another)"))
        << first.err;
    // The two animations differ in length, 25 frames for Walk and 11 for Wave, so the count alone
    // proves which one was written.
    EXPECT_EQ(frames_in(read_file(dir.file("a.bvh"))), 25u);
    run_result const wave = run_take_export(
        {"--take", scenes + "two_animations.gltf", "--animation", "Wave", "-o", dir.file("b.bvh"), "-q"});
    EXPECT_EQ(wave.status, 0) << wave.err;
    // Nothing at all may be printed here: -q silences the notice, and an animation picked by name
    // leaves no reason for the warning.
    EXPECT_EQ(wave.err, "");
    EXPECT_EQ(frames_in(read_file(dir.file("b.bvh"))), 11u);
    run_result const missing = run_take_export(
        {"--take", scenes + "two_animations.gltf", "--animation", "Run", "-o", dir.file("c.bvh")});
    EXPECT_EQ(missing.status, 1);
    // The whole message is compared, so it has to list the names in file order and give the range
    // of indices, 0 to 1 for two animations.
    EXPECT_EQ(missing.err,
              "take_export: " + scenes +
                  "two_animations.gltf: has no animation \"Run\"; it has \"Walk\", \"Wave\" (or give "
                  "an index from 0 to 1)\n");
}

TEST(SceneInput, FpsAndScaleChangeWhatIsWritten) {
    test_support::scratch_dir dir;
    // ASSERT rather than EXPECT, because the next check reads the file this run writes.
    ASSERT_EQ(
        run_take_export({"--take", scenes + "step_cubic_uneven.gltf", "--fps", "60", "-o", dir.file("a.bvh")})
            .status,
        0);
    // Both ends of the motion are frames: 61 frames at 60 a second are 60 steps, that is one
    // second.
    EXPECT_EQ(frames_in(read_file(dir.file("a.bvh"))), 61u);
    ASSERT_EQ(run_take_export({"--take", scenes + "zxy_order.glb", "-o", dir.file("m.bvh")}).status, 0);
    ASSERT_EQ(
        run_take_export({"--take", scenes + "zxy_order.glb", "--scale", "100", "-o", dir.file("cm.bvh")})
            .status,
        0);
    // Head's offset: 0.2 m above the hips.
    EXPECT_TRUE(has(read_file(dir.file("m.bvh")), " 0.2 ")) << read_file(dir.file("m.bvh"));
    // 0.2 times 100 is 20. The spaces on both sides keep the search from matching a part of
    // another number, such as 120 or 20.5.
    EXPECT_TRUE(has(read_file(dir.file("cm.bvh")), " 20 ")) << read_file(dir.file("cm.bvh"));
}

TEST(SceneInput, OptionsOfSceneFilesNeedATake) {
    // Two cases give scene options with --demo, where there is no take to apply them to. The other
    // two have a scene file but ask for what cannot be done: all animations into the single file
    // of -o, and a scale of 0.
    for (auto const& arguments : std::vector<std::vector<std::string>>{
             {"--demo", "--animation", "Walk", "-o", "x.bvh"},
             {"--demo", "--scale", "2", "-o", "x.bvh"},
             {"--take", scenes + "two_animations.gltf", "--animation", "all", "-o", "x.bvh"},
             {"--take", scenes + "two_animations.gltf", "--scale", "0", "-o", "x.bvh"},
         }) {
        SCOPED_TRACE(arguments[1] + " " + arguments[2]);
        run_result const run = run_take_export(arguments);
        EXPECT_NE(run.status, 0);
        // Status 1 is what the other tests expect when a take is refused. Wrong arguments must end
        // with another status, so that a caller can tell the two apart.
        EXPECT_NE(run.status, 1);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(run.err.rfind("take_export: ", 0), 0u) << run.err;
    }
}

TEST(SceneInput, SceneOptionsOnOtherTakesAreRefused) {
    for (auto const& option : std::vector<std::vector<std::string>>{{"--scale", "2"}, {"--animation", "0"}}) {
        SCOPED_TRACE(option[0]);
        test_support::scratch_dir dir;
        // EXAMPLE_TAKE is a JSON take, which has neither animations to pick from nor a unit to
        // scale. The option under test is appended after the output.
        std::vector<std::string> arguments{"--take", EXAMPLE_TAKE, "-o", dir.file("out.bvh")};
        arguments.insert(arguments.end(), option.begin(), option.end());
        run_result const run = run_take_export(arguments);
        EXPECT_EQ(run.status, 1);
        // The std::string comes first because two string literals with a macro between them and a
        // + would not compile.
        EXPECT_EQ(run.err,
                  std::string("take_export: ") + EXAMPLE_TAKE +
                      ": --animation and --scale apply to scene files (glTF, FBX, Collada); this is a JSON "
                      "take\n");
    }
    // --fps serves sensor and scene files and BVH files without a frame
    // time: the message names them.
    test_support::scratch_dir dir;
    // --fps gets a message of its own, since it serves more kinds of file than --scale and
    // --animation do.
    run_result const fps =
        run_take_export({"--take", EXAMPLE_TAKE, "--fps", "60", "-o", dir.file("out.bvh")});
    EXPECT_EQ(fps.status, 1);
    EXPECT_TRUE(has(fps.err, "is not a sensor file")) << fps.err;
    EXPECT_TRUE(has(fps.err, "--fps applies to sensor files, scene files and BVH files without a frame time"))
        << fps.err;
    // Sensor options on a scene file are refused, not ignored.
    run_result const skeleton = run_take_export(
        {"--take", scenes + "walk.glb", "--skeleton", EXAMPLE_TAKE, "-o", dir.file("out.bvh")});
    EXPECT_EQ(skeleton.status, 1);
    EXPECT_TRUE(has(skeleton.err, "walk.glb: is not a sensor file")) << skeleton.err;
}

TEST(SceneInput, EveryAnimationIntoADirectory) {
    test_support::scratch_dir dir;
    // One --take with three files. The JSON take goes along with --animation all, although
    // --animation with an index is refused for it: "all" asks for whatever each file holds.
    run_result const run =
        run_take_export({"--take", scenes + "two_animations.gltf", scenes + "walk.glb", EXAMPLE_TAKE,
                         "--animation", "all", "--output-dir", dir.path().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Two animations from the first file, one from walk.glb and the JSON take itself make 4.
    EXPECT_TRUE(has(run.err, "wrote 4 files of 4")) << run.err;
    // An animation's file is named after its source without the extension, then after the
    // animation. The JSON take's output, wave.bvh, has no such middle part.
    EXPECT_EQ(frames_in(read_file(dir.file("two_animations.Walk.bvh"))), 25u);
    EXPECT_EQ(frames_in(read_file(dir.file("two_animations.Wave.bvh"))), 11u);
    EXPECT_GT(frames_in(read_file(dir.file("walk.walk.bvh"))), 0u);
    EXPECT_GT(frames_in(read_file(dir.file("wave.bvh"))), 0u);
}

TEST(SceneInput, EveryAnimationGetsAFileOfItsOwnWhenNamesClash) {
    // Each animation of the fixture has its own key count: 2, 3, ... 8.
    // c.walk.json is written to c.walk.bvh, which the first "walk" would
    // be written to as well.
    test_support::scratch_dir dir;
    // Only the input directory is created here; the run has to make the output directory itself.
    std::string const in = dir.file("in"), out = dir.file("out");
    std::filesystem::create_directories(in);
    write_file(in + "/c.gltf", read_file(scenes + "name_clashes.gltf"));
    write_file(in + "/c.walk.json", read_file(EXAMPLE_TAKE));
    // The glTF file comes first on the command line, yet the JSON take that follows must keep
    // c.walk.bvh. Names therefore cannot simply be handed out in the order of the files.
    run_result const run = run_take_export(
        {"--take", in + "/c.gltf", in + "/c.walk.json", "--animation", "all", "--output-dir", out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "wrote 8 files of 8")) << run.err;
    struct expected_file {
        char const* name;
        std::size_t frames;
    };
    // The frame counts tell which animation landed in which file: the one at index i has i + 2
    // keys, so 3 frames in c.walk_2.bvh mean index 1. Numbering starts at 2 for the first "walk"
    // already, as the plain name belongs to the JSON take. "a/b" becomes a_b, which then clashes
    // with the animation really named a_b.
    expected_file const files[] = {
        {"c.1.bvh", 2},     {"c.walk_2.bvh", 3},      {"c.walk_3.bvh", 4},       {"c.a_b.bvh", 5},
        {"c.a_b_2.bvh", 6}, {"c.animation_5.bvh", 7}, {"c.animation_5_2.bvh", 8}};
    for (auto const& file : files) {
        SCOPED_TRACE(file.name);
        std::string const path = out + "/" + file.name;
        // A missing file is reported with the run's own messages and skipped before it would be
        // read, so that the remaining names are still checked.
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "not written; " << run.err;
            continue;
        }
        EXPECT_EQ(frames_in(read_file(path)), file.frames);
    }
    // The JSON take keeps the name it was given.
    EXPECT_TRUE(has(read_file(out + "/c.walk.bvh"), "JOINT RightArm")) << read_file(out + "/c.walk.bvh");
    // Counts what lies in the directory; a default-constructed iterator is the end. Seven
    // animations and one JSON take make 8, so no further file may have been left there.
    std::size_t const entries = static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()));
    EXPECT_EQ(entries, 8u);
    // Each renamed one is named in a warning, with where it went.
    for (auto const& [animation, file] :
         std::vector<std::pair<std::string, std::string>>{{"\"walk\" (1)", "c.walk_2.bvh"},
                                                          {"\"walk\" (2)", "c.walk_3.bvh"},
                                                          {"\"a_b\" (4)", "c.a_b_2.bvh"},
                                                          {"\"animation_5\" (6)", "c.animation_5_2.bvh"}})
        EXPECT_TRUE(has(run.err, "c.gltf: animation " + animation + " is written to " + out + "/" + file))
            << run.err;
    // Replacing the slash alone is no clash and brings no warning; only a name that had to be
    // numbered does.
    EXPECT_FALSE(has(run.err, "animation \"a/b\"")) << run.err;
}

TEST(SceneInput, ReadsFromStandardInputAndPipesAsByName) {
    for (char const* file : {"walk.glb", "walk.fbx", "walk.dae", "two_animations.gltf"}) {
        SCOPED_TRACE(file);
        test_support::scratch_dir dir;
        std::string const source = scenes + file, bytes = read_file(source);
        // The file read by name is the reference: each of the three other ways in must give the
        // same BVH, byte for byte. ASSERT, because without it there is nothing to compare with.
        run_result const named = run_take_export({"--take", source, "-o", dir.file("named.bvh"), "-q"});
        ASSERT_EQ(named.status, 0) << named.err;
        take_export_tests::run_options piped;
        piped.piped_input = bytes;
        // Run without -q, unlike the others, so that the notice and the warning can be looked at.
        run_result const standard = run_take_export({"--take", "-", "-o", dir.file("standard.bvh")}, piped);
        EXPECT_EQ(standard.status, 0) << standard.err;
        EXPECT_TRUE(has(standard.err, "animation ")) << standard.err;
        // A warning names standard input as such.
        if (has(named.err, "warning")) {
            // Reached only for the file with two animations. The warning has no path to show and
            // must say "standard input" in its place.
            EXPECT_TRUE(has(standard.err, "take_export: warning: standard input: holds 2 animations"))
                << standard.err;
        }
        EXPECT_EQ(read_file(dir.file("standard.bvh")), read_file(dir.file("named.bvh")));
        // A named pipe, and a device file standing for it.
        std::string const fifo = dir.file("clip");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO for writing waits until somebody opens it for reading, so the writer
        // needs a thread beside the run. It holds fifo and bytes by reference, and the join comes
        // before either goes out of scope.
        std::thread writer([&] { write_file(fifo, bytes); });
        run_result const through_fifo = run_take_export({"--take", fifo, "-o", dir.file("fifo.bvh"), "-q"});
        writer.join();
        EXPECT_EQ(through_fifo.status, 0) << through_fifo.err;
        EXPECT_EQ(read_file(dir.file("fifo.bvh")), read_file(dir.file("named.bvh")));
        // /dev/fd/0 is the process's own standard input under a file name, hence the piped input
        // is given once more. The path looks like a file's, but its content can be read only once,
        // as with the FIFO.
        run_result const through_fd =
            run_take_export({"--take", "/dev/fd/0", "-o", dir.file("fd.bvh"), "-q"}, piped);
        EXPECT_EQ(through_fd.status, 0) << through_fd.err;
        EXPECT_EQ(read_file(dir.file("fd.bvh")), read_file(dir.file("named.bvh")));
    }
}

TEST(SceneInput, AGltfFileFromAPipeCannotNameFilesBesideIt) {
    test_support::scratch_dir dir;
    take_export_tests::run_options piped;
    // The buffer refers to take.bin by a relative name. Content from a pipe has no directory such
    // a name could be resolved against, and the working directory must not stand in for it.
    piped.piped_input = R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "take.bin", "byteLength": 4}]})";
    run_result const run = run_take_export({"--take", "-", "-o", dir.file("out.bvh")}, piped);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "take_export: standard input: is not a glTF file tinygltf can read: File read error : "
                       "take.bin : the files a glTF file names beside it are not read when it comes from "
                       "standard input or a pipe\n");
    // A refused take leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bvh")));
}

TEST(SceneInput, PreviewsASceneFile) {
    test_support::scratch_dir dir;
    // --preview is enough of an output by itself; no -o is given.
    run_result const run =
        run_take_export({"--take", scenes + "walk.fbx", "--preview", dir.file("walk.svg")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(read_file(dir.file("walk.svg")), "<svg"));
}

TEST(SceneInput, RefusesHostileFilesInOneLine) {
    // This piece and the next end with a comma, so that they can be put in front of another member
    // of the JSON object.
    std::string const buffer =
        R"("buffers": [{"byteLength": 8, "uri": "data:application/octet-stream;base64,AAAAAAAAgD8="}],)";
    std::string const nodes = R"("nodes": [{"name": "a", "children": [1]}, {"name": "b"}],)";
    struct hostile {
        char const* what;
        std::string content;
        char const* says;
    };
    // Each file is broken in one way and names the words its message must hold. In the accessor
    // case the key times fit, two floats in 8 bytes, while the rotations ask for two VEC4 of
    // floats from byte 4: 4 + 2 * 16 = 36 bytes of a buffer of 8. The two cycles differ: a node
    // that is its own child is caught as such, while two nodes that are each other's children have
    // one parent each and need a search for cycles.
    hostile const cases[] = {
        {"glTF without animation",
         R"({"asset": {"version": "2.0"}, )" + nodes + R"("scenes": [{"nodes": [0]}]})", "has no animation"},
        {"glTF without nodes",
         R"({"asset": {"version": "2.0"}, "animations": [{"samplers": [], "channels": []}]})",
         "has no skeleton"},
        {"an accessor past its buffer",
         R"({"asset": {"version": "2.0"}, )" + nodes + buffer +
             R"("bufferViews": [{"buffer": 0, "byteLength": 8}],
                "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"},
                              {"bufferView": 0, "byteOffset": 4, "componentType": 5126, "count": 2, "type": "VEC4"}],
                "animations": [{"samplers": [{"input": 0, "output": 1}],
                                "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}]}]})",
         "reaches outside its buffer"},
        {"a node that is its own child", R"({"asset": {"version": "2.0"}, "nodes": [{"children": [0]}]})",
         "two parents, or is its own"},
        {"a cycle of two nodes",
         R"({"asset": {"version": "2.0"}, "nodes": [{"children": [1]}, {"children": [0]}]})", "cycle"},
        {"glTF JSON cut short", R"({"asset": {"version": "2.0"}, "nodes": [)",
         "not a glTF file tinygltf can read"},
        {"GLB magic and nothing else", std::string("glTF\x02\0\0\0\x10\0\0\0", 12), "not a glTF file"},
        {"FBX header and garbage", std::string("Kaydara FBX Binary  \0\x1a\0", 23) + std::string(64, '\xff'),
         "not a FBX file assimp can read"},
        {"Collada without anything", "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"></COLLADA>",
         "Collada"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::scratch_dir dir;
        write_file(dir.file("hostile"), c.content);
        run_result const run = run_take_export({"--take", dir.file("hostile"), "-o", dir.file("out.bvh")});
        EXPECT_EQ(run.status, 1);
        // The message starts with the path as given, even for a file whose name has no extension.
        EXPECT_EQ(run.err.rfind("take_export: " + dir.file("hostile") + ": ", 0), 0u) << run.err;
        EXPECT_TRUE(has(run.err, c.says)) << run.err;
        // Exactly one line break: an importer's text of several lines has to be folded into one,
        // and the line still has to be ended.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(SceneInput, AnImporterThatAbortsBecomesAMessage) {
    // assimp 5.2.5 (Debian's) calls abort() on this Collada file, from one
    // of its own assertions; it runs in a process of its own.
    test_support::scratch_dir dir;
    std::string const file = SCENE_TEST_FILES "/collada_assimp_aborts_on.dae";
    run_result const run = run_take_export({"--take", file, "-o", dir.file("out.bvh")});
    EXPECT_EQ(run.status, 1);
    // Signal 6 is SIGABRT. Status 1 with a message shows that the abort ended only the importer's
    // process and that take_export lived on to report it. The text after the colon is left
    // unchecked.
    EXPECT_EQ(run.err.rfind("take_export: " + file + ": made the importer stop (signal 6: ", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bvh")));
}

} // namespace
