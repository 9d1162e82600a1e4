// Two straightforward ways to write the same BVH file as the plug-in, the
// yardsticks for its speed: (a) iostream insertion of each narrowed float
// with std::endl per line, (b) a line buffer filled by std::to_chars and
// written and flushed one line at a time. Both write the HIERARCHY block
// they are given and the MOTION section from the take.
#ifndef ZUV_BENCH_BASELINE_WRITERS_HPP
#define ZUV_BENCH_BASELINE_WRITERS_HPP

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "imu/export_data.hpp"

namespace baseline_writers {

typedef ZUV::imu::export_data take_type;

inline std::vector<std::vector<double> const*> frame_columns(take_type const& take) {
    std::vector<std::vector<double> const*> columns;
    for (auto const& node : take.nodes) {
        if (!node)
            continue;
        for (auto const& series : node->position)
            columns.push_back(&series);
        for (auto const& series : node->rotation)
            columns.push_back(&series);
    }
    return columns;
}

// (a): the plain iostream design.
inline bool write_with_iostream(take_type const& take, std::string const& hierarchy, int precision) {
    std::ofstream file(take.file_name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.precision(precision);
    file << "HIERARCHY" << std::endl << hierarchy << "MOTION" << std::endl;
    file << "Frames: " << take.frame_count << std::endl;
    file << "Frame Time: " << take.frame_time << std::endl;
    auto const columns = frame_columns(take);
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        char const* separator = "";
        for (auto const* series : columns) {
            file << separator << static_cast<float>((*series)[frame]);
            separator = " ";
        }
        file << std::endl;
    }
    return static_cast<bool>(file);
}

// (b): std::to_chars into a line buffer, one write and flush per line.
inline bool write_with_to_chars(take_type const& take, std::string const& hierarchy, int precision) {
    std::ofstream file(take.file_name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    auto put_line = [&file](char const* text, std::size_t size) {
        file.write(text, static_cast<std::streamsize>(size));
        file.put('\n');
        file.flush();
    };
    put_line("HIERARCHY", 9);
    file << hierarchy;
    put_line("MOTION", 6);
    char head[64] = "Frames: ";
    put_line(head, static_cast<std::size_t>(
                       std::to_chars(head + 8, head + sizeof head, take.frame_count).ptr - head));
    std::string time_line = "Frame Time: ";
    char number[64];
    time_line.append(number, std::to_chars(number, number + sizeof number, take.frame_time,
                                           std::chars_format::general, precision)
                                 .ptr);
    put_line(time_line.data(), time_line.size());

    auto const columns = frame_columns(take);
    std::vector<char> line(columns.size() * 128 + 1);
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        char* end = line.data();
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (column != 0)
                *end++ = ' ';
            end = std::to_chars(end, end + 127, static_cast<float>((*columns[column])[frame]),
                                std::chars_format::general, precision)
                      .ptr;
        }
        put_line(line.data(), static_cast<std::size_t>(end - line.data()));
    }
    return static_cast<bool>(file);
}

} // namespace baseline_writers

#endif
