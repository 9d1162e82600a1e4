// Wrong command lines: one "take_export: " message in words naming the
// argument at fault, status 2 whatever the parser calls the mistake,
// nothing written; and what the command line offers beyond exporting:
// --help, --version, -q, "-" for the standard streams, --output-dir made.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_options;
using take_export_tests::run_result;
using take_export_tests::run_take_export;
using test_support::read_file;
using test_support::write_file;

// Runs take_export with wrong and with unusual command lines and compares exit status, standard
// output and standard error. A table of wrong ones goes through one parameterized test, which
// expects this status, an exact message and an untouched directory. The remaining tests cover the
// memory check for frame counts, plug-in lookup, help and version text, quiet runs, standard
// streams and the making of output directories. Status 1 is kept apart from this one: it stands
// for a run that was asked for properly and then failed.
constexpr int usage_status = 2;

// Message holds neither the "take_export: " in front nor the line pointing to --help after it. The
// test adds both, so a row states just its own part.
struct bad_command {
    char const* label;
    std::vector<std::string> arguments; // OUT is replaced by a file in a scratch directory
    std::string message; // the first line of standard error
};

// Shows the label when GoogleTest prints the parameter, in place of the struct's raw bytes.
void PrintTo(bad_command const& command, std::ostream* out) { *out << command.label; }

// Several rows mark the border between two messages. "nan", "inf" and "0x1e" are forms that C's
// strtod reads, yet they must be called not a number. A count of -3 is "not a whole number", while
// 0 is whole but below the range. The 23-digit count does not fit 64 bits and must still be
// reported as out of range, not as unreadable. A row that names an output uses OUT or -, so a
// program that wrongly went ahead would write into the scratch directory or to standard output.
std::vector<bad_command> const bad_commands{
    {"MistypedOption",
     {"--tkae", "take.json", "-o", "OUT"},
     "not an option or an argument take_export takes: --tkae take.json"},
    {"StrayWord", {"--demo", "-o", "OUT", "extra"}, "not an option or an argument take_export takes: extra"},
    {"NoSource", {"-o", "OUT"}, "give one of --list, --demo and --take"},
    {"TwoSources", {"--demo", "--list"}, "--list, --demo and --take do different things: give one of them"},
    {"NoOutput", {"--demo"}, "-o: --demo and --take need an output file (or --save-take or --preview)"},
    {"FpsNotANumber", {"--demo", "--fps", "abc", "-o", "OUT"}, "--fps: abc is not a number"},
    {"FpsNaN", {"--demo", "--fps", "nan", "-o", "OUT"}, "--fps: nan is not a number"},
    {"FpsInfinite", {"--demo", "--fps", "inf", "-o", "OUT"}, "--fps: inf is not a number"},
    {"FpsHexadecimal", {"--demo", "--fps", "0x1e", "-o", "OUT"}, "--fps: 0x1e is not a number"},
    {"FpsOutOfRange", {"--demo", "--fps", "1e6", "-o", "OUT"}, "--fps: 1e6 is out of range: 0.001 to 100000"},
    {"FpsWithoutValue", {"--demo", "-o", "OUT", "--fps"}, "--fps needs a value"},
    {"FpsEmpty", {"--demo", "--fps", "", "-o", "OUT"}, "--fps: an empty value is not a number"},
    {"FramesZero", {"--demo", "--frames", "0", "-o", "OUT"}, "--frames: 0 is out of range: 1 to 100000000"},
    {"FramesNegative", {"--demo", "--frames", "-3", "-o", "OUT"}, "--frames: -3 is not a whole number"},
    {"FramesFraction", {"--demo", "--frames", "2.5", "-o", "OUT"}, "--frames: 2.5 is not a whole number"},
    {"FramesHuge",
     {"--demo", "--frames", "99999999999999999999999", "-o", "OUT"},
     "--frames: 99999999999999999999999 is out of range: 1 to 100000000"},
    {"FramesWithTake",
     {"--take", EXAMPLE_TAKE, "--frames", "3", "-o", "OUT"},
     "--frames: applies to the built-in take (--demo) only"},
    {"FpsWithList",
     {"--list", "--fps", "60"},
     "--fps: applies to the built-in take (--demo), to sensor and scene files and to BVH files without a "
     "frame time (--take)"},
    {"SkeletonWithDemo",
     {"--demo", "--skeleton", "skeleton.bvh", "-o", "OUT"},
     "--skeleton: applies to sensor files (--take) only"},
    {"ScaleWithDemo",
     {"--demo", "--scale", "2", "-o", "OUT"},
     "--scale: applies to scene files given with --take only"},
    {"AnimationAllWithoutOutputDir",
     {"--take", EXAMPLE_TAKE, "--animation", "all", "-o", "OUT"},
     "--animation: all writes one file per animation: it needs --output-dir"},
    {"OutputWithList",
     {"--list", "-o", "OUT"},
     "--output: does not apply to --list, which lists every exporter"},
    {"PrecisionWithList",
     {"--list", "--precision", "3"},
     "--precision: does not apply to --list, which lists every exporter"},
    {"PrecisionAboveWhatIsWritten",
     {"--demo", "--precision", "801", "-o", "OUT"},
     "--precision: 801 is out of range: 1 to 800"},
    {"PrecisionZero",
     {"--demo", "--precision", "0", "-o", "OUT"},
     "--precision: 0 is out of range: 1 to 800"},
    {"JobsWithoutOutputDir", {"--demo", "--jobs", "2", "-o", "OUT"}, "--jobs: applies to --output-dir only"},
    {"JobsZero",
     {"--take", EXAMPLE_TAKE, "--output-dir", "OUT", "--jobs", "0"},
     "--jobs: 0 is out of range: 1 to 1024"},
    {"PosesOutOfRange",
     {"--demo", "--preview", "OUT", "--preview-poses", "65"},
     "--preview-poses: 65 is out of range: 1 to 64"},
    {"UpAxisUnknown", {"--demo", "--preview", "OUT", "--up", "x"}, "--up: x is not one of y, z, auto"},
    {"SeveralTakesWithoutOutputDir",
     {"--take", EXAMPLE_TAKE, EXAMPLE_TAKE, "-o", "OUT"},
     "--take: several files need --output-dir"},
    {"StandardInputIntoOutputDir",
     {"--take", "-", "--output-dir", "OUT"},
     "--output-dir: takes files by name: standard input (-) has none to name its output after"},
    {"TwoOutputsOnStandardOutput",
     {"--demo", "-o", "-", "--save-take", "-"},
     "--save-take: - is standard output, which -o - writes already"},
};

// Empty because the parameter is the whole case; the scratch directory is made in the test body.
class WrongCommandLine : public ::testing::TestWithParam<bad_command> {};

TEST_P(WrongCommandLine, IsOneMessageNamingTheArgument) {
    test_support::scratch_dir dir;
    // A copy, since the parameter is constant and the placeholder has to be replaced.
    std::vector<std::string> arguments = GetParam().arguments;
    // Replaces whole words equal to OUT. An argument that merely contains these letters is left as
    // it is.
    for (auto& word : arguments)
        if (word == "OUT")
            word = dir.file("out.bvh");
    auto const result = run_take_export(arguments);
    EXPECT_EQ(result.status, usage_status) << result.err;
    // Compared in full and not by fragment, so a second message or a line of the parser's own
    // would fail the test.
    EXPECT_EQ(result.err,
              "take_export: " + GetParam().message + "\nRun take_export --help for the options.\n");
    EXPECT_EQ(result.out, "");
    // Covers OUT used as a file, as a preview and as an output directory: none of them may have
    // been made before the command line was refused.
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

// The labels become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Commands, WrongCommandLine, ::testing::ValuesIn(bad_commands),
                         [](auto const& test) { return std::string(test.param.label); });

// A count whose take could never be held is refused before it is built:
// the command line asks for what cannot be, a usage error too.
TEST(FramesOption, BeyondMemoryIsRefusedWithTheNeed) {
    test_support::scratch_dir dir;
    // 100000000 is the largest count the range check lets through, so the refusal has to come from
    // the memory check. At 8 bytes a value, a frame of 66 values takes 528 bytes, and 100000000 of
    // them take 52800 MB, counting a million bytes to the MB.
    auto const result = run_take_export({"--demo", "--frames", "100000000", "-o", dir.file("walk.bvh")});
    EXPECT_EQ(result.status, usage_status);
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
    // The plug-in is copied next to where the program will run, so the bare name can be found
    // there.
    std::filesystem::copy_file(EXPORT_BVH_PLUGIN_PATH, dir.file("export_bvh.so"));
    // These options set the directory the program runs in, which is what a relative name is
    // resolved against.
    run_options here;
    here.directory = dir.path().string();
    // The output name is relative as well, so walk.bvh lands in the scratch directory.
    auto const found =
        run_take_export({"--plugin", "export_bvh.so", "--demo", "--frames", "2", "-o", "walk.bvh"}, here);
    EXPECT_EQ(found.status, 0) << found.err;

    // The same bare name from a directory without the plug-in. Had the library path been searched,
    // a copy installed elsewhere could be loaded and the mistake would go unnoticed.
    test_support::scratch_dir empty;
    here.directory = empty.path().string();
    auto const missing = run_take_export({"--plugin", "export_bvh.so", "--list"}, here);
    EXPECT_EQ(missing.status, 1);
    // The ./ in the message shows that the name was made a path before loading. The dynamic loader
    // searches its library path for names without a slash, so this prefix is what prevents the
    // search.
    EXPECT_EQ(missing.err.rfind("take_export: ./export_bvh.so: cannot open shared object file", 0), 0u)
        << missing.err;
}

} // namespace

namespace {

// A final newline adds no empty line at the end: "a\nb\n" gives two entries. Empty text gives an
// empty vector, on which front() and back() must not be called.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// On standard output, in 80 columns, every option with the word its value
// stands for and none of the parser's type names, checks or defaults.
TEST(HelpOption, FitsEightyColumnsInWords) {
    auto const result = run_take_export({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // size() counts bytes, which equals columns as long as the help text is plain ASCII.
    for (auto const& line : lines_of(result.out))
        EXPECT_LE(line.size(), 80u) << line;
    // Fragments that an option parser's generated help might contain: type names, range checks, a
    // default value and group headings. Finding one means that some option still lacks its own
    // wording.
    for (char const* parser_word : {"UINT", "FLOAT", "TEXT", "INT", "Needs:", "in [", "=120", "{y,z,auto}",
                                    "FINITE", "REQUIRED", "Option Group"})
        EXPECT_EQ(result.out.find(parser_word), std::string::npos) << parser_word;
    // The names are looked up together with their value words, so an option listed without its
    // FILE or N fails too. The last entry checks that the exit statuses are explained.
    for (char const* option : {"--take FILE", "-o,--output FILE", "--frames N", "--fps F", "--up AXIS",
                               "-q,--quiet", "--version", "2 a wrong command line"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

// The project's version as git describes the tree (the packages take it
// from the same cmake/tree-version.cmake; scripts/test-packages.sh checks
// that the installed program says its package's version), also at the
// end of --list and in the manual page.
TEST(VersionOption, IsTheProgramsOwnEverywhereItShows) {
    auto const version = run_take_export({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // A prefix check, so the program may print more after the configured version text. The exact
    // string it prints is then taken as the reference for the other places.
    ASSERT_EQ(version.out.rfind("take_export " PROJECT_VERSION_TEXT, 0), 0u) << version.out;
    ASSERT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
    // Cuts off the 12 characters of "take_export " and the final newline: from "take_export
    // 1.2\n", 16 characters long, it keeps 16 - 13 = 3, which is "1.2". The two assertions above
    // guarantee at least 13 characters, without which the subtraction would wrap around.
    std::string const number = version.out.substr(std::string("take_export ").size(),
                                                  version.out.size() - std::string("take_export \n").size());
    auto const list = run_take_export({"--list"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The version has to be the last line of the list, with the same text as --version prints and
    // not just a similar one.
    EXPECT_EQ(lines_of(list.out).back(), "take_export " + number);
    std::string const page = read_file(MAN_PAGE);
    // The first line of the page is compared whole, including its date, so a new date in the page
    // has to be entered here as well.
    EXPECT_EQ(lines_of(page).front(),
              ".TH TAKE_EXPORT 1 \"December 2026\" \"export_bvh " + number + "\" \"User Commands\"");
    // CMake marks values to be filled in as @NAME@, so an @ left in the page would point to one
    // that was not replaced.
    EXPECT_EQ(page.find('@'), std::string::npos);
}

// -q leaves out the success and progress lines, never a warning or an
// error.
TEST(QuietOption, LeavesOutSuccessLinesOnly) {
    // Runs the same command lines with and without -q. The four cases are a single export with a
    // preview, a batch, a failing input and an export that warns.
    test_support::scratch_dir dir;
    struct quiet_run {
        std::vector<std::string> arguments;
        int status;
        std::string err; // FILE is the scratch directory's file
    };
    // A copy named take.json, so the batch case writes take.bvh.
    std::string const take = dir.file("take.json");
    write_file(take, read_file(EXAMPLE_TAKE));
    // In the last case 120 frames per second is 0.008333 s a frame, which one significant digit
    // rounds to 0.008. Thirty frames then last 0.24 s and not 0.25 s. The 0.01 s missing is 1.2
    // frames of 0.008333 s, more than a frame, and so the warning appears even with -q.
    for (auto const& [arguments, status, err] : std::vector<quiet_run>{
             {{"--demo", "--frames", "3", "-o", dir.file("walk.bvh"), "--preview", dir.file("walk.svg")},
              0,
              ""},
             {{"--take", take, "--output-dir", dir.file("out")}, 0, ""},
             {{"--take", dir.file("missing.json"), "-o", dir.file("x.bvh")},
              1,
              "take_export: " + dir.file("missing.json") +
                  ": cannot be opened for reading: No such file or directory\n"},
             {{"--demo", "--frames", "30", "--fps", "120", "--precision", "1", "-o", dir.file("coarse.bvh")},
              0,
              "take_export: warning: " + dir.file("coarse.bvh") +
                  ": Frame Time 0.008 (125 fps) makes the 30 frames play 0.01 s short of 0.25 s, 1.2 frames "
                  "off; "
                  "--precision 2 keeps the length within a frame\n"}}) {
        // The list is copied so that the original, without -q, can be run again below.
        std::vector<std::string> quiet = arguments;
        quiet.push_back("-q");
        auto const result = run_take_export(quiet);
        EXPECT_EQ(result.status, status) << result.err;
        // An exact comparison: for a successful case without warnings, standard error must be
        // empty.
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.out, "");
        // The contrast run. Without it the test would also pass if the program had stopped
        // printing its success lines altogether.
        auto const told = run_take_export(arguments);
        EXPECT_EQ(told.status, status);
        // A failed export has no success line to look for, so just the status is compared in that
        // case.
        if (status == 0) {
            EXPECT_NE(told.err.find("wrote "), std::string::npos) << told.err;
            EXPECT_EQ(told.out, "");
        }
    }
    // The directory out did not exist before, so this also shows that a quiet batch makes it and
    // exports into it.
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/take.bvh")));
}

// "-" and the names of the program's own descriptors: through pipes, the
// very file a run with file names writes.
TEST(StandardStreams, PipesCarryWhatFilesDo) {
    // Exports an input by file name, then passes the same bytes through pipes and expects
    // identical output. JSON and BVH both arrive under the name "-", so the program has to tell
    // them apart by their content.
    test_support::scratch_dir dir;
    ASSERT_EQ(run_take_export({"--demo", "--frames", "200", "-o", dir.file("walk.bvh")}).status, 0);
    struct piped {
        char const* label;
        std::string input; // the take file
        // Two words, the option and its value. The check of the success line reads the second one.
        std::vector<std::string> output; // how standard output is named
    };
    for (auto const& [label, input, output] :
         std::vector<piped>{{"JsonDash", EXAMPLE_TAKE, {"-o", "-"}},
                            {"BvhDash", dir.file("walk.bvh"), {"-o", "-"}},
                            {"DevStdout", EXAMPLE_TAKE, {"-o", "/dev/stdout"}},
                            {"DevFd", dir.file("walk.bvh"), {"--output", "/dev/fd/1"}},
                            {"ProcSelfFd", EXAMPLE_TAKE, {"-o", "/proc/self/fd/1"}}}) {
        // Made anew for each case under the same name, so the comparison below is with this case's
        // own input.
        auto const from_files = run_take_export({"--take", input, "-o", dir.file("from_files.bvh")});
        ASSERT_EQ(from_files.status, 0) << label << ": " << from_files.err;
        run_options pipes;
        pipes.piped_input = read_file(input);
        // Standard output must be a pipe here, since the names under /dev and /proc refer to
        // whatever the program's descriptor 1 is.
        pipes.piped_output = true;
        std::vector<std::string> arguments{"--take", "-"};
        arguments.insert(arguments.end(), output.begin(), output.end());
        auto const piped_run = run_take_export(arguments, pipes);
        EXPECT_EQ(piped_run.status, 0) << label << ": " << piped_run.err;
        // Byte for byte, so a status line that strayed onto standard output would spoil the match.
        EXPECT_EQ(piped_run.out, read_file(dir.file("from_files.bvh"))) << label;
        // The success line goes to standard error because standard output carries the take. It
        // says "standard output" for a dash and otherwise repeats the name as given, such as
        // /dev/fd/1.
        EXPECT_EQ(piped_run.err.rfind(
                      "wrote " + (output[1] == "-" ? std::string("standard output") : output[1]) + ": ", 0),
                  0u)
            << piped_run.err;
    }
    // The piped runs must leave nothing behind in this directory, neither a temporary file nor one
    // named after a stream.
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"from_files.bvh", "walk.bvh"}));
}

// Broken input on standard input is named so.
TEST(StandardStreams, StandardInputIsNamedInMessages) {
    run_options pipes;
    // 11 bytes that break off after a comma, so the error is at byte 12, one past the end. The
    // input has no file name, and the message must say "standard input" where a path would stand.
    pipes.piped_input = "{\"fps\": 30,";
    pipes.piped_output = true;
    auto const result = run_take_export({"--take", "-", "-o", "-"}, pipes);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("take_export: standard input: invalid JSON at byte 12: ", 0), 0u)
        << result.err;
    // Output is being piped, so a program that wrote its header before reading the whole take
    // would show it here.
    EXPECT_EQ(result.out, "");
}

// Made as mkdir -p would; one that cannot be made fails once, before any
// input is read (the missing inputs would each say so).
TEST(OutputDirOption, IsMadeOrFailsOnceBeforeReading) {
    test_support::scratch_dir dir;
    // Neither new nor deeper exists yet, so both levels have to be made.
    auto const made = run_take_export({"--take", EXAMPLE_TAKE, "--output-dir", dir.file("new/deeper")});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("new/deeper/wave.bvh")));

    // A plain file where a parent directory would have to be, which makes the creation fail with
    // the system's "Not a directory".
    write_file(dir.file("plain"), "a file\n");
    // None of the three inputs exists. If they were opened first, standard error would hold their
    // messages too, and the exact comparison below would fail.
    auto const refused = run_take_export({"--take", dir.file("a.json"), dir.file("b.json"),
                                          dir.file("c.json"), "--output-dir", dir.file("plain/out")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "take_export: " + dir.file("plain/out") + ": cannot be made a directory: Not a directory\n");
    EXPECT_EQ(refused.out, "");
}

} // namespace
