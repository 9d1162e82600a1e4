// The float path: formatters for one precision each, whose common case is
// inline (the loop that writes frame lines calls one for every value), and
// the out-of-line conversion they leave the rest to (float_formatter.cpp).
#ifndef ZUV_BVH_FLOAT_FORMATTER_HPP
#define ZUV_BVH_FLOAT_FORMATTER_HPP

#include <cstdint>
#include <cstring>
#include <ios>

#include "bvh/decimal_tables.hpp"
#include "bvh/digit_layout.hpp"
#include "bvh/number_format.hpp"

namespace ZUV {
namespace bvh {

namespace float_format_detail {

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
alignas(64) inline constexpr powers_of_five_table powers_of_five = make_powers_of_five();
static_assert(powers_of_five.values[inline_power_count - 1] == 1220703125u, "5^13 is exact in 32 bits");

// floor(log10(2^x)) for |x| < 1650.
inline int floor_log10_pow2(int x) { return (x * 78913) >> 18; }

// The whole conversion at any precision from 1 to largest_useful_precision,
// out of line (float_formatter.cpp): the cases the inline path below
// leaves, and every value above precision 9.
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
    explicit any_precision_formatter(std::streamsize precision) : precision_(usable_precision(precision)) {}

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
    // 10 stands for every precision the inline path leaves; the clamp to
    // what is usable happens in any_precision_formatter. (Switching on
    // usable_precision here compiles the writer's loops differently.)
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
