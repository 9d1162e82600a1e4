#include "host/rotation/conversion_threads.hpp"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace take_export {

unsigned conversion_threads(unsigned available, std::uint64_t joint_frames) {
    std::uint64_t const worth = joint_frames / 200000;
    return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({8, available, worth})));
}

unsigned available_cores() {
    // The cores this process may run on (taskset, a container's share),
    // which may be fewer than the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace take_export
