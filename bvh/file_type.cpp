#include "bvh/file_type.hpp"

#include <sys/stat.h>

// Since glibc 2.33 <sys/stat.h> calls lstat, a symbol that older C
// libraries lack, so a plug-in built here would not load on them. Every
// glibc still exports the entry point that its lstat used to be inlined
// into, __lxstat64(version, path, buffer); binding to its first version
// keeps the plug-in loadable from glibc 2.2 on. The version argument is
// the layout of struct stat64 the caller expects (_STAT_VER, which newer
// headers no longer define).
#if defined(__i386__)
__asm__(".symver __lxstat64,__lxstat64@GLIBC_2.2");
#define ZUV_OLD_LSTAT_VERSION 3
#elif defined(__x86_64__)
__asm__(".symver __lxstat64,__lxstat64@GLIBC_2.2.5");
#define ZUV_OLD_LSTAT_VERSION 1
#endif

#ifdef ZUV_OLD_LSTAT_VERSION
extern "C" int __lxstat64(int version, char const* path, struct stat64* buffer) noexcept;
#endif

namespace ZUV {
namespace bvh {

bool is_regular_file_itself(char const* path) noexcept {
#ifdef ZUV_OLD_LSTAT_VERSION
    struct stat64 status;
    return __lxstat64(ZUV_OLD_LSTAT_VERSION, path, &status) == 0 && S_ISREG(status.st_mode);
#else
    struct stat status;
    return ::lstat(path, &status) == 0 && S_ISREG(status.st_mode);
#endif
}

} // namespace bvh
} // namespace ZUV
