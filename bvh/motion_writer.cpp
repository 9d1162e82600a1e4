#include "bvh/motion_writer.hpp"

#include <charconv>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "bvh/float_formatter.hpp"
#include "bvh/number_format.hpp"

namespace ZUV {
namespace imu {

namespace {

typedef std::vector<std::vector<double>> channel_group;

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
std::vector<double const*> frame_columns(export_data const& take) {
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

} // namespace

bool series_cover_frames(export_data const& take) {
    for (auto const& joint : take.nodes)
        if (joint && !(group_covers(joint->position, take.frame_count) &&
                       group_covers(joint->rotation, take.frame_count)))
            return false;
    return true;
}

bool write_bvh(std::ostream& file, std::string const& hierarchy, export_data const& take) {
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

    // One buffer, allocated once, holds the longest possible line with its
    // line feed, so a line is formatted without any check of the room left
    // and goes out in one write and one flush.
    auto const columns = frame_columns(take);
    // With a 32-bit size_t the size below wraps for 2^25 columns; no buffer
    // that large can be allocated anyway.
    if (columns.size() > (std::numeric_limits<std::size_t>::max() - 1) / float_buffer_size)
        throw std::bad_alloc();
    std::vector<char> line(columns.size() * float_buffer_size + 1);
    float_formatter const format_value(precision);
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        char* end = line.data();
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (column != 0)
                *end++ = ' ';
            end = format_value(end, static_cast<float>(columns[column][frame]));
        }
        *end++ = '\n';
        file.write(line.data(), end - line.data());
        file.flush();
        if (!file.good())
            return false;
    }
    return true;
}

} // namespace imu
} // namespace ZUV
