// Outputs that are not plain new files: special files (made with mknod in a
// scratch directory, never the real /dev but for /dev/full as standard
// output), streams cut part-way, links, the input itself, long
// names, files the user may not write, a file-size limit, and signals
// during the export. Whatever happens, the promise holds: one message and
// status 1 on failure, no temporary file left, nothing replaced that is
// not a regular file, an existing output untouched unless replaced whole.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_options;
using take_export_tests::run_take_export;
using test_support::read_file;
using test_support::write_file;

bool is_root() { return ::geteuid() == 0; }

mode_t file_type(std::string const& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & S_IFMT;
}

struct special_file {
    char const* label;
    unsigned major, minor; // of the character device
    int status;
    std::string message; // a part of it, when it fails
};

void PrintTo(special_file const& file, std::ostream* out) { *out << file.label; }

class SpecialOutput : public ::testing::TestWithParam<special_file> {};

// Written, never replaced by a regular file; its write error in the
// system's words.
TEST_P(SpecialOutput, IsWrittenInPlaceAndKeptAsItIs) {
    if (!is_root())
        GTEST_SKIP() << "mknod needs root";
    test_support::scratch_dir dir;
    std::string const device = dir.file("device");
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(GetParam().major, GetParam().minor)), 0);
    auto const result = run_take_export({"--demo", "--frames", "5", "-o", device});
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    if (GetParam().status != 0) {
        EXPECT_EQ(result.err, "take_export: " + device + ": " + GetParam().message + "\n");
    }
    EXPECT_EQ(file_type(device), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"device"});
}

INSTANTIATE_TEST_SUITE_P(Devices, SpecialOutput,
                         ::testing::Values(special_file{"Null", 1, 3, 0, ""},
                                           special_file{"Full", 1, 7, 1,
                                                        "writing failed: No space left on device"}),
                         [](auto const& test) { return std::string(test.param.label); });

TEST(SpecialOutputFile, FifoReaderGetsTheWholeFile) {
    test_support::scratch_dir dir;
    std::string const fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    auto const result = run_take_export({"--demo", "--frames", "5", "-o", fifo});
    reader.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received.rfind("HIERARCHY\nROOT Hips\n", 0), 0u);
    EXPECT_NE(received.find("Frames: 5\n"), std::string::npos);
    EXPECT_EQ(file_type(fifo), static_cast<mode_t>(S_IFIFO));
}

// A full standard output is a failure like a full file: the export's, and
// that of whatever else the program prints there.
TEST(StandardOutput, FullIsAReportedWriteError) {
    struct full_run {
        std::vector<std::string> arguments;
        std::string message;
    };
    run_options full;
    full.standard_output = "/dev/full";
    for (auto const& [arguments, message] :
         std::vector<full_run>{{{"--demo", "--frames", "5", "-o", "-"},
                                "standard output: writing failed: No space left on device"},
                               {{"--demo", "--frames", "5", "-o", "/dev/stdout"},
                                "/dev/stdout: writing failed: No space left on device"},
                               {{"--list"}, "standard output: No space left on device"},
                               {{"--version"}, "standard output: No space left on device"},
                               {{"--help"}, "standard output: No space left on device"}}) {
        auto const result = run_take_export(arguments, full);
        EXPECT_EQ(result.status, 1) << arguments[0];
        EXPECT_EQ(result.err, "take_export: " + message + "\n");
    }
}

// A stream cannot be taken back: a reader that goes away part-way has the
// first bytes, and the message says how many.
TEST(SpecialOutputFile, StreamCutPartWaySaysWhatTheReaderHas) {
    test_support::scratch_dir dir;
    std::string const fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader([&] {
        int const in = ::open(fifo.c_str(), O_RDONLY);
        char some[100];
        EXPECT_GT(::read(in, some, sizeof some), 0);
        ::close(in);
    });
    auto const result = run_take_export({"--demo", "--frames", "2000", "-o", fifo});
    reader.join();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("take_export: " + fifo + ": writing failed after ", 0), 0u) << result.err;
    EXPECT_NE(
        result.err.find(" bytes: Broken pipe (a stream cannot be taken back: its reader has the first "),
        std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"fifo"});
}

TEST(SpecialOutputFile, SocketAndDirectoryAreRefused) {
    test_support::scratch_dir dir;
    std::string const socket_path = dir.file("socket");
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    ::mkdir(dir.file("folder").c_str(), 0700);
    for (auto const& [output, message] : {std::pair<std::string, std::string>{socket_path, "is a socket"},
                                          {dir.file("folder"), "is a directory"}}) {
        auto const result = run_take_export({"--demo", "--frames", "2", "-o", output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("take_export: " + output + ": " + message, 0), 0u) << result.err;
    }
    ::close(fd);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"folder", "socket"}));
}

// Through a symbolic link, the file it leads to is replaced and the link
// stays; a dangling link gets its file.
TEST(LinkedOutput, ReplacesTheLinkedFileAndKeepsTheLink) {
    test_support::scratch_dir dir;
    write_file(dir.file("real.bvh"), "an earlier export\n");
    ASSERT_EQ(::symlink("real.bvh", dir.file("link.bvh").c_str()), 0);
    ASSERT_EQ(::symlink("new.bvh", dir.file("dangling.bvh").c_str()), 0);
    for (char const* link : {"link.bvh", "dangling.bvh"}) {
        auto const result = run_take_export({"--demo", "--frames", "2", "-o", dir.file(link)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(file_type(dir.file(link)), static_cast<mode_t>(S_IFLNK)) << link;
    }
    EXPECT_EQ(read_file(dir.file("real.bvh")).rfind("HIERARCHY\n", 0), 0u);
    EXPECT_EQ(read_file(dir.file("new.bvh")).rfind("HIERARCHY\n", 0), 0u);
    EXPECT_EQ(directory_entries(dir.path()),
              (std::vector<std::string>{"dangling.bvh", "link.bvh", "new.bvh", "real.bvh"}));
}

// The input under its own name, through a link or a hard link, as -o or
// --save-take: refused before anything is written.
TEST(SameFileOutput, TheInputIsNeverOverwritten) {
    test_support::scratch_dir dir;
    std::string const take = dir.file("take.json");
    std::string const original = read_file(EXAMPLE_TAKE);
    write_file(take, original);
    ASSERT_EQ(::symlink("take.json", dir.file("soft.json").c_str()), 0);
    ASSERT_EQ(::link(take.c_str(), dir.file("hard.json").c_str()), 0);
    for (char const* option : {"-o", "--save-take"})
        for (char const* name : {"take.json", "soft.json", "hard.json"}) {
            auto const result = run_take_export({"--take", take, option, dir.file(name)});
            EXPECT_EQ(result.status, 1) << option << " " << name;
            EXPECT_EQ(result.err, "take_export: " + dir.file(name) + ": is the input take " + take + " (" +
                                      option + " would overwrite it)\n");
        }
    // Standard output redirected onto the input (opened without
    // truncating it here), as -o - or through its name.
    run_options onto_input;
    onto_input.standard_output = take;
    for (auto const& [output, shown] :
         {std::pair<std::string, std::string>{"-", "standard output"}, {"/dev/stdout", "/dev/stdout"}}) {
        auto const result = run_take_export({"--take", take, "-o", output}, onto_input);
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.err,
                  "take_export: " + shown + ": is the input take " + take + " (-o would overwrite it)\n");
    }
    // Two outputs into one stream would run together.
    run_options piped;
    piped.piped_output = true;
    auto const both = run_take_export({"--take", take, "-o", "-", "--save-take", "/dev/stdout"}, piped);
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err,
              "take_export: /dev/stdout: is also the output file (-o); give them different names\n");
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(read_file(take), original);
    EXPECT_EQ(directory_entries(dir.path()),
              (std::vector<std::string>{"hard.json", "soft.json", "take.json"}));
}

// The longest name a file system takes is too long for ".NAME.XXXXXX":
// the staging name is shortened instead.
TEST(LongOutputName, TheLongestLegalNameIsWritten) {
    test_support::scratch_dir dir;
    long const longest = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 10);
    std::string const name = std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".bvh";
    auto const result = run_take_export({"--demo", "--frames", "2", "-o", dir.file(name)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{name});
}

// A file the user may not write is left alone, with the reason; root, who
// may, replaces it keeping its mode and its owner.
TEST(ProtectedOutput, ReadOnlyFileForAUserAndForRoot) {
    if (!is_root())
        GTEST_SKIP() << "needs root to run as another user (setpriv) and to give files away";
    test_support::scratch_dir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    std::string const output = dir.file("out.bvh");
    write_file(output, "an earlier export\n");
    ASSERT_EQ(::chmod(output.c_str(), 0444), 0);

    run_options as_nobody;
    as_nobody.as_nobody = true;
    auto const refused = run_take_export({"--demo", "--frames", "2", "-o", output}, as_nobody);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "take_export: " + output + ": cannot be replaced: Permission denied\n");
    EXPECT_EQ(read_file(output), "an earlier export\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"out.bvh"});

    ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
    auto const replaced = run_take_export({"--demo", "--frames", "2", "-o", output});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(read_file(output).rfind("HIERARCHY\n", 0), 0u);
}

// ulimit -f: the program is not killed by SIGXFSZ; it reports the error.
TEST(LimitedOutput, FileSizeLimitIsAReportedWriteError) {
    test_support::scratch_dir dir;
    std::string const output = dir.file("walk.bvh");
    write_file(output, "an earlier export\n");
    run_options limited;
    limited.file_size = 4096;
    auto const result = run_take_export({"--demo", "-o", output}, limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "take_export: " + output +
                  ": the exporter export_bvh failed to write the file (write_state_to_file failed): File "
                  "too large\n");
    EXPECT_EQ(read_file(output), "an earlier export\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"walk.bvh"});
}

class SignalledExport : public ::testing::TestWithParam<int> {};

// The exporter is stopped half-way through the file; the signal ends the
// program (its status says so) and takes the temporary file with it.
TEST_P(SignalledExport, RemovesTheTemporaryFile) {
    test_support::scratch_dir dir;
    std::string const output = dir.file("walk.bvh");
    write_file(output, "an earlier export\n");
    std::vector<std::string> words{TAKE_EXPORT_PATH,
                                   "--plugin",
                                   FAILING_EXPORTERS_PLUGIN,
                                   "--exporter",
                                   "waits_in_write",
                                   "--demo",
                                   "-o",
                                   output};
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A shell starting the tests in the background hands down SIGINT
        // ignored, and take_export rightly keeps an ignored signal ignored.
        ::signal(GetParam(), SIG_DFL);
        sigset_t unblocked;
        ::sigemptyset(&unblocked);
        ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Until the staged file holds the exporter's first bytes.
    bool staged = false;
    for (int tries = 0; tries < 1000 && !staged; ++tries) {
        for (auto const& name : directory_entries(dir.path()))
            if (name != "walk.bvh" && !read_file(dir.file(name)).empty())
                staged = true;
        if (!staged)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(staged);
    ::kill(child, GetParam());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), GetParam());
    }
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"walk.bvh"});
    EXPECT_EQ(read_file(output), "an earlier export\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledExport, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](auto const& test) {
                             return std::string(test.param == SIGINT    ? "Interrupt"
                                                : test.param == SIGTERM ? "Terminate"
                                                                        : "HangUp");
                         });

// --save-take is part of the same run: when the export fails, its file is
// not left behind either.
TEST(SavedTake, IsNotLeftBehindByAFailedExport) {
    test_support::scratch_dir dir;
    auto const result =
        run_take_export({"--plugin", FAILING_EXPORTERS_PLUGIN, "--exporter", "fails_write", "--demo", "-o",
                         dir.file("walk.bvh"), "--save-take", dir.file("walk.json")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

TEST(UnreadableInput, DirectoryAndReadErrorAreReported) {
    test_support::scratch_dir dir;
    for (auto const& [input, message] :
         {std::pair<std::string, std::string>{dir.path().string(), "is a directory, not a take file"},
          {"/proc/self/mem", "cannot be read: Input/output error"}}) {
        auto const result = run_take_export({"--take", input, "-o", dir.file("out.bvh")});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "take_export: " + input + ": " + message + "\n");
    }
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

} // namespace
