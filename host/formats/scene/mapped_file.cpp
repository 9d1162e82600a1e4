/*
 * The constructor maps a whole regular file and the destructor unmaps it. The descriptor is closed
 * before the constructor returns, since a mapping outlives it.
 */
#include "host/formats/scene/mapped_file.hpp"

#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace take_export {

mapped_file::mapped_file(std::string const& path) {
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status {};
    // mmap refuses a length of zero, and a size above SIZE_MAX would be cut short by the cast
    // below.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uintmax_t>(status.st_size) <= SIZE_MAX) {
        std::size_t const size = static_cast<std::size_t>(status.st_size);
        // Populated at once: one call instead of a fault a page.
        void* const map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            data_ = static_cast<unsigned char const*>(map);
            size_ = size;
        }
    }
    ::close(fd);
}

mapped_file::~mapped_file() {
    if (data_)
        ::munmap(const_cast<unsigned char*>(data_), size_);
}

} // namespace take_export
