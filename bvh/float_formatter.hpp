// Float formatters for one precision each, whose common case is inline: the
// loop that writes frame lines calls one for every value.
#ifndef ZUV_BVH_FLOAT_FORMATTER_HPP
#define ZUV_BVH_FLOAT_FORMATTER_HPP

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ios>

#include "bvh/number_format.hpp"

namespace ZUV {
namespace bvh {

namespace float_format_detail {

// For each j, the bit pattern of the smallest float at or above 10^j, so
// that a float's magnitude bits reach the entry exactly when it reaches 10^j.
// Printed by tools/decimal_power_table.py.
constexpr int lowest_threshold = -46;
inline constexpr std::uint32_t decimal_thresholds[] = {
    0x00000001u, // 10^-46
    0x00000001u, // 10^-45
    0x00000008u, // 10^-44
    0x00000048u, // 10^-43
    0x000002cau, // 10^-42
    0x00001be1u, // 10^-41
    0x000116c3u, // 10^-40
    0x000ae398u, // 10^-39
    0x006ce3efu, // 10^-38
    0x02081cebu, // 10^-37
    0x03aa2425u, // 10^-36
    0x0554ad2eu, // 10^-35
    0x0704ec3du, // 10^-34
    0x08a6274cu, // 10^-33
    0x0a4fb11fu, // 10^-32
    0x0c01ceb4u, // 10^-31
    0x0da24260u, // 10^-30
    0x0f4ad2f8u, // 10^-29
    0x10fd87b6u, // 10^-28
    0x129e74d2u, // 10^-27
    0x14461207u, // 10^-26
    0x15f79688u, // 10^-25
    0x179abe15u, // 10^-24
    0x19416d9bu, // 10^-23
    0x1af1c901u, // 10^-22
    0x1c971da1u, // 10^-21
    0x1e3ce509u, // 10^-20
    0x1fec1e4bu, // 10^-19
    0x219392efu, // 10^-18
    0x233877abu, // 10^-17
    0x24e69595u, // 10^-16
    0x26901d7du, // 10^-15
    0x283424ddu, // 10^-14
    0x29e12e14u, // 10^-13
    0x2b8cbccdu, // 10^-12
    0x2d2fec00u, // 10^-11
    0x2edbe6ffu, // 10^-10
    0x30897060u, // 10^-9
    0x322bcc78u, // 10^-8
    0x33d6bf95u, // 10^-7
    0x358637beu, // 10^-6
    0x3727c5adu, // 10^-5
    0x38d1b718u, // 10^-4
    0x3a83126fu, // 10^-3
    0x3c23d70bu, // 10^-2
    0x3dcccccdu, // 10^-1
    0x3f800000u, // 10^0
    0x41200000u, // 10^1
    0x42c80000u, // 10^2
    0x447a0000u, // 10^3
    0x461c4000u, // 10^4
    0x47c35000u, // 10^5
    0x49742400u, // 10^6
    0x4b189680u, // 10^7
    0x4cbebc20u, // 10^8
    0x4e6e6b28u, // 10^9
    0x501502f9u, // 10^10
    0x51ba43b8u, // 10^11
    0x5368d4a6u, // 10^12
    0x551184e8u, // 10^13
    0x56b5e621u, // 10^14
    0x58635faau, // 10^15
    0x5a0e1bcau, // 10^16
    0x5bb1a2bdu, // 10^17
    0x5d5e0b6cu, // 10^18
    0x5f0ac724u, // 10^19
    0x60ad78ecu, // 10^20
    0x6258d727u, // 10^21
    0x64078679u, // 10^22
    0x65a96817u, // 10^23
    0x6753c21cu, // 10^24
    0x69045952u, // 10^25
    0x6aa56fa6u, // 10^26
    0x6c4ecb90u, // 10^27
    0x6e013f3au, // 10^28
    0x6fa18f08u, // 10^29
    0x7149f2cau, // 10^30
    0x72fc6f7du, // 10^31
    0x749dc5aeu, // 10^32
    0x7645371au, // 10^33
    0x77f684e0u, // 10^34
    0x799a130cu, // 10^35
    0x7b4097cfu, // 10^36
    0x7cf0bdc3u, // 10^37
    0x7e96769au, // 10^38
    0x7f800000u, // 10^39
};
static_assert(sizeof decimal_thresholds / sizeof decimal_thresholds[0] == 39 - lowest_threshold + 1,
              "one entry for every power from 10^-46 to 10^39");

// 5^t for the scalings by 10^t that the inline path does exactly. A value
// printed in fixed notation at precision p <= 9 has a decimal exponent of
// at least -5 before rounding (at least -4 after), so t = p - 1 - exponent
// is at most 13, and 5^13 fits 32 bits: the scaling is one 32x32->64 bit
// multiplication, which i386 has as a single instruction too.
constexpr int inline_power_count = 14;
struct powers_of_five_table {
    std::uint32_t values[inline_power_count];
};
constexpr powers_of_five_table make_powers_of_five() {
    powers_of_five_table table{};
    std::uint64_t power = 1;
    for (int t = 0; t < inline_power_count; ++t) {
        table.values[t] = static_cast<std::uint32_t>(power);
        power *= 5;
    }
    return table;
}
inline constexpr powers_of_five_table powers_of_five = make_powers_of_five();
static_assert(powers_of_five.values[inline_power_count - 1] == 1220703125u, "5^13 is exact in 32 bits");

inline constexpr std::uint32_t powers_of_ten[] = {1u,      10u,      100u,      1000u,      10000u,
                                                  100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

// floor(log10(2^x)) for |x| < 1650.
inline int floor_log10_pow2(int x) { return (x * 78913) >> 18; }

// The two digit values (0 to 9, no '0' added) of each number below 100,
// the first in the low byte.
struct digit_pair_table {
    std::uint16_t values[100];
};
constexpr digit_pair_table make_digit_pairs() {
    digit_pair_table table{};
    for (int pair = 0; pair < 100; ++pair)
        table.values[pair] = static_cast<std::uint16_t>((pair / 10) | ((pair % 10) << 8));
    return table;
}
inline constexpr digit_pair_table digit_value_pairs = make_digit_pairs();

// The eight decimal digits of number (below 10^8) as digit values, first
// digit in the lowest byte: two 4-digit halves, each split into two pairs
// (divisions by constants, 32-bit so that i386 does them cheaply), the
// four pairs looked up at once.
inline std::uint64_t eight_digits(std::uint32_t number) {
    std::uint32_t const high = number / 10000;
    std::uint32_t const low = number % 10000;
    auto const pair = [](std::uint32_t number_below_100) {
        return std::uint64_t{digit_value_pairs.values[number_below_100]};
    };
    return pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
}

// How many of the low bytes of bytes (not zero) reach its highest non-zero
// byte.
inline int significant_bytes(std::uint64_t bytes) {
    return static_cast<int>(static_cast<unsigned>(63 - __builtin_clzll(bytes)) / 8 + 1);
}

inline void store(char* out, std::uint64_t bytes) { std::memcpy(out, &bytes, sizeof bytes); }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digits are packed for little-endian stores");

// digits * 10^(exponent - Precision + 1) in fixed notation, without
// trailing zeros or a bare point; digits has Precision digits (the first
// not zero) and -4 <= exponent < Precision.
template <int Precision>
__attribute__((always_inline)) inline char* lay_out_fixed(char* out, std::uint32_t digits, int exponent) {
    if constexpr (Precision < 9) {
        // The eight digits of a number below 10^Precision start with
        // 8 - Precision zeros, shifted out here; the zero bytes shifted in
        // at the top are trailing zeros like any other and serve as the
        // padding of a whole number like 1200.
        std::uint64_t const digit_values = eight_digits(digits) >> (8 * (8 - Precision));
        int const count = significant_bytes(digit_values);
        std::uint64_t const text = digit_values + 0x3030303030303030u;
        if (exponent < 0) {
            std::memcpy(out, "0.000000", 8);
            out += 1 - exponent;
            store(out, text);
            return out + count;
        }
        // The whole part, padded with zeros for a number like 1200; then,
        // unless nothing follows it, the point and the digits after it,
        // stored again a byte further on.
        int const whole = exponent + 1;
        store(out, text);
        if (count <= whole)
            return out + whole;
        out[whole] = '.';
        store(out + whole + 1, text >> (8 * whole));
        return out + count + 1;
    } else {
        // Nine digits: the leading one apart, the other eight in a word.
        char const leading = static_cast<char>('0' + digits / 100000000u);
        std::uint64_t const rest = eight_digits(digits % 100000000u);
        int const count = rest == 0 ? 1 : 1 + significant_bytes(rest);
        std::uint64_t const text = rest + 0x3030303030303030u;
        if (exponent < 0) {
            std::memcpy(out, "0.000000", 8);
            out += 1 - exponent;
            out[0] = leading;
            store(out + 1, text);
            return out + count;
        }
        int const whole = exponent + 1;
        out[0] = leading;
        store(out + 1, text);
        if (count <= whole)
            return out + whole;
        store(out + whole + 1, text >> (8 * (whole - 1)));
        out[whole] = '.';
        return out + count + 1;
    }
}

// The whole conversion at any precision from 1 to largest_useful_precision,
// out of line: the cases the inline path below leaves, and every value
// above precision 9.
char* format_float(char* first, float value, int precision);

} // namespace float_format_detail

// The formatters below print a float as printf("%.*g", precision,
// (double)f) does under the C locale. Each writes to a buffer of
// float_buffer_size bytes, of which bytes after the returned end may be
// overwritten, and returns the end.

// Precision fixed at compile time, 1 to 9, inline for floats printed in
// fixed notation (10^-4 <= |f| < 10^Precision once rounded), except the few
// large ones whose f * 10^t below is already a whole number. The digits are
// f * 10^t rounded, t = Precision - 1 - floor(log10 |f|), here between 0 and
// 13; with f = significand * 2^e that is significand * 5^t / 2^shift, shift
// = -(e + t), exactly: one 32x32->64-bit product and a shift with
// round-half-even on the shifted-out bits, no rounded power of ten and no
// unsure case. The rest goes out of line to the general path.
template <int Precision>
struct fixed_precision_formatter {
    static_assert(Precision >= 1 && Precision <= 9, "the inline path covers precisions 1 to 9");

    // Inlined into the caller's loop, which is the point of this class.
    __attribute__((always_inline)) char* operator()(char* first, float value) const {
        using namespace float_format_detail;
        // The decimal exponent of the last digit kept is exponent - last_digit.
        constexpr int last_digit = Precision - 1;
        // A rounding up to the next power of ten reaches this.
        constexpr std::uint32_t digits_limit = powers_of_ten[Precision];
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        std::uint32_t const magnitude = bits & 0x7fffffffu;
        std::uint32_t const biased_exponent = magnitude >> 23;
        // Zeros and subnormals (biased exponent 0) get t >= 37 below, and
        // infinities and NaNs (255) t < 0, so the range test on t sends them
        // out of line; their significand here is wrong but never used.
        int const binary_exponent = static_cast<int>(biased_exponent) - 150;
        std::uint32_t const significand = (magnitude & 0x7fffffu) | 0x800000u;
        // floor(log10(value)): the binary exponent gives it or one less.
        int decimal_exponent = floor_log10_pow2(binary_exponent + 23);
        decimal_exponent += magnitude >= decimal_thresholds[decimal_exponent + 1 - lowest_threshold];
        int const t = last_digit - decimal_exponent;
        int const shift = -(binary_exponent + t);
        if (static_cast<unsigned>(t) >= inline_power_count || static_cast<unsigned>(shift - 1) > 62u)
            return format_float(first, value, Precision);
        // Below 2^24 * 5^13 < 2^55, so adding up to 2^62 cannot overflow.
        std::uint64_t const product = std::uint64_t{significand} * powers_of_five.values[t];
        // Round half to even: adding half - 1 plus the kept part's lowest bit
        // carries into the kept part exactly when the dropped part is above
        // one half, or is one half and the kept part odd.
        std::uint64_t const half = std::uint64_t{1} << (shift - 1);
        auto digits = static_cast<std::uint32_t>((product + (half - 1) + ((product >> shift) & 1)) >> shift);
        // 9.99..95 and above round up to the next power of ten.
        if (digits == digits_limit) {
            digits = digits_limit / 10;
            ++decimal_exponent;
        }
        if (decimal_exponent < -4 || decimal_exponent > last_digit)
            return format_float(first, value, Precision);
        // Written always, kept only for a negative value: no branch on the sign.
        *first = '-';
        return lay_out_fixed<Precision>(first + (bits >> 31), digits, decimal_exponent);
    }
};

// Any precision, out of line; above 9 the exact big-integer conversion.
class any_precision_formatter {
public:
    explicit any_precision_formatter(std::streamsize precision)
        : precision_(static_cast<int>(std::clamp<std::streamsize>(precision, 1, largest_useful_precision))) {}

    char* operator()(char* first, float value) const {
        return float_format_detail::format_float(first, value, precision_);
    }

private:
    int precision_;
};

// Calls visit with the fastest formatter for a stream precision and returns
// its result: a loop written as a generic lambda is then compiled once for
// each precision from 1 to 9, with the precision a constant in it.
template <class Visitor>
decltype(auto) with_float_formatter(std::streamsize precision, Visitor&& visit) {
    switch (precision < 1 ? 1 : precision > 10 ? 10 : precision) {
    case 1:
        return visit(fixed_precision_formatter<1>{});
    case 2:
        return visit(fixed_precision_formatter<2>{});
    case 3:
        return visit(fixed_precision_formatter<3>{});
    case 4:
        return visit(fixed_precision_formatter<4>{});
    case 5:
        return visit(fixed_precision_formatter<5>{});
    case 6:
        return visit(fixed_precision_formatter<6>{});
    case 7:
        return visit(fixed_precision_formatter<7>{});
    case 8:
        return visit(fixed_precision_formatter<8>{});
    case 9:
        return visit(fixed_precision_formatter<9>{});
    default:
        return visit(any_precision_formatter(precision));
    }
}

} // namespace bvh
} // namespace ZUV

#endif
