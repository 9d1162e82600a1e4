// Local stand-ins for two runtime symbols that newer libstdc++ headers make
// the plug-in call, but that the C and C++ runtimes of older systems lack:
// with them the plug-in loads there. Like every symbol but the entry point
// they stay local to the plug-in.
#include <new>

// GCC 11's allocators throw std::bad_array_new_length through
// std::__throw_bad_array_new_length, exported by libstdc++ only from
// GLIBCXX_3.4.29 on. This one does the same.
#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 11
namespace std {
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
} // namespace std
#endif

// With glibc 2.32's headers, libstdc++ skips the atomic operations of the
// classic std::string's reference count while __libc_single_threaded (a
// GLIBC_2.32 variable) says the process has one thread. Saying "not single
// threaded" always keeps the atomic operations, which are right in every
// process.
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
extern "C" {
char __libc_single_threaded = 0;
}
#endif
