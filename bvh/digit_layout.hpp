// Decimal digits laid out eight at a time in a 64-bit word: the pieces both
// float paths (the inline one and the out-of-line one) lay their digits out
// with.
#ifndef ZUV_BVH_DIGIT_LAYOUT_HPP
#define ZUV_BVH_DIGIT_LAYOUT_HPP

#include <cstdint>
#include <cstring>

namespace ZUV {
namespace bvh {
namespace float_format_detail {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digits are packed for little-endian stores");

// The tables the frame loop reads for every value start on a cache line:
// where the linker happens to put them otherwise moved the i386 writer's
// speed by 7 % with the same instructions.
alignas(64) inline constexpr std::uint32_t powers_of_ten[] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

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
alignas(64) inline constexpr digit_pair_table digit_value_pairs = make_digit_pairs();

// Adds '0' to each of eight digit values in a word.
constexpr std::uint64_t eight_zero_characters = 0x3030303030303030u;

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

// The two characters of a number below 100, stored at out.
inline void store_two_digits(char* out, std::uint32_t number_below_100) {
    auto const text = static_cast<std::uint16_t>(digit_value_pairs.values[number_below_100] + 0x3030u);
    std::memcpy(out, &text, sizeof text);
}

// A nine-digit number as text: its leading digit, the eight after it as
// characters in a word (first in the lowest byte), and how many of the nine
// reach the last one that is not zero.
struct nine_digit_text {
    char leading;
    std::uint64_t rest;
    int count;
};

__attribute__((always_inline)) inline nine_digit_text nine_digits(std::uint32_t digits) {
    char const leading = static_cast<char>('0' + digits / 100000000u);
    std::uint64_t const rest = eight_digits(digits % 100000000u);
    // Trailing zero digits are the zero bytes at the top of rest.
    int const count = rest == 0 ? 1 : 1 + significant_bytes(rest);
    return {leading, rest + eight_zero_characters, count};
}

// digits * 10^(exponent - Precision + 1) in fixed notation, without
// trailing zeros or a bare point; digits has Precision digits (the first
// not zero) and -4 <= exponent < Precision. Whole 8-byte words are
// stored, also past the returned end.
template <int Precision>
__attribute__((always_inline)) inline char* lay_out_fixed(char* out, std::uint32_t digits, int exponent) {
    if constexpr (Precision < 9) {
        // The eight digits of a number below 10^Precision start with
        // 8 - Precision zeros, shifted out here; the zero bytes shifted in
        // at the top are trailing zeros like any other and serve as the
        // padding of a whole number like 1200.
        std::uint64_t const digit_values = eight_digits(digits) >> (8 * (8 - Precision));
        int const count = significant_bytes(digit_values);
        std::uint64_t const text = digit_values + eight_zero_characters;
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
        static_assert(Precision == 9, "at most nine digits are laid out");
        nine_digit_text const text = nine_digits(digits);
        if (exponent < 0) {
            std::memcpy(out, "0.000000", 8);
            out += 1 - exponent;
            out[0] = text.leading;
            store(out + 1, text.rest);
            return out + text.count;
        }
        int const whole = exponent + 1;
        out[0] = text.leading;
        store(out + 1, text.rest);
        if (text.count <= whole)
            return out + whole;
        store(out + whole + 1, text.rest >> (8 * (whole - 1)));
        out[whole] = '.';
        return out + text.count + 1;
    }
}

} // namespace float_format_detail
} // namespace bvh
} // namespace ZUV

#endif
