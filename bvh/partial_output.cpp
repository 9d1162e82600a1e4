#include "bvh/partial_output.hpp"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ZUV {
namespace bvh {

void remove_partial_output(std::string const& path) noexcept {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return;
    struct stat status;
    if (::lstat(resolved, &status) == 0 && S_ISREG(status.st_mode))
        ::unlink(resolved);
}

} // namespace bvh
} // namespace ZUV
