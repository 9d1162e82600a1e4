/*
 * Resolves links first, because unlink on the given path would remove the link itself.
 */
#include "bvh/partial_output.hpp"

#include "bvh/file_type.hpp"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace ZUV {
namespace bvh {

void remove_partial_output(std::string const& path) noexcept {
    char resolved[PATH_MAX];
    // A missing file ends here too.
    if (::realpath(path.c_str(), resolved) == nullptr)
        return;
    if (is_regular_file_itself(resolved))
        ::unlink(resolved);
}

} // namespace bvh
} // namespace ZUV
