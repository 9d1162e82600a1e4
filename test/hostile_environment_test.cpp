// write_state_to_file against the file systems a host may meet: paths that
// cannot be opened, missing permissions, full devices, symbolic links. In
// each, the result and what is left on disk: a false result never leaves a
// partly written regular file, and nothing but such a file is ever removed.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Exit codes of a child that ran one export.
enum child_result { returned_false = 0, returned_true = 1, threw = 2, cannot_drop_root = 77 };

// Runs the body in a forked child, so that limits and identities set there
// stay there; returns its exit code, or -1 when it died of a signal.
int in_child(std::function<int()> const& body) {
    pid_t const pid = ::fork();
    if (pid == 0) {
        int code = threw;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool is_symlink(std::string const& path) { return fs::is_symlink(fs::symlink_status(path)); }

class HostileEnvironment : public ::testing::Test {
protected:
    int export_in_child(take_type const& take, std::function<bool()> const& prepare) {
        return in_child([&] {
            if (!prepare())
                return static_cast<int>(cannot_drop_root);
            auto exporter = plugin.create();
            exporter->copy_take_to_state(take);
            return exporter->write_state_to_file(take) ? static_cast<int>(returned_true)
                                                       : static_cast<int>(returned_false);
        });
    }

    bool write(std::string const& path) {
        auto take = two_joint_take(path);
        auto exporter = plugin.create();
        exporter->copy_take_to_state(take);
        return exporter->write_state_to_file(take);
    }

    loaded_plugin plugin;
    scratch_dir dir;
};

// Paths that cannot be opened for writing: false, and the file system as it
// was before the call.
struct unopenable_case {
    char const* name;
    // Prepares the scratch directory and returns the path to write.
    std::function<std::string(scratch_dir const&)> prepare;
    // Checks what is left.
    std::function<void(scratch_dir const&)> check;
};

std::vector<unopenable_case> const unopenable_cases = {
    {"empty file name", [](scratch_dir const&) { return std::string(); },
     [](scratch_dir const& d) { EXPECT_TRUE(fs::is_empty(d.path())); }},
    {"path through a missing directory", [](scratch_dir const& d) { return d.file("missing/take.bvh"); },
     [](scratch_dir const& d) { EXPECT_FALSE(fs::exists(d.file("missing"))); }},
    {"path that is a directory",
     [](scratch_dir const& d) {
         fs::create_directory(d.file("sub"));
         write_file(d.file("sub/kept"), "kept");
         return d.file("sub");
     },
     [](scratch_dir const& d) {
         EXPECT_TRUE(fs::is_directory(d.file("sub")));
         EXPECT_EQ(read_file(d.file("sub/kept")), "kept");
     }},
    {"new name with a trailing slash", [](scratch_dir const& d) { return d.file("new/"); },
     [](scratch_dir const& d) { EXPECT_FALSE(fs::exists(d.file("new"))); }},
    {"regular file used as a directory",
     [](scratch_dir const& d) {
         write_file(d.file("plain"), "plain text");
         return d.file("plain/take.bvh");
     },
     [](scratch_dir const& d) { EXPECT_EQ(read_file(d.file("plain")), "plain text"); }},
    {"name longer than the file system allows",
     [](scratch_dir const& d) { return d.file(std::string(300, 'n') + ".bvh"); },
     [](scratch_dir const& d) { EXPECT_TRUE(fs::is_empty(d.path())); }},
    {"symbolic link to a directory",
     [](scratch_dir const& d) {
         fs::create_directory(d.file("sub"));
         fs::create_directory_symlink(d.file("sub"), d.file("link"));
         return d.file("link");
     },
     [](scratch_dir const& d) {
         EXPECT_TRUE(is_symlink(d.file("link")));
         EXPECT_TRUE(fs::is_empty(d.file("sub")));
     }},
    {"symbolic link to itself",
     [](scratch_dir const& d) {
         fs::create_symlink(d.file("loop"), d.file("loop"));
         return d.file("loop");
     },
     [](scratch_dir const& d) { EXPECT_TRUE(is_symlink(d.file("loop"))); }},
    {"dangling symbolic link through a missing directory",
     [](scratch_dir const& d) {
         fs::create_symlink(d.file("missing/take.bvh"), d.file("link"));
         return d.file("link");
     },
     [](scratch_dir const& d) {
         EXPECT_TRUE(is_symlink(d.file("link")));
         EXPECT_FALSE(fs::exists(d.file("missing")));
     }},
};

TEST_F(HostileEnvironment, UnopenablePathsGiveFalseAndChangeNothing) {
    for (auto const& c : unopenable_cases) {
        SCOPED_TRACE(c.name);
        scratch_dir case_dir;
        std::string const path = c.prepare(case_dir);
        EXPECT_FALSE(write(path));
        c.check(case_dir);
    }
}

TEST_F(HostileEnvironment, SymbolicLinkAtThePathWritesItsTarget) {
    // An existing target is rewritten, a dangling link's target created;
    // the link itself stays a link.
    for (bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "existing target" : "dangling link");
        scratch_dir case_dir;
        std::string const target = case_dir.file("target.bvh");
        std::string const link = case_dir.file("link.bvh");
        if (target_exists)
            write_file(target,
                       "an older and much longer file than the new one will be, " + std::string(400, 'x'));
        fs::create_symlink(target, link);
        EXPECT_TRUE(write(link));
        EXPECT_TRUE(is_symlink(link));
        EXPECT_EQ(read_file(target), two_joint_file_text());
    }
}

TEST_F(HostileEnvironment, DevFullGivesFalseAndStaysADevice) {
    if (!fs::is_character_file("/dev/full"))
        GTEST_SKIP() << "this system has no /dev/full";
    EXPECT_FALSE(write("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    fs::create_symlink("/dev/full", dir.file("full"));
    EXPECT_FALSE(write(dir.file("full")));
    EXPECT_TRUE(is_symlink(dir.file("full")));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A full device on a regular file: RLIMIT_FSIZE in a child, with SIGXFSZ
// ignored so that the write fails with EFBIG instead of killing the child.
bool limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit const limit = {bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TEST_F(HostileEnvironment, FileSizeLimitLeavesNoPartialFile) {
    std::string const expected = two_joint_file_text();
    rlim_t const size = expected.size();
    // Room for nothing, for part of the first line, for all but the last
    // byte, and for exactly the file.
    struct limit_case {
        rlim_t limit;
        bool fits;
    } const limits[] = {{0, false}, {4, false}, {size / 2, false}, {size - 1, false}, {size, true}};

    for (auto const& l : limits) {
        for (char const* at : {"new file", "existing file", "symbolic link"}) {
            SCOPED_TRACE(std::string(at) + ", limit " + std::to_string(l.limit));
            scratch_dir case_dir;
            std::string const target = case_dir.file("take.bvh");
            std::string path = target;
            if (std::string(at) != "new file")
                write_file(target, "the file before");
            if (std::string(at) == "symbolic link") {
                path = case_dir.file("link.bvh");
                fs::create_symlink(target, path);
            }
            int const result =
                export_in_child(two_joint_take(path), [&] { return limit_file_size(l.limit); });
            if (l.fits) {
                EXPECT_EQ(result, returned_true);
                EXPECT_EQ(read_file(target), expected);
            } else {
                EXPECT_EQ(result, returned_false);
                EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
            }
            if (path != target) {
                EXPECT_TRUE(is_symlink(path));
            }
        }
    }
}

// Leaves root in the child for an ordinary user, since permission bits do
// not stop root from writing.
bool become_ordinary_user() {
    if (::geteuid() != 0)
        return true;
    uid_t const nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
           ::geteuid() == nobody;
}

TEST_F(HostileEnvironment, MissingPermissions) {
    // The child may run as another user, who must be able to reach the
    // scratch directory.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    std::string const locked_dir = dir.file("read-only");
    fs::create_directory(locked_dir);
    std::string const writable_in_locked = locked_dir + "/writable.bvh";
    write_file(writable_in_locked, "old");
    fs::permissions(writable_in_locked, fs::perms::all);
    fs::permissions(locked_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string const read_only_file = dir.file("read-only.bvh");
    write_file(read_only_file, "old");
    fs::permissions(read_only_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    struct permission_case {
        char const* name;
        std::string path;
        int result;
        char const* left; // the file's text afterwards; null: no file
    } const cases[] = {
        {"new file in a read-only directory", locked_dir + "/new.bvh", returned_false, nullptr},
        {"read-only file", read_only_file, returned_false, "old"},
        // Writing an existing file needs the file's permission only.
        {"writable file in a read-only directory", writable_in_locked, returned_true, two_joint_file_text()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int const result = export_in_child(two_joint_take(c.path), &become_ordinary_user);
        if (result == cannot_drop_root)
            GTEST_SKIP() << "running as root without the right to become another user, so "
                            "permission bits cannot be made to apply";
        EXPECT_EQ(result, c.result);
        if (c.left) {
            EXPECT_EQ(read_file(c.path), c.left);
        } else {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
}

} // namespace
