#include "bvh/file_writer.hpp"

#include <charconv>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "bvh/float_formatter.hpp"
#include "bvh/number_format.hpp"

namespace ZUV {
namespace bvh {

namespace {

typedef std::vector<std::vector<double>> channel_group;

// Frame lines are formatted a batch at a time ahead of their writes, then
// written one by one, each with its own flush: the file sees the same lines
// and flushes in the same order, and formatting without system calls in
// between keeps the take's series and the formatter's tables in cache. A
// new line starts while no more than batch_room bytes of the buffer are in
// use, up to lines_per_batch lines.
constexpr std::size_t batch_room = 64 * 1024;
constexpr int lines_per_batch = 1024;

// A line reads one sample of every series, so the reads run through dozens
// of arrays at once, more than the hardware prefetcher follows; each read
// asks for the sample this many frames ahead in the same series.
constexpr std::uint32_t prefetch_frames = 32;

bool group_covers(channel_group const& group, std::uint32_t frame_count) {
    for (auto const& series : group)
        if (series.size() < frame_count)
            return false;
    return true;
}

bool put_line(std::ostream& file, char const* text, std::size_t size) {
    file.write(text, static_cast<std::streamsize>(size));
    file.put('\n');
    file.flush();
    return file.good();
}

bool put_line(std::ostream& file, std::string const& text) {
    return put_line(file, text.data(), text.size());
}

// The samples of one frame line's series in output order: each joint's
// positions, then its rotations, joints in node-list order.
std::vector<double const*> frame_columns(imu::export_data const& take) {
    std::vector<double const*> columns;
    for (auto const& joint : take.nodes) {
        if (!joint)
            continue;
        for (auto const& series : joint->position)
            columns.push_back(series.data());
        for (auto const& series : joint->rotation)
            columns.push_back(series.data());
    }
    return columns;
}

// Writes the frame lines from columns (one pointer per series, in line
// order) through buffer, which holds batch_room bytes more than the
// longest line. Compiled once for each formatter, so that the formatter's
// precision is a constant in the loop.
template <class Formatter>
bool write_frame_lines(std::ostream& file, std::vector<double const*> const& columns,
                       std::uint32_t frame_count, char* buffer, Formatter const& format_value) {
    char const* const last_start = buffer + batch_room;
    char* line_ends[lines_per_batch];
    for (std::uint32_t frame = 0; frame < frame_count;) {
        char* end = buffer;
        int lines = 0;
        do {
            bool const prefetch = frame_count - frame > prefetch_frames;
            for (std::size_t column = 0; column < columns.size(); ++column) {
                if (column != 0)
                    *end++ = ' ';
                if (prefetch)
                    __builtin_prefetch(columns[column] + frame + prefetch_frames);
                end = format_value(end, static_cast<float>(columns[column][frame]));
            }
            *end++ = '\n';
            line_ends[lines++] = end;
            ++frame;
        } while (frame < frame_count && lines < lines_per_batch && end <= last_start);
        char const* begin = buffer;
        for (int line = 0; line < lines; ++line) {
            file.write(begin, line_ends[line] - begin);
            file.flush();
            if (!file.good())
                return false;
            begin = line_ends[line];
        }
    }
    return true;
}

} // namespace

bool series_cover_frames(imu::export_data const& take) {
    for (auto const& joint : take.nodes)
        if (joint && !(group_covers(joint->position, take.frame_count) &&
                       group_covers(joint->rotation, take.frame_count)))
            return false;
    return true;
}

bool write_file(std::ostream& file, std::string const& hierarchy, imu::export_data const& take) {
    std::streamsize const precision = file.precision();
    if (!put_line(file, "HIERARCHY"))
        return false;
    file << hierarchy;
    if (!put_line(file, "MOTION"))
        return false;

    char number[number_buffer_size];
    std::string head = "Frames: ";
    head.append(number, std::to_chars(number, number + sizeof number, take.frame_count).ptr);
    if (!put_line(file, head))
        return false;
    head = "Frame Time: ";
    head.append(number, format_general(number, take.frame_time, precision));
    if (!put_line(file, head))
        return false;

    // One buffer, allocated once, for a batch of lines: it holds the longest
    // possible line with its line feed, so a line is formatted without
    // checking the room left, plus batch_room for the lines before it.
    auto const columns = frame_columns(take);
    // With a 32-bit size_t the size below wraps for 2^25 columns; no buffer
    // that large can be allocated anyway.
    if (columns.size() > (std::numeric_limits<std::size_t>::max() - batch_room - 1) / float_buffer_size)
        throw std::bad_alloc();
    std::vector<char> buffer(columns.size() * float_buffer_size + 1 + batch_room);
    return with_float_formatter(precision, [&](auto const& format_value) {
        return write_frame_lines(file, columns, take.frame_count, buffer.data(), format_value);
    });
}

} // namespace bvh
} // namespace ZUV
