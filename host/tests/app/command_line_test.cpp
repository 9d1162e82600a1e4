// Wrong command lines: one "take_export: " message naming the argument at
// fault, CLI11's status (above 100), nothing written; and the two checks
// that run once the command line is read (--frames against memory, a
// plug-in named without a directory).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_options;
using take_export_tests::run_take_export;

struct bad_command {
    char const* label;
    std::vector<std::string> arguments; // OUT is replaced by a file in a scratch directory
    int status;
    std::string message; // the start of standard error
};

void PrintTo(bad_command const& command, std::ostream* out) { *out << command.label; }

std::vector<bad_command> const bad_commands{
    {"MistypedOption",
     {"--tkae", "take.json", "-o", "OUT"},
     109,
     "take_export: not an option or an argument take_export takes: --tkae take.json\n"},
    {"StrayWord",
     {"--demo", "-o", "OUT", "extra"},
     109,
     "take_export: not an option or an argument take_export takes: extra\n"},
    {"NoSource", {"-o", "OUT"}, 106, "take_export: Exactly 1 option from [--list,--demo,--take] is required"},
    {"NoOutput", {"--demo"}, 105, "take_export: -o: --demo and --take need an output file"},
    {"FpsNotANumber",
     {"--demo", "--fps", "nan", "-o", "OUT"},
     105,
     "take_export: --fps: must be a finite number, not nan\n"},
    {"FpsInfinite",
     {"--demo", "--fps", "inf", "-o", "OUT"},
     105,
     "take_export: --fps: must be a finite number, not inf\n"},
    {"FramesWithTake",
     {"--take", EXAMPLE_TAKE, "--frames", "3", "-o", "OUT"},
     105,
     "take_export: --frames: applies to the built-in take (--demo) only\n"},
    {"FpsWithList",
     {"--list", "--fps", "60"},
     105,
     "take_export: --fps: applies to the built-in take (--demo) and to sensor files (--take)\n"},
    {"SkeletonWithDemo",
     {"--demo", "--skeleton", "skeleton.bvh", "-o", "OUT"},
     105,
     "take_export: --skeleton: applies to sensor files (--take) only\n"},
    {"OutputWithList",
     {"--list", "-o", "OUT"},
     105,
     "take_export: --output: does not apply to --list, which lists every exporter\n"},
    {"PrecisionWithList",
     {"--list", "--precision", "3"},
     105,
     "take_export: --precision: does not apply to --list"},
    {"FramesZero",
     {"--demo", "--frames", "0", "-o", "OUT"},
     105,
     "take_export: --frames: Value 0 not in range"},
};

class WrongCommandLine : public ::testing::TestWithParam<bad_command> {};

TEST_P(WrongCommandLine, IsOneMessageNamingTheArgument) {
    test_support::scratch_dir dir;
    std::vector<std::string> arguments = GetParam().arguments;
    for (auto& word : arguments)
        if (word == "OUT")
            word = dir.file("out.bvh");
    auto const result = run_take_export(arguments);
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    EXPECT_EQ(result.err.rfind(GetParam().message, 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, WrongCommandLine, ::testing::ValuesIn(bad_commands),
                         [](auto const& test) { return std::string(test.param.label); });

// A count whose take could never be held is refused before it is built.
TEST(FramesOption, BeyondMemoryIsRefusedWithTheNeed) {
    test_support::scratch_dir dir;
    auto const result = run_take_export({"--demo", "--frames", "100000000", "-o", dir.file("walk.bvh")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err.rfind("take_export: --frames 100000000: 100000000 frames of 66 values need 52800 MB of "
                         "memory, more than the ",
                         0),
        0u)
        << result.err;
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

// "--plugin export_bvh.so" means the file in the working directory, as any
// file name on a command line does, not a search of the library path.
TEST(PluginOption, NameWithoutSlashIsInTheWorkingDirectory) {
    test_support::scratch_dir dir;
    std::filesystem::copy_file(EXPORT_BVH_PLUGIN_PATH, dir.file("export_bvh.so"));
    run_options here;
    here.directory = dir.path().string();
    auto const found =
        run_take_export({"--plugin", "export_bvh.so", "--demo", "--frames", "2", "-o", "walk.bvh"}, here);
    EXPECT_EQ(found.status, 0) << found.err;

    test_support::scratch_dir empty;
    here.directory = empty.path().string();
    auto const missing = run_take_export({"--plugin", "export_bvh.so", "--list"}, here);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("take_export: ./export_bvh.so: cannot open shared object file", 0), 0u)
        << missing.err;
}

} // namespace
