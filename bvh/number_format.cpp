/*
 * Hands doubles to one conversion and floats to a formatter picked by precision, both writing into
 * the caller's buffer.
 */
#include "bvh/number_format.hpp"

#include "bvh/double_formatter.hpp"
#include "bvh/float_formatter.hpp"

namespace ZUV {
namespace bvh {

char* format_general(char* first, double value, std::streamsize precision) {
    return format_double(first, value, usable_precision(precision));
}

char* format_general(char* first, float value, std::streamsize precision) {
    // Precision 6 gets the inline formatter, 12 the out-of-line one.
    return with_float_formatter(precision,
                                [first, value](auto const& format) { return format(first, value); });
}

void write_general(std::ostream& out, double value) {
    char text[number_buffer_size];
    char* const end = format_general(text, value, out.precision());
    // Unformatted output, so the stream's width and fill add no padding.
    out.write(text, end - text);
}

} // namespace bvh
} // namespace ZUV
