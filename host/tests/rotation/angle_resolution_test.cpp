// The warning for a joint whose angles grew, to stay continuous, to where
// the written numbers no longer resolve a thousandth of a degree: when it
// comes, what it says, and that take_export gives it once per joint.
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/rotation/angle_resolution.hpp"
#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export::angle_reach;
using take_export::angle_resolution_warning;

struct warning_case {
    double largest;
    int precision;
    std::vector<std::string> says; // empty: no warning
};

void PrintTo(warning_case const& c, std::ostream* out) { *out << c.largest << " at " << c.precision; }

class AngleResolution : public ::testing::TestWithParam<warning_case> {};

TEST_P(AngleResolution, WarnsOnlyWhereTheWrittenStepIsTooCoarse) {
    std::string const warning = angle_resolution_warning({"Spin", GetParam().largest}, GetParam().precision);
    if (GetParam().says.empty()) {
        EXPECT_EQ(warning, "");
        return;
    }
    EXPECT_EQ(warning.rfind("joint \"Spin\": ", 0), 0u) << warning;
    for (auto const& words : GetParam().says)
        EXPECT_NE(warning.find(words), std::string::npos) << words << " in: " << warning;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AngleResolution,
    ::testing::Values(
        // Within a half turn the step is what the precision gives anywhere.
        warning_case{179.9, 1, {}}, warning_case{9999, 7, {}}, warning_case{11880, 8, {}},
        // 9999.9996 is written 10000.00 at 7 digits: a step of 0.01.
        warning_case{
            9999.9996, 7, {"reach 9999.9996 degrees", "step by 0.01 degrees", "--precision 8 keeps 0.001"}},
        warning_case{11880,
                     7,
                     {"reach 11880 degrees", "step by 0.01 degrees (7 significant digits)",
                      "--precision 8 keeps 0.001 degrees"}},
        // A thousand turns: 0.1 at 7 digits, and single precision's 1/32.
        warning_case{360000,
                     7,
                     {"step by 0.1 degrees (7 significant digits)", "no --precision keeps 0.001",
                      "which steps by 0.03125 degrees"}},
        warning_case{17880,
                     12,
                     {"step by 0.001953125 degrees (the step of a single-precision sample there)",
                      "no --precision keeps 0.001"}},
        // Three digits step by 1 degree already at 180: that step is kept.
        warning_case{400, 3, {}},
        warning_case{1000, 3, {"step by 10 degrees", "--precision 4 keeps 1 degrees"}}));

TEST(WrittenPrecision, IsTheOptionTruncatedOrSeven) {
    struct precision_case {
        std::map<std::string, double> options;
        int digits;
    };
    for (auto const& c : {precision_case{{}, 7},
                          {{{"precision", 9.8}}, 9},
                          {{{"precision", 1}}, 1},
                          {{{"precision", 0.5}}, 7},
                          {{{"precision", -3}}, 7},
                          {{{"precision", NAN}}, 7},
                          {{{"precision", 3e9}}, 7}})
        EXPECT_EQ(take_export::written_precision(c.options), c.digits);
}

// A joint given as quaternions that turns 120 degrees about X every frame:
// continuous angles of 0, 120, 240, ... up to 11880 at frame 99.
std::string spinning_take() {
    std::string frames;
    double const pi = std::acos(-1.0);
    for (int frame = 0; frame < 100; ++frame) {
        double const half = frame * 120 * pi / 360;
        frames += std::string(frame ? ", " : "") + "[0, 0, 0, " + std::to_string(std::cos(half)) + ", " +
                  std::to_string(std::sin(half)) + ", 0, 0]";
    }
    return R"({"fps": 30, "joints": [{"name": "Hips", "channels": ["position"]},)"
           R"( {"name": "Spin", "parent": "Hips", "offset": [0, 10, 0], "rotation_form": "quaternion"}],)"
           R"( "frames": [)" +
           frames + "]}";
}

TEST(AngleResolutionWarning, ComesOnceForTheJointAndNotWithEnoughDigits) {
    test_support::scratch_dir dir;
    std::string const take = dir.file("spin.json");
    test_support::write_file(take, spinning_take());
    auto const coarse = take_export_tests::run_take_export({"--take", take, "-o", dir.file("out.bvh"), "-q"});
    ASSERT_EQ(coarse.status, 0) << coarse.err;
    EXPECT_EQ(coarse.err,
              "take_export: warning: " + take +
                  ": joint \"Spin\": to stay continuous its angles reach 11880 degrees, where the "
                  "written numbers step by 0.01 degrees (7 significant digits); --precision 8 keeps "
                  "0.001 degrees\n");
    EXPECT_NE(test_support::read_file(dir.file("out.bvh")).find("0 0 0 11880 0 0\n"), std::string::npos);

    auto const fine = take_export_tests::run_take_export(
        {"--take", take, "-o", dir.file("out.bvh"), "--precision", "8", "-q"});
    ASSERT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");
}

} // namespace
