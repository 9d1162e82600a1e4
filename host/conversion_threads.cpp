/*
 * Picks a thread count from the work at hand.
 */
#include "conversion_threads.hpp"

#include <algorithm>
#include <thread>

namespace take_export {

// One per full 200000 joint-frames, from 1 to 8: 900000 give 4.
unsigned conversion_threads(unsigned available, std::uint64_t joint_frames) {
    std::uint64_t const worth = joint_frames / 200000;
    return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({8, available, worth})));
}

unsigned available_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

} // namespace take_export
