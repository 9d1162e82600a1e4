#include "bvh/number_format.hpp"

#include <algorithm>
#include <charconv>

namespace ZUV {
namespace imu {

namespace {

int effective_precision(std::streamsize precision) {
    return static_cast<int>(std::clamp<std::streamsize>(precision, 1, largest_useful_precision));
}

} // namespace

char* format_general(char* first, double value, std::streamsize precision) {
    return std::to_chars(first, first + number_buffer_size, value, std::chars_format::general,
                         effective_precision(precision))
        .ptr;
}

char* format_general(char* first, float value, std::streamsize precision) {
    return std::to_chars(first, first + float_buffer_size, value, std::chars_format::general,
                         effective_precision(precision))
        .ptr;
}

void write_general(std::ostream& out, double value) {
    char text[number_buffer_size];
    char* const end = format_general(text, value, out.precision());
    out.write(text, end - text);
}

} // namespace imu
} // namespace ZUV
