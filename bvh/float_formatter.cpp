// The out-of-line float path: every case the inline formatters leave, at
// any precision.
#include "bvh/float_formatter.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bvh/double_formatter.hpp"

namespace ZUV {
namespace bvh {

namespace {

using namespace float_format_detail;

// The fast float path handles precisions up to this; above it the exact
// big-integer conversion takes over.
constexpr int fastest_precision = 9;

// A float's value as significand * 2^exponent, the significand of 24 bits
// (subnormals shifted up to that width).
struct binary_value {
    std::uint32_t significand;
    int exponent;
};

// The value times 10^t rounded to an integer, ties to even. The product
// significand * mantissa (at most 88 bits) is held as high * 2^32 + low,
// from two 32x32->64 multiplications, so the same code is exact and fast on
// i386 and x86-64. With a rounded power the true product lies within 2^23
// of it (significand < 2^24, mantissa within 1/2), so a fraction that close
// to one half leaves the rounding unsure. The decisions are computed without
// branches: up or down is as random as the data.
struct scaled_value {
    std::uint32_t rounded;
    bool unsure;
};

scaled_value scale(binary_value value, int t) {
    decimal_power const power = decimal_powers[t - lowest_power];
    bool const exact = t >= 0 && t <= highest_exact_power;
    std::uint64_t const upper = value.significand * (power.mantissa >> 32);
    std::uint64_t const lower = value.significand * (power.mantissa & 0xffffffffu);
    std::uint64_t const high = upper + (lower >> 32);
    std::uint32_t const low = static_cast<std::uint32_t>(lower);
    // Bits of the product below the units digit: 56 to 88 for a result of
    // 1 to 9 digits, so the split point lies inside high.
    int const fraction_bits = -(value.exponent + power.binary_exponent);
    int const high_fraction_bits = fraction_bits - 32;
    std::uint64_t const high_fraction = high & ((std::uint64_t{1} << high_fraction_bits) - 1);
    std::uint64_t const half = std::uint64_t{1} << (high_fraction_bits - 1);
    // The result has at most nine digits (ten before a carry's correction).
    auto const integer = static_cast<std::uint32_t>(high >> high_fraction_bits);

    bool const at_half = high_fraction == half;
    bool const above_half = (high_fraction > half) | (at_half & (low != 0));
    bool const tie = at_half & (low == 0);
    constexpr std::uint32_t margin = std::uint32_t{1} << 24;
    bool const near_half = (at_half & (low <= margin)) | ((high_fraction + 1 == half) & (low >= 0u - margin));
    return {integer + static_cast<std::uint32_t>(above_half | (tie & ((integer & 1) != 0))),
            near_half && !exact};
}

// The value rounded to precision significant digits, ties to even, as
// digits * 10^(exponent - precision + 1) with digits in
// [10^(precision-1), 10^precision). False when the rounding cannot be
// decided from the rounded power of ten.
bool round_to_digits(binary_value value, std::uint32_t magnitude_bits, int precision, std::uint32_t& digits,
                     int& exponent) {
    // floor(log10(value)): the binary exponent gives it or one less.
    int decimal_exponent = floor_log10_pow2(value.exponent + 23);
    if (magnitude_bits >= decimal_thresholds[decimal_exponent + 1 - lowest_threshold])
        ++decimal_exponent;
    scaled_value const scaled = scale(value, precision - 1 - decimal_exponent);
    if (scaled.unsure)
        return false;
    std::uint32_t rounded = scaled.rounded;
    // 9.99..95 and above round up to the next power of ten.
    if (rounded == powers_of_ten[precision]) {
        rounded = powers_of_ten[precision - 1];
        ++decimal_exponent;
    }
    digits = rounded;
    exponent = decimal_exponent;
    return true;
}

// Room the layout below may write from its start: whole 8-byte words are
// stored, and the end then moves back to the real length.
constexpr std::size_t layout_room = 32;
static_assert(layout_room < float_buffer_size, "the layout stays inside the caller's buffer");

// Lays out digits * 10^(exponent - precision + 1) the way %g does: fixed
// notation when -4 <= exponent < precision, else d.ddde+XX; no trailing
// zeros, no bare point.
char* lay_out_general(char* out, std::uint32_t digits, int exponent, int precision) {
    // Widened to nine digits, the zeros of the widening are trailing zeros
    // like any other and serve as the padding of a whole number like 1200.
    std::uint32_t const widened = digits * powers_of_ten[fastest_precision - precision];
    if (exponent >= -4 && exponent < precision)
        return lay_out_fixed<fastest_precision>(out, widened, exponent);

    nine_digit_text const text = nine_digits(widened);
    out[0] = text.leading;
    out[1] = '.';
    store(out + 2, text.rest);
    out += text.count > 1 ? text.count + 1 : 1;
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    // A float's decimal exponent has at most two digits.
    store_two_digits(out, static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent));
    return out + 2;
}

} // namespace

// What the rounded power of ten cannot decide, and every precision above
// nine, goes to the double path: widening is exact, so it gives the
// float's own digits.
char* float_format_detail::format_float(char* first, float value, int digits_wanted) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint32_t const biased_exponent = (bits >> 23) & 0xffu;
    std::uint32_t const fraction = bits & 0x7fffffu;
    if (digits_wanted > fastest_precision || biased_exponent == 0xffu)
        return format_double(first, static_cast<double>(value), digits_wanted);

    // Written always, kept only for a negative value: no branch on the sign.
    *first = '-';
    char* out = first + (bits >> 31);
    binary_value exact_value{};
    if (biased_exponent != 0)
        exact_value = {fraction | 0x800000u, static_cast<int>(biased_exponent) - 150};
    else if (fraction != 0) {
        int const shift = __builtin_clz(fraction) - 8;
        exact_value = {fraction << shift, -149 - shift};
    } else {
        *out = '0';
        return out + 1;
    }
    std::uint32_t digits;
    int exponent;
    if (!round_to_digits(exact_value, bits & 0x7fffffffu, digits_wanted, digits, exponent))
        return format_double(first, static_cast<double>(value), digits_wanted);
    return lay_out_general(out, digits, exponent, digits_wanted);
}

} // namespace bvh
} // namespace ZUV
