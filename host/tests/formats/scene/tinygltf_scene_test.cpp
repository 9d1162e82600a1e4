// The glTF reader's keys: left in the file's buffer when they fill it,
// copied out of it when it holds much else, read alike either way; a
// binary file read by name with its chunks apart reads as tinygltf reads
// it whole.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/scene/tinygltf_scene.hpp"
#include "host/take/take_error.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace take_export;

// A binary glTF file of a JSON chunk and, unless `chunk_type` is empty, a
// second chunk; the header's length is the file's, moved by `length_change`.
std::string container(std::string json, std::string const& chunk_type, std::string const& chunk,
                      std::int64_t length_change = 0) {
    // Writes the number's bytes as they lie in memory, which gives the little-endian order of
    // binary glTF on a little-endian machine.
    auto word = [](std::string& out, std::uint32_t value) {
        out.append(reinterpret_cast<char const*>(&value), 4);
    };
    // A chunk's length must be a multiple of 4, and JSON is filled up with spaces: 5 characters
    // become 8. The second chunk is taken as it is, so callers pad it themselves.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    // The body is put together first because the header states the length of the whole file.
    std::string body;
    word(body, static_cast<std::uint32_t>(json.size()));
    body += "JSON" + json;
    if (!chunk_type.empty()) {
        word(body, static_cast<std::uint32_t>(chunk.size()));
        body += chunk_type + chunk;
    }
    std::string glb = "glTF";
    word(glb, 2);
    // 12 is the header itself: the magic word, the version and this length. The sum is signed so
    // that length_change may also shorten it; 8 makes the header claim 8 bytes more than there
    // are.
    word(glb, static_cast<std::uint32_t>(static_cast<std::int64_t>(12 + body.size()) + length_change));
    return glb + body;
}

// The chunks of a binary glTF file: one node turned by `keys` rotation
// keys, after them `unused` bytes of the buffer nothing reads.
struct glb_parts {
    std::string json, binary;
};
// The buffer holds 4 bytes of time for each key, then 16 bytes of rotation for each key, then the
// unused bytes. With 40 keys that is 160 + 640 = 800 bytes before any unused ones.
glb_parts keyed_parts(std::size_t keys, std::size_t unused) {
    std::vector<float> floats;
    // Dividing by a power of two keeps the times exact in single precision, so the test can
    // compare them with ==.
    for (std::size_t k = 0; k < keys; ++k)
        floats.push_back(static_cast<float>(k) / 32);
    for (std::size_t k = 0; k < keys; ++k) {
        float const angle = static_cast<float>(k) / 64;
        // x, y, z, w as glTF keeps them; -0 for y. Values floats hold
        // exactly, so that the expected ones are exact where doubles are
        // worked on wider too.
        floats.insert(floats.end(), {angle, -0.0f, 0.1f, 1.0f - angle});
    }
    // Made of zeros and then partly overwritten, so the unused tail and the padding are zeros.
    std::string bin(floats.size() * 4 + unused, '\0');
    std::memcpy(bin.data(), floats.data(), floats.size() * 4);
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    std::string const n = std::to_string(keys);
    // The buffer's stated length takes in the unused bytes and padding, while the two views cover
    // just the keys: for 4 keys, 16 bytes from 0 and 64 bytes from 16.
    std::string json = R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"name": "a"}],
        "buffers": [{"byteLength": )" +
                       std::to_string(bin.size()) + R"(}],
        "bufferViews": [{"buffer": 0, "byteLength": )" +
                       std::to_string(keys * 4) + R"(}, {"buffer": 0, "byteOffset": )" +
                       std::to_string(keys * 4) + R"(, "byteLength": )" + std::to_string(keys * 16) + R"(}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
                       n + R"(, "type": "SCALAR"},
                      {"bufferView": 1, "componentType": 5126, "count": )" +
                       n + R"(, "type": "VEC4"}],
        "animations": [{"samplers": [{"input": 0, "output": 1}],
                        "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}]}]})";
    return {json, bin};
}

// The length is given because the literal has a zero byte in it; without it the string would stop
// after three characters and the chunk's type would be too short.
std::string const binary_chunk("BIN\0", 4);

// The same as a file.
std::string glb_with_keys(std::size_t keys, std::size_t unused) {
    glb_parts const parts = keyed_parts(keys, unused);
    return container(parts.json, binary_chunk, parts.binary);
}

// Compares floats by their bits, which tells -0 from 0 where == does not. Narrowing to float loses
// nothing when the double came from a float.
std::uint32_t bits(double value) {
    float const f = static_cast<float>(value);
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(TinygltfScene, KeysStayInTheBufferTheyFillAndAreCopiedFromOneThatHoldsMore) {
    struct buffer_case {
        char const* what;
        std::size_t unused;
        bool borrowed;
    };
    // The keys take 40 * 20 = 800 bytes. A sixteenth more is 50, padded to 852 in all, and the
    // values must still be borrowed; 1600 bytes is half waste, and they must be copied.
    buffer_case const cases[] = {
        {"keys alone", 0, true},
        {"keys and a sixteenth more", 40 * 20 / 16, true},
        {"keys and as much again", 40 * 20, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const file = glb_with_keys(40, c.unused);
        scene_model const model = read_gltf_scene(reinterpret_cast<unsigned char const*>(file.data()),
                                                  file.size(), scene_format::glb);
        ASSERT_EQ(model.animations.size(), 1u);
        ASSERT_EQ(model.animations[0].channels.size(), 1u);
        key_track<quat> const& track = model.animations[0].channels[0].rotation;
        // Where the values are kept is the one thing that differs between the cases; the checks
        // below are the same for both.
        EXPECT_EQ(track.values.is_borrowed(), c.borrowed);
        ASSERT_EQ(track.values.size(), 40u);
        ASSERT_EQ(track.times.size(), 40u);
        for (std::size_t k = 0; k < 40; ++k) {
            float const angle = static_cast<float>(k) / 64;
            // The file keeps x, y, z, w and the model w, x, y, z. Key 16 is 0.25, -0, 0.1, 0.75 in
            // the file and must come out as 0.75, 0.25, -0, 0.1. These are not of unit length, so
            // the bits also show that reading does not normalise them.
            quat const q = track.values[k];
            EXPECT_EQ(bits(q[0]), bits(1.0f - angle)) << k;
            EXPECT_EQ(bits(q[1]), bits(angle)) << k;
            EXPECT_EQ(bits(q[2]), bits(-0.0f)) << k;
            EXPECT_EQ(bits(q[3]), bits(0.1f)) << k;
            EXPECT_EQ(track.times[k], static_cast<double>(k) / 32) << k;
        }
    }
}

// Everything a model holds, with numbers in hexadecimal (exact), or the
// message it was refused with.
template <typename Value>
void describe_track(std::ostringstream& out, key_track<Value> const& track) {
    // Times and values are written in separate loops, each by its own count, so tracks with
    // unequal counts can be described and a difference in either shows up.
    out << " interpolation " << static_cast<int>(track.interpolation) << " times";
    for (std::size_t k = 0; k < track.times.size(); ++k)
        out << ' ' << std::hexfloat << track.times[k];
    out << " values";
    for (std::size_t k = 0; k < track.values.size(); ++k)
        for (double c : track.values[k])
            out << ' ' << std::hexfloat << c;
    out << '\n';
}

// The reading is passed in as a callable so that it happens inside the try and a refusal becomes
// text like any other outcome. Other exceptions go through and fail the test. Two readings are
// compared only in what is written here, so a new field of the model has to be added to take part.
template <typename Read>
std::string outcome(Read read) {
    try {
        scene_model const model = read();
        std::ostringstream out;
        for (auto const& node : model.nodes) {
            // A node without a parent is written as -1, which no index can be.
            out << "node " << node.name << " parent "
                << (node.parent ? static_cast<long>(*node.parent) : -1L);
            for (double c : node.translation)
                out << ' ' << std::hexfloat << c;
            for (double c : node.rotation)
                out << ' ' << std::hexfloat << c;
            for (double c : node.scale)
                out << ' ' << std::hexfloat << c;
            out << '\n';
        }
        for (auto const& animation : model.animations) {
            out << "animation " << animation.name << '\n';
            for (auto const& channel : animation.channels) {
                out << "channel " << channel.node << '\n';
                describe_track(out, channel.translation);
                describe_track(out, channel.rotation);
                describe_track(out, channel.scale);
            }
        }
        return out.str();
    } catch (take_error const& error) {
        return std::string("refused: ") + error.what();
    }
}

TEST(TinygltfScene, ABinaryFileReadByNameReadsAsTinygltfReadsItWhole) {
    // Four keys and nothing unused: 4 * 20 = 80 bytes, already a multiple of 4.
    glb_parts const parts = keyed_parts(4, 0);
    std::string const &json = parts.json, &keys = parts.binary;
    std::string const plain = container(json, binary_chunk, keys);
    // Changes the first place where the text is found. If it is missing the test fails, since the
    // case would otherwise quietly repeat the plain file.
    auto with = [&](std::string const& from, std::string const& to) {
        std::string changed = json;
        std::size_t const at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
    };
    // Has to match what keyed_parts writes to the letter, spaces included, or the replacement
    // finds nothing.
    std::string const buffer0 = R"("buffers": [{"byteLength": )" + std::to_string(keys.size()) + "}]";
    std::string const data_uri =
        "data:application/"
        "octet-stream;base64,"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    struct layout_case {
        char const* what;
        std::string file;
    };
    // Sound and broken layouts stand side by side, and the table does not say which are refused:
    // the demand is only that both ways of reading agree. In the third case buffer 0 states 80
    // bytes and the chunk brings 72.
    layout_case const cases[] = {
        {"plain", plain},
        {"a binary chunk longer than buffer 0 by its padding",
         container(json, binary_chunk, keys + std::string(4, '\0'))},
        {"buffer 0 longer than the binary chunk",
         container(json, binary_chunk, keys.substr(0, keys.size() - 8))},
        {"a second buffer without a uri",
         container(with(buffer0, R"("buffers": [{"byteLength": )" + std::to_string(keys.size()) +
                                     R"(}, {"byteLength": 4}])"),
                   binary_chunk, keys)},
        {"buffer 0 from a data uri, no binary chunk",
         container(with(buffer0, R"("buffers": [{"byteLength": 80, "uri": ")" + data_uri + R"("}])"), "",
                   "")},
        {"bytes after the container", plain + std::string(8, '\0')},
        {"a header length past the file", container(json, binary_chunk, keys, 8)},
        {"a second chunk that is not binary", container(json, "XTRA", keys)},
        {"a name that is not UTF-8",
         container(with(R"("name": "a")", "\"name\": \"\xff\""), binary_chunk, keys)},
        {"JSON that does not parse", container(with("\"asset\"", "asset"), binary_chunk, keys)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so no file is left over from the one before.
        test_support::scratch_dir dir;
        std::string const path = dir.file("clip.glb");
        test_support::write_file(path, c.file);
        std::string const by_name = outcome([&] { return read_gltf_scene(path, scene_format::glb); });
        std::string const whole = outcome([&] {
            return read_gltf_scene(reinterpret_cast<unsigned char const*>(c.file.data()), c.file.size(),
                                   scene_format::glb);
        });
        // Covers refusals too, so both ways must word the message alike.
        EXPECT_EQ(by_name, whole);
        EXPECT_FALSE(by_name.empty());
    }
}

} // namespace
