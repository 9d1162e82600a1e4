// take_export with sensor files: a suit on some joints only, gaps, uneven
// times, either sensor world, and every bad input refused with one line
// that names the file and the place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/take_input.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/tests/app/sensor_clips.hpp"
#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace take_export_tests;
using test_support::read_file;
using test_support::write_file;

// Two sensors at rest, ten rows a tenth of a second apart.
std::string rest_rows(std::size_t rows = 10, double step = 0.1) {
    // LeftFoot's w comes last while Hips' w comes first, so the row tail 1,0,0,0,0,0,0,1 is the
    // identity for both sensors and the reader has to go by column names, not by position.
    std::string text = "time,Hips.w,Hips.x,Hips.y,Hips.z,LeftFoot.x,LeftFoot.y,LeftFoot.z,LeftFoot.w\n";
    for (std::size_t i = 0; i < rows; ++i)
        text += std::to_string(static_cast<double>(i) * step) + ",1,0,0,0,0,0,0,1\n";
    return text;
}

// Changes the first occurrence of a piece of the fixture and returns the new text; the argument is
// a copy, so one good text can serve many cases.
std::string replaced(std::string text, std::string const& from, std::string const& to) {
    std::size_t const at = text.find(from);
    // Without this stop, a change to rest_rows that no longer holds the piece would leave the
    // input good, and a case would fail far from its cause.
    if (at == std::string::npos)
        throw std::logic_error("no " + from + " in the fixture");
    return text.replace(at, from.size(), to);
}

// Gives each test its own scratch directory with a skeleton in it and fixed names for the input
// and the output. A test writes the input by convert or write_file, runs take_export, then looks
// at the status, the message or the output read back.
class SensorTakeExport : public ::testing::Test {
protected:
    void SetUp() override {
        // The skeleton is the built-in walk cut to one frame, so its joints have the names and
        // channels that demo_take gives. A failure here is fatal, and the test's body is then not
        // run.
        ASSERT_EQ(run_take_export({"--demo", "--frames", "1", "-o", skeleton}).status, 0);
    }
    // Runs take_export on the text as a sensor file and returns its status and messages without
    // judging them, so that refusals and successes can share it. Each call writes over the input
    // of the one before.
    run_result convert(std::string const& csv, std::vector<std::string> extra = {}) {
        write_file(input, csv);
        std::vector<std::string> arguments{"--take", input, "--skeleton", skeleton, "-o", output};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run_take_export(arguments);
    }
    // Needs a run that succeeded before it; the output file does not exist until then.
    take_type read_output() { return take_export::read_take_file(output).take; }

    // Must stay the first member: the three paths below are initialised from it, and members are
    // initialised in the order they are declared.
    test_support::scratch_dir dir;
    std::string const skeleton = dir.file("skeleton.bvh");
    std::string const input = dir.file("sensors.csv");
    std::string const output = dir.file("out.bvh");
};

// One row of the table of refusals: the label marks a failure, the csv and the arguments go to
// convert, and each part in said has to occur somewhere in the message.
struct bad_input {
    char const* label;
    std::string csv;
    std::vector<std::string> arguments;
    std::vector<std::string> said; // parts of the one message line
};

// Each case damages the good text in one respect, so the message can be tied to that fault. Rows
// are counted from 1 with the header as row 1: the sample at 0.2 s is the third sample and
// therefore row 4. Columns count from 1 too, with time as column 1.
TEST_F(SensorTakeExport, RefusesEveryBadInputNamingTheFileAndThePlace) {
    std::string const good = rest_rows();
    // For a turn of 20 degrees the quaternion holds the cosine and sine of half of it: cos 10 =
    // 0.9848 and sin 10 = 0.1736. The sample lies at 0.1 s, inside the window 0:0.5 that its case
    // calibrates on.
    std::string const turning =
        replaced(good, "0.100000,1,0,0,0", "0.100000,0.9848,0,0.1736,0"); // 20 degrees
    // Some numbers follow from the fixture. LongGap empties 0.3, 0.4 and 0.5 s, so the gap is
    // measured between the samples around it, 0.2 and 0.6 s, which gives 0.4 s. UnevenTimes moves
    // 0.5 to 0.53, making steps of 0.13 and 0.07 s. ResampledBeyondMemory asks for 1e12 s at 100
    // frames a second, hence 1e14 frames.
    std::vector<bad_input> const cases{
        {"NotANumber",
         replaced(good, "0.200000,1,", "0.200000,one,"),
         {},
         {"row 4, column 2 (Hips.w): not a finite number: \"one\""}},
        {"ZeroQuaternion",
         replaced(good, "0.300000,1,0,0,0", "0.300000,0,0,0,0"),
         {},
         {"row 5, column 2 (Hips.w)", "length is 0"}},
        {"FarFromUnit",
         replaced(good, "0.300000,1,0,0,0", "0.300000,2,0,0,0"),
         {},
         {"row 5, column 2 (Hips.w)", "not about 1"}},
        {"TimeGoesBack",
         replaced(good, "0.400000,", "0.200000,"),
         {},
         {"row 6, column 1 (time)", "does not come after"}},
        {"ShortRow",
         replaced(good, "0.500000,1,0,0,0,0,0,0,1", "0.500000,1,0,0,0,0,0,0"),
         {},
         {"row 7, column 9", "8 cells, where the header names 9"}},
        {"BadColumnName",
         replaced(good, "Hips.z", "Hips.q"),
         {},
         {"row 1, column 5", "\"Hips.q\" is not a sensor column"}},
        {"FirstColumnNotTime", replaced(good, "time,Hips.w", "t,Hips.w,"), {}, {"is not a sensor file"}},
        {"ColumnTwice",
         replaced(good, "LeftFoot.z", "LeftFoot.x"),
         {},
         {"row 1, column 8", "\"LeftFoot.x\" is named twice (first in column 6)"}},
        {"PartlyEmpty",
         replaced(good, "0.300000,1,0,0,0", "0.300000,1,,0,0"),
         {},
         {"row 5, column 3 (Hips.x)", "a gap leaves all four empty"}},
        {"LongGap",
         replaced(
             replaced(replaced(good, "0.300000,1,0,0,0", "0.300000,,,,"), "0.400000,1,0,0,0", "0.400000,,,,"),
             "0.500000,1,0,0,0", "0.500000,,,,"),
         {},
         {"row 5, column 2 (Hips.w)", "a gap of 0.4 s", "longer than the 0.25 s"}},
        {"GapAtStart",
         replaced(good, "0.000000,1,0,0,0", "0.000000,,,,"),
         {},
         {"row 2, column 2 (Hips.w)", "a gap at the start"}},
        {"GapAtEnd",
         replaced(good, "0.900000,1,0,0,0", "0.900000,,,,"),
         {},
         {"row 11, column 2 (Hips.w)", "a gap at the end"}},
        {"UnevenTimes",
         replaced(good, "0.500000,", "0.530000,"),
         {},
         {"row 7, column 1 (time)", "even within 1%", "give --fps"}},
        {"ResampledBeyondMemory",
         replaced(good, "0.900000,", "1e12,"),
         {"--fps", "100"},
         {"--fps 100: resampling 1e+12 s gives 1e+14 frames, more than this process can hold"}},
        {"HeaderOnly", "time,Hips.w,Hips.x,Hips.y,Hips.z\n", {}, {"row 2", "no rows"}},
        {"UnknownJoint",
         replaced(good, "LeftFoot.x,LeftFoot.y,LeftFoot.z,LeftFoot.w",
                  "LeftFut.x,LeftFut.y,LeftFut.z,LeftFut.w"),
         {},
         {"the sensor \"LeftFut\" names no joint of the skeleton; the closest is \"LeftFoot\""}},
        {"WindowOutside",
         good,
         {"--calibrate", "0.5:2"},
         {"--calibrate 0.5:2", "reaches outside the samples", "0 to 0.9 s"}},
        {"SensorTurnsInWindow",
         turning,
         {"--calibrate", "0:0.5"},
         {"--calibrate 0:0.5", "the sensor \"Hips\" turns by", "more than the 5"}},
        {"UnknownFoot",
         good,
         {"--root-motion", "feet", "--feet", "LeftFoot,RightFut"},
         {"--feet: \"RightFut\" names no joint", "closest is \"RightFoot\""}},
    };
    // The cases share one directory, and the check of its entries at the end of each turn also
    // guards the next case from leftovers.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        run_result const result = convert(c.csv, c.arguments);
        EXPECT_EQ(result.status, 1);
        // rfind with position 0 can match at the very start alone, so this asks for a prefix: the
        // program's name, then the input's path.
        EXPECT_EQ(result.err.rfind("take_export: " + input + ": ", 0), 0u) << result.err;
        // One newline in all means one line, with no second message after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        for (auto const& part : c.said)
            EXPECT_NE(result.err.find(part), std::string::npos) << "no \"" << part << "\" in " << result.err;
        // Neither an output nor a temporary file may stay behind after a refusal; the two names
        // are what SetUp and convert wrote.
        EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"sensors.csv", "skeleton.bvh"}));
    }
}

// Covers the pairings of --take and --skeleton that cannot work. The file named in the message
// changes with the case: it is the one at fault, which is not in each case the one given to
// --take.
TEST_F(SensorTakeExport, RefusesWhatTheSkeletonOptionsLack) {
    write_file(input, rest_rows());
    run_result const none = run_take_export({"--take", input, "-o", output});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("take_export: " + input + ": a sensor file gives orientations only"),
              std::string::npos)
        << none.err;
    // The input is good here, so the message has to name the skeleton's path instead.
    run_result const missing =
        run_take_export({"--take", input, "--skeleton", dir.file("nothing.bvh"), "-o", output});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("take_export: " + dir.file("nothing.bvh") + ": cannot be opened"),
              std::string::npos)
        << missing.err;
    // The same sensor file in both places: it passes as the take and is refused as the skeleton.
    run_result const itself = run_take_export({"--take", input, "--skeleton", input, "-o", output});
    EXPECT_EQ(itself.status, 1);
    EXPECT_NE(itself.err.find("is a sensor file, not a skeleton"), std::string::npos) << itself.err;
    // The reverse: a BVH file is a good skeleton, but with --skeleton given the take has to be a
    // sensor file.
    run_result const bvh = run_take_export({"--take", skeleton, "--skeleton", skeleton, "-o", output});
    EXPECT_EQ(bvh.status, 1);
    EXPECT_NE(bvh.err.find(skeleton + ": is not a sensor file"), std::string::npos) << bvh.err;
    // No --skeleton this time; --sensor-up by itself is enough to demand a sensor file.
    run_result const up = run_take_export({"--take", skeleton, "--sensor-up", "y", "-o", output});
    EXPECT_EQ(up.status, 1);
    EXPECT_NE(up.err.find(skeleton + ": is not a sensor file"), std::string::npos) << up.err;
    // --fps resamples sensor streams; a take's frame time is its own.
    run_result const json = run_take_export({"--take", EXAMPLE_TAKE, "--fps", "60", "-o", output});
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.err.find(std::string(EXAMPLE_TAKE) + ": is not a sensor file"), std::string::npos)
        << json.err;
}

// These faults lie in the command line itself. The input and the skeleton are good, so a refusal
// can come from the options alone.
TEST_F(SensorTakeExport, RefusesWrongOptionsAsUsageErrors) {
    write_file(input, rest_rows());
    // The option to be named in the message stands first in each line, because the loop searches
    // for extra.front(). The two feet of the fifth line are well formed; what that line lacks is
    // --root-motion feet. The last line has it, but names three feet.
    std::vector<std::vector<std::string>> const lines{
        {"--calibrate", "1:0"},
        {"--calibrate", "abc"},
        {"--calibrate", "1"},
        {"--feet", "LeftFoot"},
        {"--feet", "LeftFoot,RightFoot"},
        {"--sensor-up", "x"},
        {"--root-motion", "hands"},
        {"--feet", "a,b,c", "--root-motion", "feet"},
    };
    for (auto const& extra : lines) {
        SCOPED_TRACE(extra.front() + " " + extra.at(1));
        std::vector<std::string> arguments{"--take", input, "--skeleton", skeleton, "-o", output};
        // The extra options follow a command line that is complete without them.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        run_result const result = run_take_export(arguments);
        // A usage error, told apart from a failure of the work (1).
        EXPECT_GT(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(extra.front()), std::string::npos) << result.err;
    }
    // The built-in walk brings its own skeleton, so --skeleton beside --demo is a usage error as
    // well.
    run_result const demo = run_take_export({"--demo", "--skeleton", skeleton, "-o", output});
    EXPECT_GT(demo.status, 1);
    EXPECT_NE(demo.err.find("--skeleton"), std::string::npos) << demo.err;
}

TEST_F(SensorTakeExport, FillsShortGapsAlongTheArc) {
    // A quarter turn about the sensor world's Z (up), with the middle two
    // samples missing: filled at a third and two thirds of the turn.
    std::string csv = "time,Hips.w,Hips.x,Hips.y,Hips.z\n";
    // Samples 0 to 2 stand at 0 degrees, samples 6 to 9 at 90, and samples 3 to 5 are left empty.
    // The gap runs from sample 2 at 0.10 s to sample 6 at 0.30 s: 0.2 s, under the 0.25 s limit
    // that the LongGap case meets.
    for (int i = 0; i < 10; ++i) {
        // -1 stands for an empty sample; it is no angle, and the next statement tests for it
        // first.
        double const angle = i < 3 ? 0 : i > 5 ? 90 : -1;
        // Four commas after the time make four empty cells, which is how a gap is written. For 90
        // degrees w and z are both the cosine and sine of 45 degrees, 0.70710678.
        csv += std::to_string(i * 0.05) +
               (angle < 0    ? ",,,,"
                : angle == 0 ? ",1,0,0,0"
                             : ",0.70710678,0,0,0.70710678") +
               "\n";
    }
    run_result const result = convert(csv);
    ASSERT_EQ(result.status, 0) << result.err;
    take_type const take = read_output();
    // Turning about the sensors' up is turning about the file's Y.
    std::vector<double> const& y = take.nodes.front()->rotation[1];
    EXPECT_NEAR(y[2], 0, 1e-4);
    // The empty samples divide the arc between samples 2 and 6 into four equal parts of 90 / 4 =
    // 22.5 degrees. Blending the quaternion components in a straight line and normalising would
    // miss 22.5 and 67.5 and hit 45 alone.
    EXPECT_NEAR(y[3], 22.5, 1e-3);
    EXPECT_NEAR(y[4], 45, 1e-3);
    EXPECT_NEAR(y[5], 67.5, 1e-3);
    EXPECT_NEAR(y[6], 90, 1e-3);
}

TEST_F(SensorTakeExport, ResamplesUnevenTimesAtTheRateGiven) {
    // Times jittered by up to a quarter of the step; a steady turn, so the
    // resampled angle is the time's.
    std::string csv = "time,Hips.w,Hips.x,Hips.y,Hips.z\n";
    // Every third sample, beginning with the second, comes 0.025 s late, so the steps run 0.125,
    // 0.075 and 0.1 s. The first and last samples (i = 0 and i = 20) are not moved, and the clip
    // spans exactly 0 to 2 s.
    for (int i = 0; i <= 20; ++i) {
        double const t = i * 0.1 + (i % 3 == 1 ? 0.025 : 0);
        // The angle is taken from the jittered time, not from the index. A reader that treated the
        // rows as evenly spaced would therefore get wrong angles.
        double const angle = 30 * t * degree; // 30 degrees a second
        csv += std::to_string(t) + "," + std::to_string(std::cos(angle / 2)) + ",0,0," +
               std::to_string(std::sin(angle / 2)) + "\n";
    }
    // Without --fps the same text is refused for its uneven times, which shows that the option is
    // what makes the next run succeed.
    ASSERT_EQ(convert(csv).status, 1);
    run_result const result = convert(csv, {"--fps", "50"});
    ASSERT_EQ(result.status, 0) << result.err;
    take_type const take = read_output();
    // 2 s at 50 frames a second is 100 steps, and both ends are kept: 101 frames.
    EXPECT_EQ(take.frame_count, 101u);
    EXPECT_NEAR(take.frame_time, 0.02, 1e-12);
    // At 30 degrees a second a frame of 0.02 s turns by 0.6 degrees, so frame 7 expects 4.2 and
    // frame 98 expects 58.8. The tolerance leaves room for the six decimals in which the
    // quaternions were written.
    for (std::uint32_t f = 0; f < take.frame_count; f += 7)
        EXPECT_NEAR(take.nodes.front()->rotation[1][f], 30 * 0.02 * f, 1e-3) << "frame " << f;
}

// Writes one motion twice, in a Z-up and in a Y-up sensor world, and expects the same take when
// each is read with its own --sensor-up. A third run with the wrong world shows that the
// comparison can tell them apart.
TEST_F(SensorTakeExport, EitherSensorWorldGivesTheSameTake) {
    take_type const source = take_export::demo_take(60, 30);
    sensor_clip clip;
    write_sensor_csv(source, dir.file("z_up.csv"), clip);
    // The seed stays the same, and z_up has no part in the random draws, so both files share
    // mountings, column order and signs and differ in the world alone.
    clip.z_up = false;
    write_sensor_csv(source, dir.file("y_up.csv"), clip);
    // write_sensor_csv puts 1 s of rest before the motion, and the window 0:0.9 ends before the
    // motion begins.
    std::vector<std::string> const common{"--skeleton", skeleton,        "--calibrate",
                                          "0:0.9",      "--root-motion", "feet"};
    auto run = [&](std::string const& csv, std::string const& up, std::string const& out) {
        std::vector<std::string> arguments{"--take", csv, "--sensor-up", up, "-o", out};
        arguments.insert(arguments.end(), common.begin(), common.end());
        return run_take_export(arguments);
    };
    ASSERT_EQ(run(dir.file("z_up.csv"), "z", dir.file("z.bvh")).status, 0);
    ASSERT_EQ(run(dir.file("y_up.csv"), "y", dir.file("y.bvh")).status, 0);
    // This run has to succeed too: the wrong world gives a wrong take, not an error.
    ASSERT_EQ(run(dir.file("z_up.csv"), "y", dir.file("wrong.bvh")).status, 0);
    // The same channels, to rounding (which of two level points bears the
    // weight may differ, a hundredth of a millimetre); read in the wrong world, the sensors'
    // heading no longer matches the rest pose's.
    auto const largest_difference = [&](std::string const& a, std::string const& b) {
        take_type const first = take_export::read_take_file(a).take,
                        second = take_export::read_take_file(b).take;
        double largest = 0;
        for (std::size_t j = 0; j < first.nodes.size(); ++j)
            for (auto group : {&take_type::node::rotation, &take_type::node::position})
                for (std::size_t axis = 0; axis < ((*first.nodes[j]).*group).size(); ++axis)
                    for (std::uint32_t f = 0; f < first.frame_count; ++f)
                        largest = std::max(largest, std::abs(((*first.nodes[j]).*group)[axis][f] -
                                                             ((*second.nodes[j]).*group)[axis][f]));
        return largest;
    };
    EXPECT_LT(largest_difference(dir.file("z.bvh"), dir.file("y.bvh")), 0.01);
    EXPECT_GT(largest_difference(dir.file("z.bvh"), dir.file("wrong.bvh")), 10);
}

TEST_F(SensorTakeExport, SuitOnSomeJointsLeavesTheOthersAtRestOnTheirParents) {
    // 17 sensors: none on the toes and the shoulders (nor on the end
    // joints, which do not turn).
    take_type const source = take_export::demo_take(90, 30);
    // With no noise in the clip, what is left to tolerate below is rounding in the file and in the
    // calculation.
    sensor_clip clip;
    take_export::forward_kinematics const fk(source);
    for (std::size_t j = 0; j < fk.joint_count(); ++j)
        if (fk.name(j).find("Toe") == std::string::npos && fk.name(j).find("Shoulder") == std::string::npos &&
            turns(source, fk.name(j)))
            clip.joints.push_back(fk.name(j));
    // Guards more than the count: has_sensor takes an empty list to mean every joint, so a filter
    // that matched nothing would turn the test into one of a full suit.
    ASSERT_EQ(clip.joints.size(), 17u);
    write_sensor_csv(source, input, clip);
    std::vector<std::string> const arguments{"--take", input, "--skeleton", skeleton,        "--calibrate",
                                             "0:0.9",  "-o",  output,       "--root-motion", "feet"};
    run_result const result = run_take_export(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("17 sensors"), std::string::npos) << result.err;
    take_type const rebuilt = read_output();
    take_export::forward_kinematics const back(rebuilt);
    ASSERT_EQ(back.joint_count(), fk.joint_count());
    std::vector<take_export::joint_pose> a, b;
    for (std::uint32_t f = 0; f < source.frame_count; f += 5) {
        // The file begins with 30 rest frames (1 s at 30 frames a second), and these are kept in
        // the output: source frame f is frame f + 30 of the rebuilt take.
        fk.pose(f, a);
        back.pose(f + 30, b);
        for (std::size_t j = 0; j < fk.joint_count(); ++j) {
            ASSERT_EQ(back.name(j), fk.name(j));
            // A joint without a sensor may turn in the source but rests in the rebuilt take, so
            // the two are not expected to agree.
            if (!has_sensor(clip, fk.name(j)))
                continue;
            // World rotations are compared, not channel angles. A bare shoulder stays at rest, so
            // the arm below it needs other local angles than in the source to reach the same
            // orientation.
            for (std::size_t k = 0; k < 9; ++k)
                EXPECT_NEAR(b[j].rotation[k], a[j].rotation[k], 1e-4) << fk.name(j) << " frame " << f;
        }
    }
    for (auto const& node : rebuilt.nodes) {
        if (has_sensor(clip, node->name))
            continue;
        // Exactly 0 is asked for, not nearly: nothing measured may leak into these channels. End
        // joints have no rotation series, and the loop passes over them.
        for (auto const& series : node->rotation)
            for (double angle : series)
                ASSERT_EQ(angle, 0) << node->name;
    }
    // The root alone moves, by channels holding its whole translation.
    EXPECT_EQ(rebuilt.nodes.front()->offset, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(rebuilt.nodes.front()->position.size(), 3u);
    // Starts at 1 because node 0 is the root, checked just above.
    for (std::size_t i = 1; i < rebuilt.nodes.size(); ++i)
        EXPECT_TRUE(rebuilt.nodes[i]->position.empty()) << rebuilt.nodes[i]->name;
}

// A batch must write byte for byte what a single run writes for each input, so no state may carry
// over from one file to the next.
TEST_F(SensorTakeExport, ConvertsSeveralFilesIntoADirectoryAsOneAtATime) {
    std::string const example = EXAMPLES_DIR "/walk_sensors.csv";
    // The second input is a copy under another name, which lets one single run serve as the
    // reference for both results.
    write_file(dir.file("second.csv"), read_file(example));
    std::vector<std::string> const sensor_options{"--skeleton", skeleton,        "--calibrate",
                                                  "0:0.4",      "--root-motion", "feet"};
    // The directory is made before the run that names it in --output-dir.
    std::filesystem::create_directory(dir.file("out"));
    std::vector<std::string> batch{"--take", example, dir.file("second.csv"), "--output-dir",
                                   dir.file("out")};
    batch.insert(batch.end(), sensor_options.begin(), sensor_options.end());
    run_result const many = run_take_export(batch);
    ASSERT_EQ(many.status, 0) << many.err;
    std::vector<std::string> one{"--take", example, "-o", output};
    one.insert(one.end(), sensor_options.begin(), sensor_options.end());
    ASSERT_EQ(run_take_export(one).status, 0);
    // Each output takes its name from its input, with the extension changed to bvh.
    EXPECT_EQ(read_file(dir.file("out/walk_sensors.bvh")), read_file(output));
    EXPECT_EQ(read_file(dir.file("out/second.bvh")), read_file(output));
}

// With - for the file name the sensor data comes through the pipe, and the result must equal, byte
// for byte, that of the same data read by name.
TEST_F(SensorTakeExport, ReadsASensorFileFromStandardInputAsByName) {
    std::string const example = EXAMPLES_DIR "/walk_sensors.csv";
    std::vector<std::string> const sensor_options{"--skeleton", skeleton, "--calibrate", "0:0.4"};
    std::vector<std::string> named{"--take", example, "-o", output};
    named.insert(named.end(), sensor_options.begin(), sensor_options.end());
    ASSERT_EQ(run_take_export(named).status, 0);
    std::vector<std::string> standard{"--take", "-", "-o", dir.file("standard.bvh")};
    standard.insert(standard.end(), sensor_options.begin(), sensor_options.end());
    take_export_tests::run_options piped;
    piped.piped_input = read_file(example);
    run_result const run = run_take_export(standard, piped);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("standard.bvh")), read_file(output));
    // Its faults are said of standard input.
    piped.piped_input = "time,Hips.w,Hips.x,Hips.y,Hips.z\n0,1,0,0\n";
    run_result const short_row = run_take_export(standard, piped);
    EXPECT_EQ(short_row.status, 1);
    EXPECT_EQ(short_row.err,
              "take_export: standard input: row 2, column 5: 4 cells, where the header names 5\n");
}

TEST_F(SensorTakeExport, RefusesWhatTheSkeletonCannotCarry) {
    // A pelvis and a leg whose joints say nothing of feet; the leg has no
    // rotation channels.
    std::string const plain = dir.file("plain.json");
    // The frame's six values are the Pelvis's three positions and three rotations; the Leg, with
    // an empty channel list, takes none.
    write_file(plain, R"({"fps": 10, "joints": [{"name": "Pelvis", "channels": ["position", "rotation"]},
                   {"name": "Leg", "parent": "Pelvis", "offset": [0, -90, 0], "channels": []}],
                   "frames": [[0, 0, 0, 0, 0, 0]]})");
    // Two samples at the identity, 0.1 s apart, are good sensor data, so the refusal has to come
    // from the search for feet.
    write_file(input, "time,Pelvis.w,Pelvis.x,Pelvis.y,Pelvis.z\n0,1,0,0,0\n0.1,1,0,0,0\n");
    run_result const no_feet =
        run_take_export({"--take", input, "--skeleton", plain, "--root-motion", "feet", "-o", output});
    EXPECT_EQ(no_feet.status, 1);
    EXPECT_NE(no_feet.err.find("take_export: " + input +
                               ": --root-motion feet: no joint of the skeleton is named like a foot"),
              std::string::npos)
        << no_feet.err;
    EXPECT_NE(no_feet.err.find("give --feet LEFT,RIGHT"), std::string::npos) << no_feet.err;
    // The same rows under the other joint's name. The Leg exists in the skeleton, so this is a
    // different refusal from that of an unknown joint.
    write_file(input, "time,Leg.w,Leg.x,Leg.y,Leg.z\n0,1,0,0,0\n0.1,1,0,0,0\n");
    run_result const unturned = run_take_export({"--take", input, "--skeleton", plain, "-o", output});
    EXPECT_EQ(unturned.status, 1);
    EXPECT_NE(unturned.err.find("the sensor \"Leg\" sits on a joint without rotation channels"),
              std::string::npos)
        << unturned.err;
}

TEST_F(SensorTakeExport, WithoutRootMotionTheRootStaysAtItsRestOffset) {
    // The skeleton's own frame holds values other than 0 on purpose: 5, 6, 7 as the root's
    // position and 8, 9, 10 as angles. None of them may show in the result, which takes just the
    // joints and offsets from this file.
    write_file(
        dir.file("skeleton.json"),
        R"({"fps": 10, "joints": [{"name": "Hips", "offset": [1, 90, 2], "channels": ["position", "rotation"]},
                   {"name": "LeftFoot", "parent": "Hips", "offset": [0, -85, 0]}], "frames": [[0, 0, 0, 5, 6, 7, 8, 9, 10]]})");
    write_file(input, rest_rows());
    // --preview is asked for as well, so drawing also has to cope with a root that has no position
    // channels.
    run_result const result = run_take_export({"--take", input, "--skeleton", dir.file("skeleton.json"), "-o",
                                               output, "--preview", dir.file("p.svg")});
    ASSERT_EQ(result.status, 0) << result.err;
    take_type const take = read_output();
    // The offset alone places the root: it keeps its 1, 90, 2, and there are no position channels
    // to move it. With --root-motion feet the suit test above expects the opposite, an offset of 0
    // and three channels.
    EXPECT_EQ(take.nodes.front()->offset, (std::vector<double>{1, 90, 2}));
    EXPECT_TRUE(take.nodes.front()->position.empty());
    // Ten rows give ten frames; the rows used to calibrate are not dropped.
    EXPECT_EQ(take.frame_count, 10u);
    // Both sensors hold the identity throughout, so each joint stays in its rest pose and each
    // angle is exactly 0.
    for (auto const& node : take.nodes)
        for (auto const& series : node->rotation)
            for (double angle : series)
                EXPECT_EQ(angle, 0);
}

} // namespace
