// Output errors after the file was opened: write_state_to_file returns false
// and removes the partly written regular file (through symbolic links), but
// never a device.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Largest file the child process may write; the take below needs far more.
constexpr rlim_t file_size_limit = 4096;

// About 40 kB of frame lines.
take_type large_take(std::string file_name) {
    take_type take;
    channel_group rotation(3);
    for (int frame = 0; frame < 2000; ++frame)
        for (auto& series : rotation)
            series.push_back(frame * 0.125 - 100.0);
    auto const joint = make_joint("Hips", {0, 0, 0}, {}, rotation);
    add_vertices(take.graph, {joint});
    take.nodes = {joint};
    take.has_content = 1;
    take.frame_count = 2000;
    take.frame_time = 1.0 / 60;
    take.file_name = std::move(file_name);
    return take;
}

// Exit codes of the child process.
enum child_result { refused = 0, accepted = 1, copy_failed = 2, threw = 3 };

// Exports take in a child process whose file size limit is
// file_size_limit, with SIGXFSZ ignored so that writes fail with EFBIG.
int export_with_size_limit(loaded_plugin& plugin, take_type const& take) {
    pid_t const child = ::fork();
    if (child == 0) {
        int code = threw;
        try {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit const limit{file_size_limit, file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            auto exporter = plugin.create();
            if (!exporter->copy_take_to_state(take))
                code = copy_failed;
            else
                code = exporter->write_state_to_file(take) ? accepted : refused;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct full_device_case {
    char const* name;
    // Prepares the directory; returns the path handed to the exporter.
    std::function<std::string(scratch_dir const&)> prepare;
    // What must remain afterwards: a symbolic link at this name (or none).
    char const* link_left;
};

// Test names carry the row; failure messages should too.
void PrintTo(full_device_case const& row, std::ostream* out) { *out << row.name; }

class FullDevice : public ::testing::TestWithParam<full_device_case> {
protected:
    loaded_plugin plugin;
    scratch_dir dir;
};

TEST_P(FullDevice, PartlyWrittenFileIsRemoved) {
    auto const take = large_take(GetParam().prepare(dir));
    EXPECT_EQ(export_with_size_limit(plugin, take), refused);

    // No regular file is left anywhere; a link stays where it was.
    for (auto const& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_FALSE(fs::is_regular_file(entry.symlink_status())) << entry.path() << " left behind";
    std::string const link_left = GetParam().link_left;
    if (!link_left.empty()) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(link_left))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FullDevice,
    ::testing::Values(full_device_case{"NewFile", [](scratch_dir const& dir) { return dir.file("take.bvh"); },
                                       ""},
                      full_device_case{"ExistingFile",
                                       [](scratch_dir const& dir) {
                                           write_file(dir.file("take.bvh"), "earlier content\n");
                                           return dir.file("take.bvh");
                                       },
                                       ""},
                      full_device_case{"LinkToExistingFile",
                                       [](scratch_dir const& dir) {
                                           write_file(dir.file("target.bvh"), "earlier content\n");
                                           fs::create_symlink(dir.file("target.bvh"), dir.file("link.bvh"));
                                           return dir.file("link.bvh");
                                       },
                                       "link.bvh"},
                      full_device_case{"RelativeLinkToNewFile",
                                       [](scratch_dir const& dir) {
                                           fs::create_directory(dir.path() / "sub");
                                           fs::create_symlink("sub/target.bvh", dir.file("link.bvh"));
                                           return dir.file("link.bvh");
                                       },
                                       "link.bvh"}),
    [](::testing::TestParamInfo<full_device_case> const& row_info) { return row_info.param.name; });

TEST(OutputFailure, SameTakeWithoutTheLimitIsWritten) {
    // Shows that the refusals above come from the limit alone.
    loaded_plugin plugin;
    scratch_dir dir;
    auto const take = large_take(dir.file("take.bvh"));
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    ASSERT_TRUE(exporter->write_state_to_file(take));
    EXPECT_GT(fs::file_size(take.file_name), 4 * file_size_limit);
}

TEST(OutputFailure, LineTooLongToAllocateThrowsAndLeavesNoFile) {
    // 2^25 columns need a line buffer of 2^32 bytes, which wraps to a few
    // bytes when size_t has 32 bits; there the writer must fail, not
    // overflow the buffer.
    if (sizeof(std::size_t) > 4)
        GTEST_SKIP() << "only a 32-bit size_t wraps";
    loaded_plugin plugin;
    scratch_dir dir;
    auto take = two_joint_take(dir.file("take.bvh"));
    take.frame_count = 1;
    // One node object listed often enough for 2^25 + 1 columns.
    take.nodes.assign((std::size_t{1} << 25) / 3 + 1, make_joint("Wide", {}, {}, {{1}, {2}, {3}}));
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    EXPECT_THROW(exporter->write_state_to_file(take), std::bad_alloc);
    EXPECT_FALSE(fs::exists(take.file_name));
}

TEST(OutputFailure, DevFullFailsAndStays) {
    struct stat before;
    ASSERT_EQ(::stat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    loaded_plugin plugin;
    auto take = two_joint_take("/dev/full");
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    EXPECT_FALSE(exporter->write_state_to_file(take));
    struct stat after;
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(OutputFailure, LinkToDevFullFailsAndBothStay) {
    loaded_plugin plugin;
    scratch_dir dir;
    fs::create_symlink("/dev/full", dir.file("link.bvh"));
    auto const take = two_joint_take(dir.file("link.bvh"));
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    EXPECT_FALSE(exporter->write_state_to_file(take));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(take.file_name)));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(OutputFailure, DirectoryAsPathIsRefusedAndKept) {
    loaded_plugin plugin;
    scratch_dir dir;
    fs::create_directory(dir.path() / "take.bvh");
    write_file(dir.file("take.bvh/inside"), "kept\n");
    auto const take = two_joint_take(dir.file("take.bvh"));
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    EXPECT_FALSE(exporter->write_state_to_file(take));
    EXPECT_EQ(read_file(dir.file("take.bvh/inside")), "kept\n");
}

} // namespace
