#include "bvh/file_type.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Since glibc 2.33 <sys/stat.h> calls lstat, a symbol that older C
// libraries lack, so a plug-in built here would not load on them. On x86
// the plug-in asks the kernel itself, through syscall() (a symbol of
// glibc 2.0 on i386 and 2.2.5 on x86-64): fstatat with
// AT_SYMLINK_NOFOLLOW, which is what glibc's lstat does too. The kernel
// fills the layouts glibc names struct stat64 on i386 and struct stat on
// x86-64. (Binding lstat's old entry point __lxstat64 with .symver instead
// breaks in the sanitizer builds, whose runtimes define that name without
// a version: the linker then writes a corrupt dynamic symbol.)
namespace ZUV {
namespace bvh {

bool is_regular_file_itself(char const* path) noexcept {
#if defined(__i386__)
    struct stat64 status;
    return ::syscall(SYS_fstatat64, AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
#elif defined(__x86_64__)
    struct stat status;
    return ::syscall(SYS_newfstatat, AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
#else
    struct stat status;
    return ::lstat(path, &status) == 0 && S_ISREG(status.st_mode);
#endif
}

} // namespace bvh
} // namespace ZUV
