// GCC 11's allocators throw std::bad_array_new_length through
// std::__throw_bad_array_new_length, which libstdc++ exports only from
// GLIBCXX_3.4.29 (GCC 11) on: a plug-in calling it would not load with the
// libstdc++ of older systems. The plug-in carries its own copy (local to
// it, like every symbol but the entry point), doing what libstdc++'s does.
#include <new>

#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 11
namespace std {
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
} // namespace std
#endif
