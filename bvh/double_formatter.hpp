// The double path: the text printf("%.*g") gives for a double under the C
// locale, at any precision, worked out from the value's exact binary
// expansion with big-integer arithmetic. It writes every double (offsets,
// the frame time) and, widened, what the float path leaves: every
// precision above 9, infinities and NaNs, and the rare roundings that a
// rounded power of ten cannot decide. It needs nothing from the C or C++
// runtime's number conversions, whose newer entry points old systems lack.
#ifndef ZUV_BVH_DOUBLE_FORMATTER_HPP
#define ZUV_BVH_DOUBLE_FORMATTER_HPP

namespace ZUV {
namespace bvh {

// Writes value with precision significant digits (1 to
// largest_useful_precision) to first, which has number_buffer_size bytes,
// and returns the end of the text. A float widened to double gets at most
// float_buffer_size bytes.
char* format_double(char* first, double value, int precision);

} // namespace bvh
} // namespace ZUV

#endif
