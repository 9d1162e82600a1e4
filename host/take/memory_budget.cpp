/*
 * Takes the smallest of the largest size_t, the physical memory and the soft address-space limit,
 * passing over a bound that the system does not give.
 */
#include "host/take/memory_budget.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace take_export {

std::uint64_t usable_memory() {
    std::uint64_t usable = std::numeric_limits<std::size_t>::max();
    long const pages = ::sysconf(_SC_PHYS_PAGES);
    long const page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which the casts would turn into a huge number.
    if (pages > 0 && page_size > 0)
        usable = std::min(usable, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size));
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        usable = std::min(usable, static_cast<std::uint64_t>(limit.rlim_cur));
    return usable;
}

} // namespace take_export
