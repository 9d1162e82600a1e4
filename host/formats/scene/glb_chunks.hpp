// The two chunks of a binary glTF file read apart: its JSON text, and its
// binary chunk read straight into the vector that is to hold buffer 0.
// tinygltf's own reading holds the whole file and then copies the chunk
// out of it, which for a long take touches its size twice in fresh memory.
#ifndef TAKE_EXPORT_GLB_CHUNKS_HPP
#define TAKE_EXPORT_GLB_CHUNKS_HPP

#include <optional>
#include <string>
#include <vector>

namespace take_export {

struct glb_chunks {
    std::string json;
    std::vector<unsigned char> binary;
};

// None unless the file is laid out plainly: the header's length that of
// the file, a JSON chunk, then a binary chunk that ends the file, each a
// whole number of 4-byte words. Anything else (and a read that fails) is
// left to tinygltf, which says what is wrong.
std::optional<glb_chunks> read_glb_chunks(std::string const& path);

} // namespace take_export

#endif
