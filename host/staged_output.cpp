/*
 * Reserves a temporary file beside the target, for the caller to write through temporary_path(),
 * and puts it in place on commit(). The constructor closes its descriptor, so only the path is
 * held. Until a commit succeeds, the destructor deletes the file.
 */
#include "staged_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace take_export {

namespace {

std::string system_message() { return std::strerror(errno); }

// Permissions the target would get if created plainly, or keeps if it exists.
mode_t final_mode(std::string const& target) {
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    // umask can be read only by setting it, so the old value is put back at once. A mask of 022
    // gives mode 0644.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

staged_output::staged_output(std::string target) : target_(std::move(target)) {
    std::filesystem::path const path(target_);
    if (target_.empty() || !path.has_filename())
        throw output_error("the output path " + target_ + " names no file");
    std::filesystem::path const directory = path.has_parent_path() ? path.parent_path() : ".";
    // For take.bvh this is .take.bvh.XXXXXX; mkstemp overwrites the X's in place, hence the
    // writable, terminated copy.
    std::string pattern = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int const fd = ::mkstemp(name.data());
    if (fd < 0)
        throw output_error(target_ + ": cannot create a file in " + directory.string() + ": " + system_message());
    // mkstemp makes the file readable by its owner alone, so the target's mode is applied
    // explicitly.
    temporary_ = name.data();
    ::fchmod(fd, final_mode(target_));
    ::close(fd);
}

staged_output::~staged_output() {
    if (!committed_)
        std::remove(temporary_.c_str());
}

void staged_output::commit() {
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw output_error("cannot replace " + target_ + ": " + system_message());
    // Set only after the rename, so a failed commit still has its temporary file removed.
    committed_ = true;
}

} // namespace take_export
