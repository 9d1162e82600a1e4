/*
 * Opens the file at its end to learn its size, then reads front to back: the file header with the
 * JSON chunk's header, the JSON, the binary chunk's header, its data. Each length is checked
 * against the file's size before a buffer is sized by it, and the first mismatch or short read
 * gives no result.
 */
#include "host/formats/scene/glb_chunks.hpp"

#include <cstdint>
#include <fstream>
#include <limits>

namespace take_export {

namespace {

// Little-endian, as the container is.
std::uint32_t word_at(unsigned char const* bytes) {
    // Each byte is widened before its shift: as an int, a byte of 0x80 or more shifted by 24 would
    // not fit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t const json_chunk = 0x4e4f534a, binary_chunk = 0x004e4942;

bool read_exactly(std::ifstream& in, void* to, std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max()))
        return false;
    in.read(static_cast<char*>(to), static_cast<std::streamsize>(size));
    return in.gcount() == static_cast<std::streamsize>(size);
}

} // namespace

std::optional<glb_chunks> read_glb_chunks(std::string const& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    std::streamoff const end = in.tellg();
    in.seekg(0);
    unsigned char header[20];
    if (end < 28 || !read_exactly(in, header, sizeof header))
        return std::nullopt;
    auto const file_size = static_cast<std::uint64_t>(end);
    std::uint64_t const json_size = word_at(header + 12);
    // The sums are in 64 bits, so a length near 4 GiB cannot wrap. The 12 is the binary chunk's
    // 8-byte header and at least one word of data: 100 bytes of JSON need a file of 132, and an
    // empty binary chunk is turned away.
    if (word_at(header) != 0x46546c67 || word_at(header + 4) != 2 || word_at(header + 8) != file_size ||
        word_at(header + 16) != json_chunk || json_size % 4 != 0 || 20 + json_size + 12 > file_size)
        return std::nullopt;
    glb_chunks chunks;
    chunks.json.resize(static_cast<std::size_t>(json_size));
    unsigned char binary_header[8];
    if (!read_exactly(in, chunks.json.data(), json_size) ||
        !read_exactly(in, binary_header, sizeof binary_header))
        return std::nullopt;
    std::uint64_t const binary_size = word_at(binary_header);
    if (word_at(binary_header + 4) != binary_chunk || binary_size % 4 != 0 ||
        20 + json_size + 8 + binary_size != file_size || binary_size > chunks.binary.max_size())
        return std::nullopt;
    chunks.binary.resize(static_cast<std::size_t>(binary_size));
    if (!read_exactly(in, chunks.binary.data(), binary_size))
        return std::nullopt;
    return chunks;
}

} // namespace take_export
