// How take_export has the C library place its memory: a long take is
// hundreds of series of a few hundred KiB each, which by default would
// each get a mapping of its own (a system call, rounded up to whole pages
// and faulted in afresh) until some larger block has been given back.
#ifndef TAKE_EXPORT_HEAP_FOR_SERIES_HPP
#define TAKE_EXPORT_HEAP_FOR_SERIES_HPP

namespace take_export {

// On 64-bit systems blocks below 32 MiB come from the heap, as they would
// anyway once the first such block was freed. Called once, before anything
// is read.
void keep_take_series_on_the_heap();

} // namespace take_export

#endif
