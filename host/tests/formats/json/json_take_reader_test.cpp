// The JSON take reader sizes the series from the first frames and the
// text's size; whatever the size it is told, and however long the first
// frames are next to the others, the take it reads is the same.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/json/json_take_reader.hpp"

namespace {

using take_export::built_take;
using take_export::read_json_take;

// One joint with position and rotation (six values a frame), a frame for
// each flag: one-digit values where it is set, 17-digit ones elsewhere.
std::string take_text(std::vector<bool> const& short_frames) {
    std::string text = R"({"fps": 30, "joints": [{"name": "Hips"}], "frames": [)";
    for (std::size_t frame = 0; frame < short_frames.size(); ++frame) {
        text += frame ? ",[" : "[";
        for (int value = 0; value < 6; ++value)
            text += (value ? "," : "") +
                    (short_frames[frame] ? std::to_string(value)
                                         : std::to_string(frame) + ".12345678901234" + std::to_string(value));
        text += "]";
    }
    return text + "]}";
}

std::vector<std::vector<double>> samples(built_take const& built) {
    std::vector<std::vector<double>> all;
    for (auto const* group : {&built.take.nodes[0]->position, &built.take.nodes[0]->rotation})
        for (auto const& series : *group)
            all.push_back(series);
    return all;
}

TEST(JsonTakeReader, TheTextSizeItIsToldNeverChangesTheTake) {
    std::vector<bool> const short_first = [] {
        std::vector<bool> frames(300, false);
        for (std::size_t i = 0; i < 40; ++i)
            frames[i] = true;
        return frames;
    }();
    std::vector<bool> const long_first = [] {
        std::vector<bool> frames(300, true);
        for (std::size_t i = 0; i < 40; ++i)
            frames[i] = false;
        return frames;
    }();
    for (auto const& frames :
         {short_first, long_first, std::vector<bool>(17, false), std::vector<bool>(18, true)}) {
        std::string const text = take_text(frames);
        std::istringstream plain(text);
        built_take const expected = read_json_take(plain);
        ASSERT_EQ(expected.take.frame_count, frames.size());
        for (std::uint64_t size :
             {std::uint64_t(1), std::uint64_t(text.size() / 10), std::uint64_t(text.size()),
              std::uint64_t(text.size()) * 10, std::uint64_t(1) << 40}) {
            std::istringstream in(text);
            built_take const read = read_json_take(in, size);
            EXPECT_EQ(read.take.frame_count, expected.take.frame_count) << "size " << size;
            EXPECT_EQ(samples(read), samples(expected)) << "size " << size;
        }
    }
}

} // namespace
