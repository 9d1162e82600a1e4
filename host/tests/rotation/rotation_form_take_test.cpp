// take_export on takes whose rotations come in other forms: the values the
// file gets, --save-take writing the converted take in the XYZ form, and
// every bad input of the new forms refused with file, joint and frame.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_take_export;

// The MOTION lines of a BVH file.
std::string motion_of(std::string const& bvh) { return bvh.substr(bvh.find("MOTION\n")); }

// Hips (position only, so written with zero rotations) and Chest, whose
// rotation is given in `form`, over the given frames or samples.
std::string chest_take(std::string const& form, std::string const& motion) {
    return R"({"fps": 30, "joints": [{"name": "Hips", "channels": ["position"]},)"
           R"( {"name": "Chest", "parent": "Hips", "offset": [0, 10, 0], "rotation_form": ")" +
           form + R"("}], )" + motion + "}";
}

struct converted_case {
    char const* label;
    std::string json;
    std::string motion; // the MOTION lines take_export must write
};

void PrintTo(converted_case const& c, std::ostream* out) { *out << c.label; }

class ConvertedRotations : public ::testing::TestWithParam<converted_case> {};

TEST_P(ConvertedRotations, ReachTheFileAsXyzAnglesAndSaveInThatForm) {
    test_support::scratch_dir dir;
    test_support::write_file(dir.file("take.json"), GetParam().json);
    auto const run = run_take_export(
        {"--take", dir.file("take.json"), "-o", dir.file("out.bvh"), "--save-take", dir.file("saved.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(motion_of(test_support::read_file(dir.file("out.bvh"))), GetParam().motion);

    // The saved take holds the angles: no rotation form, three series, and
    // it exports to the same file.
    std::string const saved = test_support::read_file(dir.file("saved.json"));
    EXPECT_EQ(saved.find("rotation_form"), std::string::npos) << saved;
    auto const again = run_take_export({"--take", dir.file("saved.json"), "-o", dir.file("again.bvh")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(test_support::read_file(dir.file("again.bvh")), test_support::read_file(dir.file("out.bvh")));
}

std::string const three_frames = "Frames: 3\nFrame Time: 0.03333333\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, ConvertedRotations,
    ::testing::Values(
        // Each frame takes the angles nearest the previous frame's: a
        // quarter turn about Z, then one about X, then 120 degrees about Y
        // (given with the other sign), which leaves +-90 rather than flip.
        converted_case{"LocalQuaternionsInFrames",
                       chest_take("quaternion",
                                  R"("frames": [[0, 0, 0, 0.70710678118654757, 0, 0, 0.70710678118654757],)"
                                  R"( [0, 0, 0, 0.70710678118654757, 0.70710678118654757, 0, 0],)"
                                  R"( [0, 0, 0, -0.5, 0, -0.8660254037844386, 0]])"),
                       "MOTION\n" + three_frames +
                           "0 0 0 0 0 0 0 0 90\n0 0 0 0 0 0 90 0 0\n0 0 0 0 0 0 0 120 0\n"},
        // World orientations: Chest's parent has no rotation, so they are
        // its rotations, normalised from lengths of 0.95 and 1.05: the
        // identity, -150 degrees about Z, a quarter turn about X.
        converted_case{
            "WorldQuaternionsInSamples",
            chest_take("world_quaternion",
                       R"("samples": {"Hips": {"position": [[0, 0, 0], [0, 0, 0], [0, 0, 0]]},)"
                       R"( "Chest": {"rotation": [[0.95, 0.2717599973576468, 0.70710678118654757],)"
                       R"( [0, 0, 0.70710678118654757], [0, 0, 0], [0, -1.0142221176035217, 0]]}})"),
            "MOTION\n" + three_frames + "0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 -150\n0 0 0 0 0 0 90 0 0\n"},
        // Z, X, Y values. Rz(90) Rx(90) is Rx(a) Ry(90) Rz(c) with a + c = 90,
        // at gimbal lock: the split a - c stays the previous frame's (0 from
        // the start). Then Rx(30) and Rz(10) as they are.
        converted_case{
            "EulerZxyInFrames",
            chest_take("ZXY",
                       R"("frames": [[0, 0, 0, 90, 90, 0], [0, 0, 0, 0, 30, 0], [0, 0, 0, 10, 0, 0]])"),
            "MOTION\n" + three_frames + "0 0 0 0 0 0 45 90 45\n0 0 0 0 0 0 30 0 0\n0 0 0 0 0 0 0 0 10\n"},
        // XYZ named explicitly changes nothing, whatever the values.
        converted_case{
            "ExplicitXyz",
            chest_take(
                "XYZ",
                R"("frames": [[0, 0, 0, 400, -0.5, 1e-7], [0, 0, 0, 1, 2, 3], [0, 0, 0, -720, 0, 0]])"),
            "MOTION\n" + three_frames +
                "0 0 0 0 0 0 400 -0.5 1e-07\n0 0 0 0 0 0 1 2 3\n0 0 0 0 0 0 -720 0 0\n"}),
    [](auto const& test) { return std::string(test.param.label); });

struct refused_case {
    char const* label;
    std::string json;
    std::string message; // after "take_export: FILE: "
};

void PrintTo(refused_case const& c, std::ostream* out) { *out << c.label; }

class RefusedRotations : public ::testing::TestWithParam<refused_case> {};

TEST_P(RefusedRotations, NameFileJointAndFrameAndWriteNothing) {
    test_support::scratch_dir dir;
    std::string const take = dir.file("take.json");
    test_support::write_file(take, GetParam().json);
    auto const run =
        run_take_export({"--take", take, "-o", dir.file("out.bvh"), "--save-take", dir.file("saved.json")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "take_export: " + take + ": " + GetParam().message + "\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"take.json"});
}

std::string const good_frame = "[0, 0, 0, 1, 0, 0, 0]";

INSTANTIATE_TEST_SUITE_P(
    BadInput, RefusedRotations,
    ::testing::Values(
        refused_case{
            "ZeroQuaternion",
            chest_take("quaternion", "\"frames\": [" + good_frame + ", [0, 0, 0, 0, 0, 0, 0]]"),
            "joint \"Chest\", frame 1: the quaternion [0, 0, 0, 0] has length 0 and gives no rotation"},
        refused_case{"LongWorldQuaternion",
                     chest_take("world_quaternion", "\"frames\": [" + good_frame + ", " + good_frame +
                                                        ", [0, 0, 0, 1, 0.6, 0, 0]]"),
                     "joint \"Chest\", frame 2: the quaternion [1, 0.6, 0, 0] has length 1.16619; a unit "
                     "quaternion is needed (a length from 0.9 to 1.1 is normalised)"},
        refused_case{"ShortQuaternionInSamples",
                     chest_take("quaternion",
                                R"("samples": {"Hips": {"position": [[0, 0], [0, 0], [0, 0]]},)"
                                R"( "Chest": {"rotation": [[1, 0.5], [0, 0.5], [0, 0.5], [0, 0]]}})"),
                     "joint \"Chest\", frame 1: the quaternion [0.5, 0.5, 0.5, 0] has length "
                     "0.866025; a unit "
                     "quaternion is needed (a length from 0.9 to 1.1 is normalised)"},
        refused_case{"ThreeValuesForAQuaternion",
                     chest_take("quaternion", "\"frames\": [[0, 0, 0, 1, 0, 0]]"),
                     "frames[0] has 6 values; the joints' channels take 7 per frame"},
        refused_case{"ThreeSeriesForAQuaternion",
                     chest_take("world_quaternion", R"("samples": {"Hips": {"position": [[0], [0], [0]]},)"
                                                    R"( "Chest": {"rotation": [[1], [0], [0]]}})"),
                     "samples.Chest.rotation has 3 series; it needs four (W, X, Y and Z)"},
        refused_case{
            "UnknownForm", chest_take("xyz", "\"frames\": [[0, 0, 0, 0, 0, 0]]"),
            "joints[1] (\"Chest\"): \"rotation_form\" must be one of \"XYZ\", \"XZY\", \"YXZ\", \"YZX\", "
            "\"ZXY\", \"ZYX\", \"quaternion\", \"world_quaternion\", not \"xyz\""},
        refused_case{
            "FormNotAString",
            R"({"fps": 30, "joints": [{"name": "Hips", "rotation_form": 4}], "frames": [[0, 0, 0, 0, 0, 0]]})",
            "joints[0] (\"Hips\"): \"rotation_form\" must be one of \"XYZ\", \"XZY\", \"YXZ\", \"YZX\", "
            "\"ZXY\", \"ZYX\", \"quaternion\", \"world_quaternion\", not a number"},
        refused_case{
            "FormWithoutRotationChannels",
            R"({"fps": 30, "joints": [{"name": "Hips", "channels": ["position"], "rotation_form": "quaternion"}],)"
            R"( "frames": [[0, 0, 0]]})",
            "joints[0] (\"Hips\"): \"rotation_form\" is \"quaternion\", but the joint has no rotation "
            "channels"}),
    [](auto const& test) { return std::string(test.param.label); });

} // namespace
