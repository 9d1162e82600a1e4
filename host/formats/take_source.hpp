// A take file opened once, its first bytes looked at before a reader takes
// it: by name, or standard input ("-"), a pipe or a device, which cannot be
// opened again or rewound. The format is told from those bytes, and the
// reader then reads the input from its first byte.
#ifndef TAKE_EXPORT_TAKE_SOURCE_HPP
#define TAKE_EXPORT_TAKE_SOURCE_HPP

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace take_export {

// A stream buffer that hands out `head`, read from `source` already, and
// then the rest of `source`.
class head_then_rest : public std::streambuf {
public:
    head_then_rest(std::string head, std::streambuf& source);

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* to, std::streamsize count) override;

private:
    std::string head_;
    std::vector<char> block_;
    std::streambuf& source_;
};

class take_source {
public:
    // Opens `path` ("-" for standard input) and reads up to head_size
    // bytes. Throws input_error naming the file.
    take_source(std::string const& path, std::size_t head_size);
    take_source(take_source const&) = delete;
    take_source& operator=(take_source const&) = delete;
    ~take_source();

    std::string const& path() const { return path_; }
    // "standard input" for "-".
    std::string const& name() const { return name_; }
    // A regular file opened by name: it can be opened again by name (a
    // scene's importer reads it so, with the files beside it).
    bool named_file() const { return named_file_; }
    // The bytes the input has left from where it starts, when known.
    std::optional<std::uint64_t> size() const { return size_; }
    // Its first bytes: all of it when shorter than head_size.
    std::string_view head() const { return head_; }
    // The input from its first byte, read once.
    std::istream& stream() { return stream_; }
    // All of the input from its first byte (the stream is then used up).
    // Throws input_error beyond what memory could hold.
    std::vector<unsigned char> read_all();

private:
    std::string path_, name_;
    bool named_file_ = false;
    std::optional<std::uint64_t> size_;
    std::string head_;
    std::ifstream file_;
    std::unique_ptr<std::streambuf> descriptor_; // standard input's own
    std::unique_ptr<head_then_rest> joined_;
    std::istream stream_;
};

// Why a read failed, from what the stream buffer threw for a failed
// read().
std::string read_failure(std::ios_base::failure const& error);

} // namespace take_export

#endif
