// take_export --take ... --output-dir DIR: every file exported as if alone,
// failures reported one per file without stopping the others, names that
// collide refused before anything is written, and a progress line only on
// a terminal.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_result;
using take_export_tests::run_take_export;
using test_support::read_file;
using test_support::write_file;

// Runs take_export on several inputs at once and holds the results against runs on the same inputs
// one at a time. A shared set of inputs mixes three good files with a broken one, and the tests
// built on it check the files written, the exit status and the exact wording on standard error.
// Further cases cover warnings, clashing or self-overwriting output names and refused option
// combinations. The last test runs the program on a pseudo-terminal, because progress is drawn
// there and not into a pipe.
std::string const odd_bvh = "HIERARCHY\r\nROOT Hips\r\n{\r\n\tOFFSET 0 90 0\r\n"
                            "\tCHANNELS 6 Xrotation Yrotation Zrotation Xposition Yposition Zposition\r\n"
                            "\tEnd Site\r\n\t{\r\n\t\tOFFSET 0 10 0\r\n\t}\r\n}\r\n"
                            "MOTION\r\nFrames: 2\r\nFrame Time: 0.5\r\n1 2 3 4 5 6\r\n7 8 9 10 11 12\r\n";

// walk.bvh (written by the plug-in), odd.bvh, wave.json and a broken file.
struct inputs {
    // Declared ahead of the file list and filled by the constructor. The paths in the list point
    // into this directory, so the object has to outlive the runs that use them.
    test_support::scratch_dir dir;
    std::vector<std::string> files;
    // Uses EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be
    // used in a constructor. If the demo export fails, the test goes on and its later checks fail
    // too.
    inputs() {
        EXPECT_EQ(run_take_export({"--demo", "--frames", "30", "-o", dir.file("walk.bvh")}).status, 0);
        // Carriage returns, tabs and rotation channels ahead of the position channels: valid BVH
        // in a layout unlike that of the other inputs.
        write_file(dir.file("odd.bvh"), odd_bvh);
        // Copied under a known name, because a batch names its output after the input: wave.json
        // becomes wave.bvh.
        write_file(dir.file("wave.json"), read_file(EXAMPLE_TAKE));
        write_file(dir.file("broken.bvh"), "HIERARCHY\nROOT\n");
        // The broken file is third, ahead of wave.json. With one worker this shows that a failure
        // does not keep a later file from being exported.
        files = {dir.file("walk.bvh"), dir.file("odd.bvh"), dir.file("broken.bvh"), dir.file("wave.json")};
    }
};

// Does the whole batch with one worker and with three and expects the same files and messages,
// apart from the worker count in the summary.
TEST(BatchExport, WritesEachFileAsAloneAndReportsEachFailure) {
    inputs in;
    for (std::string jobs : {"1", "3"}) {
        SCOPED_TRACE("jobs " + jobs);
        // A new directory for each worker count, so files from the first round cannot stand in for
        // ones the second failed to write.
        test_support::scratch_dir out;
        auto arguments = std::vector<std::string>{"--take"};
        arguments.insert(arguments.end(), in.files.begin(), in.files.end());
        arguments.insert(arguments.end(), {"--output-dir", out.path().string(), "--jobs", jobs});
        run_result const result = run_take_export(arguments);
        // One failed input is enough for status 1, although the other three were exported.
        EXPECT_EQ(result.status, 1);
        // The failure as it happens, then the summary, all on standard
        // error; not a terminal: no progress line.
        std::string const failure =
            "take_export: " + in.dir.file("broken.bvh") + ": line 2: ROOT needs a joint name\n";
        // rfind with position 0 tests for a prefix. It has to be an ASSERT: the next line cuts at
        // failure.size(), and substr throws if the text is shorter than that.
        ASSERT_EQ(result.err.rfind(failure, 0), 0u) << result.err;
        std::string const summary = result.err.substr(failure.size());
        // Stops at "in " because the elapsed time that follows differs from run to run.
        EXPECT_EQ(summary.rfind("wrote 3 files of 4 into " + out.path().string() + " in ", 0), 0u) << summary;
        EXPECT_NE(summary.find(" with " + jobs + (jobs == "1" ? " worker; " : " workers; ") +
                               "1 file laid out anew (exported alone, each says how); 1 failed\n"),
                  std::string::npos)
            << summary;
        // One newline means that the summary is a single line and nothing comes after it.
        EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1);
        EXPECT_EQ(result.out, "");
        // No broken.bvh here: the failed input leaves neither an output nor a temporary file.
        EXPECT_EQ(directory_entries(out.path()),
                  (std::vector<std::string>{"odd.bvh", "walk.bvh", "wave.bvh"}));
        for (char const* name : {"walk", "odd", "wave"}) {
            // The comparison goes through std::string, since comparing two char pointers would
            // compare addresses and not text.
            std::string const input = name == std::string("wave") ? in.dir.file("wave.json")
                                                                  : in.dir.file(name + std::string(".bvh"));
            // The single export goes to the input directory, so it does not disturb the listing of
            // the batch's output. The same name is reused for the three files.
            ASSERT_EQ(run_take_export({"--take", input, "-o", in.dir.file("alone.bvh")}).status, 0);
            EXPECT_EQ(read_file(out.file(name + std::string(".bvh"))), read_file(in.dir.file("alone.bvh")))
                << name;
        }
    }
}

// Quirks warned of per file, --fps for a frame time of 0, and position
// channels repeating their offsets dropped, as when exported alone.
TEST(BatchExport, WarnsOfQuirksAndPreparesPositionsAsAlone) {
    test_support::scratch_dir in, out;
    write_file(in.file("zero_time.bvh"), "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 1 Xrotation\n"
                                         "  End site\n  {\n    OFFSET 0 0 0\n  }\n}\n"
                                         "MOTION\nFrames: 1\nFrame Time: 0\n10\n");
    // Leg's position values differ from its offset by at most 0.000005, close enough to count as
    // repeating it, so these channels are expected to be dropped.
    write_file(in.file("repeating.bvh"),
               "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 1 Xrotation\n"
               "  JOINT Leg\n  {\n    OFFSET 15.7357 0 0\n"
               "    CHANNELS 4 Xposition Yposition Zposition Xrotation\n"
               "    End Site\n    {\n      OFFSET 0 0 0\n    }\n  }\n}\n"
               "MOTION\nFrames: 1\nFrame Time: 0.5\n10 15.7357 0.000005 -0.000001 20\n");
    // 50 frames per second gives the 0.02 s that the warning names, from 1 / 50.
    run_result const result =
        run_take_export({"--take", in.file("zero_time.bvh"), in.file("repeating.bvh"), "--output-dir",
                         out.path().string(), "--fps", "50", "--jobs", "2"});
    // Warnings alone do not make the batch fail.
    EXPECT_EQ(result.status, 0) << result.err;
    std::string const warning = "take_export: warning: " + in.file("zero_time.bvh") + ": ";
    std::string const warnings =
        warning + "line 6: 1 End Site in other letter case (\"End site\"), read as End Site\n" + warning +
        "line 13, column 13: Frame Time is 0; read at 0.02 s per frame, as --fps says\n";
    // The warnings first, then the summary, all on standard error.
    EXPECT_EQ(result.err.substr(0, warnings.size()), warnings);
    EXPECT_NE(result.err.find("; 2 files laid out anew (exported alone, each says how)\n", warnings.size()),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    for (char const* name : {"zero_time", "repeating"}) {
        // Passes the same --fps as the batch, or the file with a zero frame time could not be
        // compared on equal terms.
        run_result const alone = run_take_export(
            {"--take", in.file(name + std::string(".bvh")), "-o", in.file("alone.bvh"), "--fps", "50"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(read_file(out.file(name + std::string(".bvh"))), read_file(in.file("alone.bvh"))) << name;
    }
    // The four input channels have become three rotations, with the offset kept. This checks the
    // result itself, which the comparison above would miss if both runs went wrong in the same
    // way.
    EXPECT_NE(read_file(out.file("repeating.bvh")).find("OFFSET 15.7357 0 0\n    CHANNELS 3 Xrotation"),
              std::string::npos);
}

TEST(BatchExport, RefusesInputsThatWouldWriteTheSameFile) {
    inputs in;
    test_support::scratch_dir out;
    write_file(in.dir.file("walk.json"), read_file(EXAMPLE_TAKE));
    // wave.json comes first and clashes with nothing, yet the directory must stay empty: the names
    // have to be compared before the first export starts.
    run_result const result =
        run_take_export({"--take", in.dir.file("wave.json"), in.dir.file("walk.bvh"),
                         in.dir.file("walk.json"), "--output-dir", out.path().string()});
    // The command line is well formed, so this is an ordinary failure with status 1 and not a
    // usage error with status 2.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "take_export: " + in.dir.file("walk.bvh") + " and " + in.dir.file("walk.json") +
                              " would both be written to " + out.file("walk.bvh") + "\n");
    EXPECT_TRUE(directory_entries(out.path()).empty());
}

// The output directory is the input directory, so odd.bvh would be written onto itself while
// wave.json gets a new name. The first must fail untouched and the second must still be exported.
TEST(BatchExport, NeverOverwritesItsInput) {
    inputs in;
    std::string const before = read_file(in.dir.file("odd.bvh"));
    // With -q the summary is left out, which allows the whole of standard error to be compared
    // with one message.
    run_result const result = run_take_export({"--take", in.dir.file("odd.bvh"), in.dir.file("wave.json"),
                                               "--output-dir", in.dir.path().string(), "-q"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "take_export: " + in.dir.file("odd.bvh") + ": the output " +
                              in.dir.file("odd.bvh") + " is this file itself; it is not overwritten\n");
    EXPECT_EQ(read_file(in.dir.file("odd.bvh")), before);
    // An opened stream is enough to show that the other file was written.
    EXPECT_TRUE(std::ifstream(in.dir.file("wave.bvh")).good());
}

// Option combinations that do not fit together end with status 2, unlike the failed files above,
// which give 1. The messages are matched by a fragment.
TEST(BatchExport, CommandLinesItRefuses) {
    inputs in;
    struct refused {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (auto const& c : std::vector<refused>{
             {{"--take", in.files[0], in.files[1], "-o", in.dir.file("x.bvh")},
              "several files need --output-dir"},
             {{"--take", in.files[0], "--output-dir", in.dir.path().string(), "-o", in.dir.file("x.bvh")},
              "-o, --save-take and --preview go with a single --take"},
             {{"--demo", "--output-dir", in.dir.path().string()}, "exports --take files"},
             {{"--take", in.files[0], "-o", in.dir.file("x.bvh"), "--jobs", "2"},
              "--jobs: applies to --output-dir only"},
         }) {
        run_result const result = run_take_export(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST(BatchExport, DrawsProgressOnlyOnATerminal) {
    inputs in;
    test_support::scratch_dir out;
    std::vector<std::string> words{TAKE_EXPORT_PATH, "--take"};
    words.insert(words.end(), in.files.begin(), in.files.end());
    words.insert(words.end(), {"--output-dir", out.path().string(), "--jobs", "1"});
    // execv takes pointers to writable characters, and these point into the strings in words. That
    // vector must not change from here on, since growing it could move the strings.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int terminal = -1;
    // Gives the child a new terminal as its standard input, output and error, and the parent the
    // other end, so the program sees a terminal and draws its progress.
    pid_t const child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Reads until the child has closed its end, which Linux reports as an error and not as end of
    // file, so both end the loop. This comes before waitpid: a child writing to a full terminal
    // buffer would wait for a reader and not exit.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    // The broken input is part of this batch too, hence status 1.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Searches from the end, because the progress line is redrawn and the last drawing is the one
    // to look at.
    std::size_t const drawn = seen.rfind("/4 files, ");
    ASSERT_NE(drawn, std::string::npos) << seen;
    // The last drawing is cleared before anything else is written.
    std::size_t const rate = seen.find(" files/s", drawn);
    ASSERT_NE(rate, std::string::npos) << seen;
    // " files/s" is 8 characters long, so the check starts right behind it. The four characters
    // expected there return the cursor to the start of the line and erase it, and the summary then
    // begins on an empty line.
    EXPECT_EQ(seen.compare(rate + 8, 4, "\r\033[K"), 0) << seen;
    EXPECT_NE(seen.find("wrote 3 files of 4", rate), std::string::npos) << seen;
}

} // namespace
