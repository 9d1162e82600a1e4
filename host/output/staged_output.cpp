/*
 * Collects output in a temporary file and puts it in place only on commit(), so that a failure
 * before then leaves the target as it was. The constructor finds out what the target is, sets
 * special_ for one that must be written in place, and creates the temporary file. commit() renames
 * that file over a regular target, or copies it into a special one through
 * copy_into_special_file(). The writer must have flushed its data by then, since both work on what
 * the file holds. The destructor removes the temporary file unless the rename took its name away.
 */
#include "host/output/staged_output.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/output/signal_cleanup.hpp"

namespace take_export {

namespace {

std::string system_message() { return std::strerror(errno); }

// The file a path leads to once symbolic links in its last part are
// followed (those in the directories do not change where the file is).
std::string through_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::vector<char> target(PATH_MAX + 1);
        ssize_t const length = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (length < 0)
            return path; // not a link (or nothing there): the path itself
        std::filesystem::path const link_target(std::string(target.data(), static_cast<std::size_t>(length)));
        // A relative link counts from the directory that holds it: out/walk.bvh leading to
        // ../takes/a.bvh gives out/../takes/a.bvh.
        path = link_target.is_absolute() ? link_target.string()
                                         : (std::filesystem::path(path).parent_path() / link_target).string();
    }
    return path; // a loop: stat() reports it below
}

std::string name_pattern(std::filesystem::path const& directory, std::string name) {
    // ".NAME.XXXXXX" must itself be a name the directory accepts.
    long const name_max = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    std::size_t const longest = name_max > 0 ? static_cast<std::size_t>(name_max) : 255;
    std::size_t const extra = std::strlen("..XXXXXX");
    // With a limit of 255 and 8 characters added, a name of 250 is cut to 247, which makes 255
    // again.
    if (name.size() + extra > longest)
        name.resize(longest > extra ? longest - extra : 0);
    return (directory / ("." + name + ".XXXXXX")).string();
}

// N when `name` is /dev/fd/N, /proc/self/fd/N or /proc/PID/fd/N of this
// process.
std::optional<int> descriptor_number(std::string const& name) {
    std::string const own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (std::string prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), own}) {
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size())
            continue;
        std::string const digits = name.substr(prefix.size());
        // At most nine digits keep stoi within int: 999999999 fits, while ten digits might not.
        // Text such as "3/x" is no descriptor either.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoi(digits);
    }
    return std::nullopt;
}

// The program's own descriptor that `path` names, through symbolic links
// (/dev/stdout leads to /proc/self/fd/1); none for any other file.
std::optional<int> own_descriptor(std::string path) {
    if (path == "-")
        return STDOUT_FILENO;
    for (int hops = 0; hops < 40; ++hops) {
        // Tested before readlink, because /proc/self/fd/1 is itself a link to the open file: one
        // hop further and the descriptor's number would be lost.
        if (auto const number = descriptor_number(path))
            return number;
        std::vector<char> target(PATH_MAX + 1);
        ssize_t const length = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (length < 0)
            return std::nullopt;
        std::filesystem::path const link_target(std::string(target.data(), static_cast<std::size_t>(length)));
        path = link_target.is_absolute() ? link_target.string()
                                         : (std::filesystem::path(path).parent_path() / link_target).string();
    }
    return std::nullopt;
}

mode_t new_file_mode() {
    // umask can be read only by setting it, so it is set and put back at once. A mask of 022 gives
    // 0644; mkostemp alone would leave the file at 0600.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string staged_output::shown_name(std::string const& target) {
    return target == "-" ? "standard output" : target;
}

staged_output::staged_output(std::string target) : target_(shown_name(target)) {
    // Looks at target, not target_, where "-" has already become "standard output". A descriptor
    // is written through directly, which keeps its position; opening its name again could start at
    // byte 0 of a redirected file.
    if (auto const descriptor = own_descriptor(target)) {
        descriptor_ = *descriptor;
        special_ = true;
    } else if (target_.empty() || !std::filesystem::path(target_).has_filename()) {
        throw output_error("the output path " + target_ + " names no file");
    }
    // rename() would replace a link itself, so the file behind it becomes the one to replace.
    resolved_ = special_ ? target_ : through_links(target_);

    struct stat existing;
    if (descriptor_ >= 0) {
        if (::fstat(descriptor_, &existing) != 0)
            throw output_error(target_ + ": cannot be written: " + system_message());
        if (S_ISDIR(existing.st_mode))
            throw output_error(target_ + ": is a directory");
    } else if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // Written in place, by the name given: the kernel follows what
        // readlink cannot (a pipe behind /proc/PID/fd/N).
        if (S_ISDIR(existing.st_mode))
            throw output_error(target_ + ": is a directory");
        if (S_ISSOCK(existing.st_mode))
            throw output_error(target_ + ": is a socket, which cannot be written as a file");
        special_ = true;
        resolved_ = target_;
        if (::faccessat(AT_FDCWD, resolved_.c_str(), W_OK, AT_EACCESS) != 0)
            throw output_error(target_ + ": cannot be written: " + system_message());
    } else if (::stat(resolved_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw output_error(target_ + ": is a directory");
        if (S_ISSOCK(existing.st_mode))
            throw output_error(target_ + ": is a socket, which cannot be written as a file");
        special_ = !S_ISREG(existing.st_mode);
        // Replacing needs only the directory's permission, but a file the
        // user may not write should not change either.
        if (::faccessat(AT_FDCWD, resolved_.c_str(), W_OK, AT_EACCESS) != 0)
            throw output_error(target_ + ": cannot be " + (special_ ? "written" : "replaced") + ": " +
                               system_message());
        mode_ = existing.st_mode & 07777;
        owner_ = std::make_pair(existing.st_uid, existing.st_gid);
    } else if (errno != ENOENT) {
        // errno is still that of the last stat(), on resolved_. ENOENT means a new file; anything
        // else, such as a directory that may not be searched, is an error.
        throw output_error(target_ + ": " + system_message());
    } else {
        mode_ = new_file_mode();
    }

    std::filesystem::path const path(resolved_);
    std::error_code ignored;
    // rename() works only within one file system, so the temporary file goes beside the file it
    // replaces; a special target is copied into and can use the system's temporary directory.
    std::filesystem::path const directory = special_ ? std::filesystem::temp_directory_path(ignored)
                                            : path.has_parent_path() ? path.parent_path()
                                                                     : std::filesystem::path(".");
    std::string pattern =
        name_pattern(directory, descriptor_ >= 0 ? std::string("take_export") : path.filename().string());
    // mkostemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    signals_held const held;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw output_error(target_ + ": cannot create a file in " + directory.string() + ": " +
                           system_message());
    temporary_ = name.data();
    cleanup_slot_ = register_temporary_file(temporary_);
}

staged_output::~staged_output() {
    if (fd_ >= 0)
        ::close(fd_);
    // After the rename the temporary name is gone, and commit() has released the slot already.
    if (committed_)
        return;
    signals_held const held;
    ::unlink(temporary_.c_str());
    release_temporary_file(cleanup_slot_);
}

std::string staged_output::write_failure() const {
    struct stat status;
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return {};
    // Writes one byte past the end to learn the reason from errno, then cuts it off: a file of
    // 1200 bytes grows to 1201 and goes back. An empty result means that no reason was found.
    char const probe = '\n';
    if (::pwrite(fd_, &probe, 1, status.st_size) != 1)
        return system_message();
    // Nothing stops writing there: the failure was elsewhere.
    if (::ftruncate(fd_, status.st_size) != 0)
        return system_message();
    return {};
}

// Through our own descriptor of the staged file, which the writer may
// have closed but cannot have emptied.
void staged_output::copy_into_special_file() {
    // A descriptor the program already had is used as it is, and close_out() leaves it open.
    int const out = descriptor_ >= 0 ? descriptor_ : ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0)
        throw output_error(target_ + ": cannot be opened for writing: " + system_message());
    auto const close_out = [&] {
        if (out != descriptor_)
            ::close(out);
    };
    struct stat staged {};
    off_t const size = ::fstat(fd_, &staged) == 0 ? staged.st_size : 0;
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
        ssize_t const got = ::pread(fd_, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Saved before close_out(), whose close() may change errno.
            int const error = errno;
            close_out();
            if (got < 0)
                throw output_error(target_ + ": cannot read back the staged output: " + std::strerror(error));
            break;
        }
        // write() may take less than asked: 4096 of 65536 leaves 61440 for the next turn.
        for (ssize_t done = 0; done < got;) {
            ssize_t const put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write of 0 bytes sets no errno, so EIO is reported for it.
                int const error = put < 0 ? errno : EIO;
                close_out();
                // The blocks before this one plus its written part: 65536 + 4096 makes 69632
                // bytes.
                off_t const written = at + done;
                if (written == 0)
                    throw output_error(target_ + ": writing failed: " + std::strerror(error));
                throw output_error(target_ + ": writing failed after " + std::to_string(written) + " of " +
                                   std::to_string(size) + " bytes: " + std::strerror(error) +
                                   " (a stream cannot be taken back: its reader has the first " +
                                   std::to_string(written) + " bytes)");
            }
            done += put;
        }
        at += got;
    }
}

void staged_output::commit() {
    if (special_) {
        copy_into_special_file();
        return; // the staged copy goes with the object
    }
    // The owner first: changing it clears set-user-ID bits that the mode
    // then restores. Only a privileged user may give a file away; others
    // keep their own.
    if (owner_ && (owner_->first != ::geteuid() || owner_->second != ::getegid()))
        if (::chown(temporary_.c_str(), owner_->first, owner_->second) != 0 && errno != EPERM)
            throw output_error(target_ +
                               ": cannot give the new file the owner of the old one: " + system_message());
    if (::chmod(temporary_.c_str(), mode_) != 0)
        throw output_error(target_ + ": cannot set the mode of the new file: " + system_message());
    ::close(fd_);
    // Keeps the destructor from closing a number that may belong to another file by then.
    fd_ = -1;
    signals_held const held;
    // Replaces the old file in one step, so a reader opening it finds either the old or the new
    // one, whole. On failure committed_ stays false and the destructor removes the temporary file.
    if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0)
        throw output_error("cannot replace " + target_ + ": " + system_message());
    committed_ = true;
    release_temporary_file(cleanup_slot_);
}

} // namespace take_export
