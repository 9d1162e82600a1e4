// Locale-independent general-notation number formatting, the digits printf's
// "%.*g" gives under the C locale.
#ifndef ZUV_BVH_NUMBER_FORMAT_HPP
#define ZUV_BVH_NUMBER_FORMAT_HPP

#include <algorithm>
#include <cstddef>
#include <ios>
#include <ostream>

namespace ZUV {
namespace bvh {

// Every double has at most 767 significant decimal digits, so any precision
// from this on prints the same text; larger ones only cost time (and make
// the C library fail on i386).
constexpr std::streamsize largest_useful_precision = 800;

// Every precision the formatters below are asked for, at least 1 and at
// most largest_useful_precision.
inline int usable_precision(std::streamsize precision) {
    return static_cast<int>(std::clamp<std::streamsize>(precision, 1, largest_useful_precision));
}

// Room for any formatted double at any precision.
constexpr std::size_t number_buffer_size = largest_useful_precision + 32;

// Room for any formatted float at any precision: at most 112 significant
// digits, a sign, a point and an exponent.
constexpr std::size_t float_buffer_size = 128;

// Writes value at the given number of significant digits (at least 1) to
// first, which has number_buffer_size bytes; returns the end of the text.
char* format_general(char* first, double value, std::streamsize precision);

// Same for a single-precision value, into float_buffer_size bytes: the
// digits of the float itself, as printf gives for it widened to double.
// Bytes of the buffer after the returned end may be overwritten.
char* format_general(char* first, float value, std::streamsize precision);

// Writes value to out at out's precision, with "." as the decimal point and
// no digit grouping whatever locale the stream carries.
void write_general(std::ostream& out, double value);

} // namespace bvh
} // namespace ZUV

#endif
