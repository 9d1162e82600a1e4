#include "host/app/heap_for_series.hpp"

#include <malloc.h>

namespace take_export {

void keep_take_series_on_the_heap() {
    // 32 MiB is where glibc's own sliding threshold stops on 64-bit
    // systems. On 32-bit ones the default stays: glibc caps the threshold
    // at 512 KiB there, to spare the address space.
    if constexpr (sizeof(void*) == 8)
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

} // namespace take_export
