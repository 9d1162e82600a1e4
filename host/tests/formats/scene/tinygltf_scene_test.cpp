// The glTF reader's keys: left in the file's buffer when they fill it,
// copied out of it when it holds much else, read alike either way.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/scene/tinygltf_scene.hpp"

namespace {

using namespace take_export;

// A binary glTF file: one node turned by `keys` rotation keys, after them
// `unused` bytes of the buffer nothing reads.
std::string glb_with_keys(std::size_t keys, std::size_t unused) {
    std::vector<float> floats;
    for (std::size_t k = 0; k < keys; ++k)
        floats.push_back(static_cast<float>(k) / 32);
    for (std::size_t k = 0; k < keys; ++k) {
        float const angle = static_cast<float>(k) / 64;
        // x, y, z, w as glTF keeps them; -0 for y. Values floats hold
        // exactly, so that the expected ones are exact where doubles are
        // worked on wider too.
        floats.insert(floats.end(), {angle, -0.0f, 0.1f, 1.0f - angle});
    }
    std::string bin(floats.size() * 4 + unused, '\0');
    std::memcpy(bin.data(), floats.data(), floats.size() * 4);
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    std::string const n = std::to_string(keys);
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
    json.resize((json.size() + 3) / 4 * 4, ' ');
    auto word = [](std::string& out, std::uint32_t value) {
        out.append(reinterpret_cast<char const*>(&value), 4);
    };
    std::string glb = "glTF";
    word(glb, 2);
    word(glb, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    word(glb, static_cast<std::uint32_t>(json.size()));
    glb += "JSON" + json;
    word(glb, static_cast<std::uint32_t>(bin.size()));
    glb += std::string("BIN\0", 4) + bin;
    return glb;
}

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
        EXPECT_EQ(track.values.is_borrowed(), c.borrowed);
        ASSERT_EQ(track.values.size(), 40u);
        ASSERT_EQ(track.times.size(), 40u);
        for (std::size_t k = 0; k < 40; ++k) {
            float const angle = static_cast<float>(k) / 64;
            quat const q = track.values[k];
            EXPECT_EQ(bits(q[0]), bits(1.0f - angle)) << k;
            EXPECT_EQ(bits(q[1]), bits(angle)) << k;
            EXPECT_EQ(bits(q[2]), bits(-0.0f)) << k;
            EXPECT_EQ(bits(q[3]), bits(0.1f)) << k;
            EXPECT_EQ(track.times[k], static_cast<double>(k) / 32) << k;
        }
    }
}

} // namespace
