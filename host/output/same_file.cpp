/*
 * Compares what the paths lead to, not their spelling: stat follows symbolic links, and two hard
 * links share an inode, so either pair counts as one file.
 */
#include "host/output/same_file.hpp"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace take_export {

bool same_file(std::string const& a, std::string const& b) {
    struct stat first, second;
    bool const first_exists = ::stat(a.c_str(), &first) == 0;
    bool const second_exists = ::stat(b.c_str(), &second) == 0;
    if (first_exists && second_exists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (first_exists != second_exists)
        return false;
    std::error_code ignored;
    return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
}

} // namespace take_export
