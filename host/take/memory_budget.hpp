// How much memory this process can have: the machine's physical memory,
// bounded by the address-space limit (ulimit -v) and the pointer size, so
// that a take that could never fit is refused before it is built.
#ifndef TAKE_EXPORT_MEMORY_BUDGET_HPP
#define TAKE_EXPORT_MEMORY_BUDGET_HPP

#include <cstdint>

namespace take_export {

std::uint64_t usable_memory();

} // namespace take_export

#endif
