#include "bvh/number_format.hpp"

#include "bvh/exact_general.hpp"
#include "bvh/float_formatter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ZUV {
namespace bvh {

namespace {

using float_format_detail::decimal_thresholds;
using float_format_detail::eight_digits;
using float_format_detail::floor_log10_pow2;
using float_format_detail::lowest_threshold;
using float_format_detail::powers_of_ten;
using float_format_detail::significant_bytes;
using float_format_detail::store;

int effective_precision(std::streamsize precision) {
    return static_cast<int>(std::clamp<std::streamsize>(precision, 1, largest_useful_precision));
}

// The fast float path handles precisions up to this; above it the exact
// big-integer conversion takes over.
constexpr int fastest_precision = 9;

// 10^t = mantissa * 2^binary_exponent, the mantissa rounded to nearest with
// its top bit set. Entries with 0 <= t <= 27 are exact (5^t fits in 63 bits).
// Printed by tools/decimal_power_table.py, like the thresholds in
// float_formatter.hpp.
struct decimal_power {
    std::uint64_t mantissa;
    int binary_exponent;
};

constexpr int lowest_power = -39;
constexpr int highest_power = 54;
constexpr int highest_exact_power = 27;

constexpr decimal_power decimal_powers[] = {
    {0xae397d8aa96c1b78u, -193}, // 1e-39, rounded
    {0xd9c7dced53c72256u, -190}, // 1e-38, rounded
    {0x881cea14545c7575u, -186}, // 1e-37, rounded
    {0xaa242499697392d3u, -183}, // 1e-36, rounded
    {0xd4ad2dbfc3d07788u, -180}, // 1e-35, rounded
    {0x84ec3c97da624ab5u, -176}, // 1e-34, rounded
    {0xa6274bbdd0fadd62u, -173}, // 1e-33, rounded
    {0xcfb11ead453994bau, -170}, // 1e-32, rounded
    {0x81ceb32c4b43fcf5u, -166}, // 1e-31, rounded
    {0xa2425ff75e14fc32u, -163}, // 1e-30, rounded
    {0xcad2f7f5359a3b3eu, -160}, // 1e-29, rounded
    {0xfd87b5f28300ca0eu, -157}, // 1e-28, rounded
    {0x9e74d1b791e07e48u, -153}, // 1e-27, rounded
    {0xc612062576589ddbu, -150}, // 1e-26, rounded
    {0xf79687aed3eec551u, -147}, // 1e-25, rounded
    {0x9abe14cd44753b53u, -143}, // 1e-24, rounded
    {0xc16d9a0095928a27u, -140}, // 1e-23, rounded
    {0xf1c90080baf72cb1u, -137}, // 1e-22, rounded
    {0x971da05074da7befu, -133}, // 1e-21, rounded
    {0xbce5086492111aebu, -130}, // 1e-20, rounded
    {0xec1e4a7db69561a5u, -127}, // 1e-19, rounded
    {0x9392ee8e921d5d07u, -123}, // 1e-18, rounded
    {0xb877aa3236a4b449u, -120}, // 1e-17, rounded
    {0xe69594bec44de15bu, -117}, // 1e-16, rounded
    {0x901d7cf73ab0acd9u, -113}, // 1e-15, rounded
    {0xb424dc35095cd80fu, -110}, // 1e-14, rounded
    {0xe12e13424bb40e13u, -107}, // 1e-13, rounded
    {0x8cbccc096f5088ccu, -103}, // 1e-12, rounded
    {0xafebff0bcb24aaffu, -100}, // 1e-11, rounded
    {0xdbe6fecebdedd5bfu, -97}, // 1e-10, rounded
    {0x89705f4136b4a597u, -93}, // 1e-9, rounded
    {0xabcc77118461cefdu, -90}, // 1e-8, rounded
    {0xd6bf94d5e57a42bcu, -87}, // 1e-7, rounded
    {0x8637bd05af6c69b6u, -83}, // 1e-6, rounded
    {0xa7c5ac471b478423u, -80}, // 1e-5, rounded
    {0xd1b71758e219652cu, -77}, // 1e-4, rounded
    {0x83126e978d4fdf3bu, -73}, // 1e-3, rounded
    {0xa3d70a3d70a3d70au, -70}, // 1e-2, rounded
    {0xcccccccccccccccdu, -67}, // 1e-1, rounded
    {0x8000000000000000u, -63}, // 1e0
    {0xa000000000000000u, -60}, // 1e1
    {0xc800000000000000u, -57}, // 1e2
    {0xfa00000000000000u, -54}, // 1e3
    {0x9c40000000000000u, -50}, // 1e4
    {0xc350000000000000u, -47}, // 1e5
    {0xf424000000000000u, -44}, // 1e6
    {0x9896800000000000u, -40}, // 1e7
    {0xbebc200000000000u, -37}, // 1e8
    {0xee6b280000000000u, -34}, // 1e9
    {0x9502f90000000000u, -30}, // 1e10
    {0xba43b74000000000u, -27}, // 1e11
    {0xe8d4a51000000000u, -24}, // 1e12
    {0x9184e72a00000000u, -20}, // 1e13
    {0xb5e620f480000000u, -17}, // 1e14
    {0xe35fa931a0000000u, -14}, // 1e15
    {0x8e1bc9bf04000000u, -10}, // 1e16
    {0xb1a2bc2ec5000000u, -7}, // 1e17
    {0xde0b6b3a76400000u, -4}, // 1e18
    {0x8ac7230489e80000u, 0}, // 1e19
    {0xad78ebc5ac620000u, 3}, // 1e20
    {0xd8d726b7177a8000u, 6}, // 1e21
    {0x878678326eac9000u, 10}, // 1e22
    {0xa968163f0a57b400u, 13}, // 1e23
    {0xd3c21bcecceda100u, 16}, // 1e24
    {0x84595161401484a0u, 20}, // 1e25
    {0xa56fa5b99019a5c8u, 23}, // 1e26
    {0xcecb8f27f4200f3au, 26}, // 1e27
    {0x813f3978f8940984u, 30}, // 1e28, rounded
    {0xa18f07d736b90be5u, 33}, // 1e29, rounded
    {0xc9f2c9cd04674edfu, 36}, // 1e30, rounded
    {0xfc6f7c4045812296u, 39}, // 1e31, rounded
    {0x9dc5ada82b70b59eu, 43}, // 1e32, rounded
    {0xc5371912364ce305u, 46}, // 1e33, rounded
    {0xf684df56c3e01bc7u, 49}, // 1e34, rounded
    {0x9a130b963a6c115cu, 53}, // 1e35, rounded
    {0xc097ce7bc90715b3u, 56}, // 1e36, rounded
    {0xf0bdc21abb48db20u, 59}, // 1e37, rounded
    {0x96769950b50d88f4u, 63}, // 1e38, rounded
    {0xbc143fa4e250eb31u, 66}, // 1e39, rounded
    {0xeb194f8e1ae525fdu, 69}, // 1e40, rounded
    {0x92efd1b8d0cf37beu, 73}, // 1e41, rounded
    {0xb7abc627050305aeu, 76}, // 1e42, rounded
    {0xe596b7b0c643c719u, 79}, // 1e43, rounded
    {0x8f7e32ce7bea5c70u, 83}, // 1e44, rounded
    {0xb35dbf821ae4f38cu, 86}, // 1e45, rounded
    {0xe0352f62a19e306fu, 89}, // 1e46, rounded
    {0x8c213d9da502de45u, 93}, // 1e47, rounded
    {0xaf298d050e4395d7u, 96}, // 1e48, rounded
    {0xdaf3f04651d47b4cu, 99}, // 1e49, rounded
    {0x88d8762bf324cd10u, 103}, // 1e50, rounded
    {0xab0e93b6efee0054u, 106}, // 1e51, rounded
    {0xd5d238a4abe98068u, 109}, // 1e52, rounded
    {0x85a36366eb71f041u, 113}, // 1e53, rounded
    {0xa70c3c40a64e6c52u, 116}, // 1e54, rounded
};
static_assert(sizeof decimal_powers / sizeof decimal_powers[0] == highest_power - lowest_power + 1,
              "one entry for every power from lowest_power to highest_power");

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

constexpr char digit_pairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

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
    std::uint32_t const nine_digits = digits * powers_of_ten[fastest_precision - precision];
    if (exponent >= -4 && exponent < precision)
        return float_format_detail::lay_out_fixed<fastest_precision>(out, nine_digits, exponent);

    char const leading = static_cast<char>('0' + nine_digits / 100000000u);
    std::uint64_t const rest = eight_digits(nine_digits % 100000000u);
    // Trailing zero digits are the zero bytes at the top of rest.
    int const count = rest == 0 ? 1 : 1 + significant_bytes(rest);
    out[0] = leading;
    out[1] = '.';
    store(out + 2, rest + 0x3030303030303030u);
    out += count > 1 ? count + 1 : 1;
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    // A float's decimal exponent has at most two digits.
    std::uint32_t const magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
    std::memcpy(out, digit_pairs + 2 * magnitude, 2);
    return out + 2;
}

// The exact conversion, for what the fast path leaves. Widening to double
// is exact.
char* exact_general(char* first, float value, int precision) {
    return format_general_exact(first, static_cast<double>(value), precision);
}

} // namespace

char* format_general(char* first, double value, std::streamsize precision) {
    return format_general_exact(first, value, effective_precision(precision));
}

char* float_format_detail::format_float(char* first, float value, int digits_wanted) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint32_t const biased_exponent = (bits >> 23) & 0xffu;
    std::uint32_t const fraction = bits & 0x7fffffu;
    if (digits_wanted > fastest_precision || biased_exponent == 0xffu)
        return exact_general(first, value, digits_wanted);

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
        return exact_general(first, value, digits_wanted);
    return lay_out_general(out, digits, exponent, digits_wanted);
}

char* format_general(char* first, float value, std::streamsize precision) {
    return with_float_formatter(precision,
                                [first, value](auto const& format) { return format(first, value); });
}

void write_general(std::ostream& out, double value) {
    char text[number_buffer_size];
    char* const end = format_general(text, value, out.precision());
    out.write(text, end - text);
}

} // namespace bvh
} // namespace ZUV
