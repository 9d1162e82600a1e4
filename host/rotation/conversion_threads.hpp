// How many threads the rotation conversion of a take is worth.
#ifndef TAKE_EXPORT_CONVERSION_THREADS_HPP
#define TAKE_EXPORT_CONVERSION_THREADS_HPP

#include <cstdint>

namespace take_export {

// No more than 8 (beyond that the conversion waits on memory, not on
// arithmetic), no more than `available` (the cores free for it: 1 while
// takes are exported side by side on worker threads, so that threads are
// not multiplied), and one for every 200,000 joint frames at least (some
// 15 ms of work each), so that a short take is converted on the calling
// thread alone. Never 0.
unsigned conversion_threads(unsigned available, std::uint64_t joint_frames);

// The cores this process may run on, at least 1.
unsigned available_cores();

} // namespace take_export

#endif
