/*
 * Flushes std::cout first, since its bytes may land in stdout's buffer, then checks both streams.
 */
#include "host/output/standard_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace take_export {

std::optional<std::string> standard_output_failure() {
    // Cleared so that an older error is not reported.
    errno = 0;
    std::cout.flush();
    bool const failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!failed)
        return std::nullopt;
    int const error = errno;
    return error != 0 ? std::strerror(error) : "writing failed";
}

} // namespace take_export
