// A file's bytes mapped read-only into memory, so that a large binary
// scene is parsed where the page cache holds it rather than after a copy
// into freshly touched pages.
#ifndef TAKE_EXPORT_MAPPED_FILE_HPP
#define TAKE_EXPORT_MAPPED_FILE_HPP

#include <cstddef>
#include <string>

namespace take_export {

class mapped_file {
public:
    // Empty (data() null) when the file cannot be opened or mapped, or is
    // empty: the caller then reads it the usual way, which reports why.
    explicit mapped_file(std::string const& path);
    ~mapped_file();
    mapped_file(mapped_file const&) = delete;
    mapped_file& operator=(mapped_file const&) = delete;

    unsigned char const* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char const* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace take_export

#endif
