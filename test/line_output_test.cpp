// What the file stream sees while a BVH file is written: every line the
// writer adds ends with a line feed that is flushed before anything else is
// written, the frame lines carry the values in order, and the first failed
// flush ends the writing. Lines are formatted ahead of their writes in
// batches, so the shapes below put batch boundaries in different places:
// many short lines, lines of an ordinary take, a few lines to a batch, and
// lines longer than a whole batch.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bvh/file_writer.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// Keeps everything written to it, and where the text stood at each flush.
// Every write reaches xsputn or overflow (no put area), so the positions
// are exact. From the flush numbered fail_at_flush on, the sink fails.
class recording_sink : public std::streambuf {
public:
    explicit recording_sink(std::size_t fail_at_flush = 0) : fail_at_flush_(fail_at_flush) {}

    std::string text;
    std::vector<std::size_t> flushes;

protected:
    std::streamsize xsputn(char const* data, std::streamsize size) override {
        if (failed_)
            return 0;
        text.append(data, static_cast<std::size_t>(size));
        return size;
    }
    int overflow(int c) override {
        if (failed_)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            text.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override {
        flushes.push_back(text.size());
        failed_ = failed_ || flushes.size() == fail_at_flush_;
        return failed_ ? -1 : 0;
    }

private:
    std::size_t fail_at_flush_;
    bool failed_ = false;
};

struct take_shape {
    char const* name;
    std::size_t columns;
    std::uint32_t frames;
    int precision;
};

void PrintTo(take_shape const& shape, std::ostream* out) { *out << shape.name; }

// A sample of every magnitude from 1e-6 to 1e6, both signs, varying along
// the line and from frame to frame, so that lines differ in length.
double sample(std::size_t column, std::uint32_t frame) {
    double const wave = std::sin(0.7 * static_cast<double>(column) + 0.013 * frame);
    return wave * std::pow(10.0, static_cast<double>((column + frame) % 13) - 6.0);
}

// One joint whose rotation group holds one series per column.
take_type take_of(take_shape const& shape) {
    channel_group series(shape.columns, std::vector<double>(shape.frames));
    for (std::size_t column = 0; column < shape.columns; ++column)
        for (std::uint32_t frame = 0; frame < shape.frames; ++frame)
            series[column][frame] = sample(column, frame);
    take_type take;
    take.nodes = {make_joint("A", {0, 0, 0}, {}, std::move(series))};
    take.has_content = 1;
    take.frame_count = shape.frames;
    take.frame_time = 1.0 / 30;
    return take;
}

std::string printed(double value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    return text;
}

std::string const block = "ROOT A\n{\n  OFFSET 0 0 0\n}\n";

// The file as printf would print it, and the text length after each line
// that must be flushed: every line but those of the block.
void expected_output(take_type const& take, int precision, std::string& text,
                     std::vector<std::size_t>& flushes) {
    auto const line = [&](std::string const& content) {
        text += content;
        text += '\n';
        flushes.push_back(text.size());
    };
    line("HIERARCHY");
    text += block;
    line("MOTION");
    line("Frames: " + std::to_string(take.frame_count));
    line("Frame Time: " + printed(take.frame_time, precision));
    auto const& series = take.nodes.front()->rotation;
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        std::string values;
        for (std::size_t column = 0; column < series.size(); ++column) {
            if (column != 0)
                values += ' ';
            values += printed(static_cast<float>(series[column][frame]), precision);
        }
        line(values);
    }
}

class LineOutput : public ::testing::TestWithParam<take_shape> {};

TEST_P(LineOutput, EveryLineIsFlushedOnItsOwnAndHoldsItsFrame) {
    take_type const take = take_of(GetParam());
    recording_sink sink;
    std::ostream file(&sink);
    file.precision(GetParam().precision);
    ASSERT_TRUE(ZUV::bvh::write_file(file, block, take));

    std::string text;
    std::vector<std::size_t> flushes;
    expected_output(take, GetParam().precision, text, flushes);
    ASSERT_EQ(sink.text.size(), text.size());
    EXPECT_TRUE(sink.text == text) << "first difference at byte "
                                   << std::mismatch(text.begin(), text.end(), sink.text.begin()).first -
                                          text.begin();
    EXPECT_EQ(sink.flushes, flushes);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LineOutput,
                         ::testing::Values(take_shape{"ManyShortLines", 1, 5000, 7},
                                           take_shape{"OrdinaryLines", 66, 1500, 7},
                                           take_shape{"FewLinesToABatch", 3000, 40, 9},
                                           take_shape{"LinesLongerThanABatch", 12000, 4, 7}),
                         [](::testing::TestParamInfo<take_shape> const& row) { return row.param.name; });

// A failed flush stops the writer: nothing follows the line it ended, and
// the result is false. Flush 1 ends "HIERARCHY", 5 the first frame line;
// the others fall inside later batches of lines.
TEST(LineOutputFailure, NothingIsWrittenAfterTheFirstFailedFlush) {
    take_shape const shape{"ManyShortLines", 1, 5000, 7};
    take_type const take = take_of(shape);
    std::string text;
    std::vector<std::size_t> flushes;
    expected_output(take, shape.precision, text, flushes);
    for (std::size_t const failing : {1u, 2u, 5u, 6u, 1000u, 1029u, 4999u, 5004u}) {
        SCOPED_TRACE("failing flush " + std::to_string(failing));
        recording_sink sink(failing);
        std::ostream file(&sink);
        file.precision(shape.precision);
        EXPECT_FALSE(ZUV::bvh::write_file(file, block, take));
        ASSERT_EQ(sink.flushes.size(), failing);
        EXPECT_EQ(sink.text, text.substr(0, flushes[failing - 1]));
    }
}

} // namespace
