// A private directory for a test's files, removed with everything in it.
#ifndef ZUV_TEST_SCRATCH_DIR_HPP
#define ZUV_TEST_SCRATCH_DIR_HPP

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace test_support {

// Makes a uniquely named directory under the system's temporary path when constructed and deletes
// the whole tree when destroyed, so paths built with file() are good only while the object lives.
// The free functions read and write files as raw bytes, without line-end translation.
class scratch_dir {
public:
    scratch_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "export_bvh_test.XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path only once this call
        // has succeeded.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch directory");
        path_ = pattern;
    }
    scratch_dir(scratch_dir const&) = delete;
    scratch_dir& operator=(scratch_dir const&) = delete;
    ~scratch_dir() {
        std::error_code ignored;
        // Give the owner full rights back first: in a directory a test made read-only, the entries
        // could not be removed. Errors land in ignored, since a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    std::filesystem::path const& path() const { return path_; }
    std::string file(std::string const& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string read_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(std::string const& path, std::string const& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace test_support

#endif
