#include "bvh/double_formatter.hpp"

#include <cstdint>
#include <cstring>

#include "bvh/number_format.hpp"

namespace ZUV {
namespace bvh {

namespace {

typedef std::uint32_t limb;

// The expansion is produced nine decimal digits at a time.
constexpr limb group_base = 1000000000u;
constexpr int group_digits = 9;

// A double's integer part is below 2^1024 and its fraction has at most 1074
// bits: either fits in 34 limbs of 32 bits.
constexpr int most_limbs = 34;

// Enough nine-digit groups for the 309 digits of the largest integer part.
constexpr int most_groups = 35;

// Takes the expansion's digits from the most significant down and keeps
// the first `wanted` of them from the first non-zero one on, the decimal
// exponent of that one, and whether a non-zero digit came after them.
class leading_digits {
public:
    leading_digits(char* digits, int wanted, int first_exponent)
        : digits_(digits), wanted_(wanted), next_exponent_(first_exponent) {}

    // The decimal exponent of the next digit put, while none was kept yet.
    void start_at(int exponent) { next_exponent_ = exponent; }

    bool full() const { return count_ == wanted_; }
    int count() const { return count_; }
    int exponent() const { return exponent_; }
    bool more_after() const { return more_after_; }
    void note_more_after() { more_after_ = true; }

    // A group of width digits, value below 10^width.
    void put_group(limb group, int width) {
        if (count_ == 0 && group == 0) {
            next_exponent_ -= width;
            return;
        }
        char text[group_digits];
        for (int i = width - 1; i >= 0; --i) {
            text[i] = static_cast<char>(group % 10);
            group /= 10;
        }
        for (int i = 0; i < width; ++i)
            put(text[i]);
    }

private:
    void put(char digit) {
        if (count_ == 0) {
            if (digit == 0) {
                --next_exponent_;
                return;
            }
            exponent_ = next_exponent_;
        }
        if (count_ < wanted_)
            digits_[count_++] = digit;
        else
            more_after_ |= digit != 0;
    }

    char* digits_;
    int wanted_;
    int next_exponent_;
    int count_ = 0;
    int exponent_ = 0;
    bool more_after_ = false;
};

// Divides the number in limbs[0, count) (least significant first) by 10^9
// in place and returns the remainder.
limb divide_by_group_base(limb* limbs, int count) {
    limb remainder = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (remainder == 0) {
            // 32-bit division where it is enough: i386 has no 64-bit one.
            remainder = limbs[i] % group_base;
            limbs[i] /= group_base;
        } else {
            std::uint64_t const current = std::uint64_t{remainder} << 32 | limbs[i];
            limbs[i] = static_cast<limb>(current / group_base);
            remainder = static_cast<limb>(current % group_base);
        }
    }
    return remainder;
}

int decimal_width(limb group) {
    int width = 1;
    while (group >= 10 && width < group_digits) {
        group /= 10;
        ++width;
    }
    return width;
}

// The integer in limbs[0, count), not zero, digit by digit (limbs are
// used up).
void put_integer(leading_digits& out, limb* limbs, int count) {
    limb groups[most_groups];
    int group_count = 0;
    while (count > 0) {
        groups[group_count++] = divide_by_group_base(limbs, count);
        while (count > 0 && limbs[count - 1] == 0)
            --count;
    }
    int const leading_width = decimal_width(groups[group_count - 1]);
    out.start_at(leading_width + group_digits * (group_count - 1) - 1);
    out.put_group(groups[group_count - 1], leading_width);
    for (int i = group_count - 2; i >= 0; --i)
        out.put_group(groups[i], group_digits);
}

// The fraction f / 2^(32 * count), f held in limbs[0, count), digit by
// digit until out is full or the fraction is used up: each step multiplies
// it by 10^9 and takes what crosses the point as the next nine digits.
void put_fraction(leading_digits& out, limb* limbs, int count) {
    int low = 0;
    int high = count;
    while (high > low && limbs[high - 1] == 0)
        --high;
    while (low < high && limbs[low] == 0)
        ++low;
    while (low < high && !out.full()) {
        limb carry = 0;
        for (int i = low; i < high; ++i) {
            std::uint64_t const product = std::uint64_t{limbs[i]} * group_base + carry;
            limbs[i] = static_cast<limb>(product);
            carry = static_cast<limb>(product >> 32);
        }
        limb group = 0;
        if (high < count) {
            if (carry != 0)
                limbs[high++] = carry;
        } else {
            group = carry;
        }
        out.put_group(group, group_digits);
        // Each step leaves nine more zero bits at the bottom.
        while (low < high && limbs[low] == 0)
            ++low;
    }
    if (low < high)
        out.note_more_after();
}

// Writes bits, shifted left by shift (0 to 31), to limbs[0, count), the
// limbs above it zero.
void to_limbs(limb* limbs, std::uint64_t bits, int shift, int count) {
    std::uint64_t const low = bits << shift;
    limb const spill = shift == 0 ? 0 : static_cast<limb>(bits >> (64 - shift));
    limb const pieces[3] = {static_cast<limb>(low), static_cast<limb>(low >> 32), spill};
    for (int i = 0; i < count; ++i)
        limbs[i] = i < 3 ? pieces[i] : 0;
}

// Rounds digits[0, count) to precision digits, half to even, given whether
// any non-zero digit follows the kept ones; returns the new count. A carry
// out of the first digit leaves a single 1 and raises exponent.
int round_to_precision(char* digits, int count, int precision, bool more_after, int& exponent) {
    if (count <= precision)
        return count;
    char const next = digits[precision];
    bool const up = next > 5 || (next == 5 && (more_after || (digits[precision - 1] & 1) != 0));
    count = precision;
    if (!up)
        return count;
    int i = count - 1;
    while (i >= 0 && digits[i] == 9)
        --i;
    if (i < 0) {
        digits[0] = 1;
        ++exponent;
        return 1;
    }
    ++digits[i];
    return i + 1;
}

// The %g layout of digits[0, count) * 10^(exponent - count + 1): fixed
// notation when -4 <= exponent < precision, else d.ddde+XX; no trailing
// zeros, no bare point.
char* lay_out(char* out, char const* digits, int count, int exponent, int precision) {
    while (count > 1 && digits[count - 1] == 0)
        --count;
    auto const put_digits = [&out](char const* from, int n) {
        for (int i = 0; i < n; ++i)
            *out++ = static_cast<char>('0' + from[i]);
    };
    if (exponent >= -4 && exponent < precision) {
        if (exponent < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = -1; i > exponent; --i)
                *out++ = '0';
            put_digits(digits, count);
            return out;
        }
        int const whole = exponent + 1;
        if (count <= whole) {
            put_digits(digits, count);
            for (int i = count; i < whole; ++i)
                *out++ = '0';
            return out;
        }
        put_digits(digits, whole);
        *out++ = '.';
        put_digits(digits + whole, count - whole);
        return out;
    }
    put_digits(digits, 1);
    if (count > 1) {
        *out++ = '.';
        put_digits(digits + 1, count - 1);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    int const magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100)
        *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

} // namespace

char* format_double(char* first, double value, int precision) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char* out = first;
    if (bits >> 63)
        *out++ = '-';
    auto const biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t const fraction_field = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent == 0x7ff) {
        std::memcpy(out, fraction_field != 0 ? "nan" : "inf", 3);
        return out + 3;
    }
    if (biased_exponent == 0 && fraction_field == 0) {
        *out++ = '0';
        return out;
    }

    // value = significand * 2^exponent, the significand odd so that the
    // fraction is as short as it can be.
    std::uint64_t significand =
        biased_exponent == 0 ? fraction_field : fraction_field | std::uint64_t{1} << 52;
    int exponent = biased_exponent == 0 ? -1074 : biased_exponent - 1075;
    int const trailing_zeros = __builtin_ctzll(significand);
    significand >>= trailing_zeros;
    exponent += trailing_zeros;

    // One digit beyond the precision decides the rounding, with whether
    // anything non-zero follows it.
    char digits[largest_useful_precision + 1];
    leading_digits collected(digits, precision + 1, -1);
    limb limbs[most_limbs];
    if (exponent >= 0) {
        // A whole number: significand * 2^exponent, in limbs from
        // exponent / 32 on.
        int const skipped = exponent / 32;
        int const count = (53 + exponent + 31) / 32;
        for (int i = 0; i < skipped; ++i)
            limbs[i] = 0;
        to_limbs(limbs + skipped, significand, exponent % 32, count - skipped);
        put_integer(collected, limbs, count);
    } else {
        int const fraction_bits = -exponent;
        std::uint64_t part = significand;
        if (fraction_bits < 64) {
            std::uint64_t const whole = significand >> fraction_bits;
            part = significand & ((std::uint64_t{1} << fraction_bits) - 1);
            if (whole != 0) {
                limb whole_limbs[2] = {static_cast<limb>(whole), static_cast<limb>(whole >> 32)};
                put_integer(collected, whole_limbs, 2);
            }
        }
        // part / 2^fraction_bits, aligned to whole limbs.
        int const count = (fraction_bits + 31) / 32;
        to_limbs(limbs, part, 32 * count - fraction_bits, count);
        if (!collected.full())
            put_fraction(collected, limbs, count);
        else if (part != 0)
            collected.note_more_after();
    }

    int decimal_exponent = collected.exponent();
    int const count =
        round_to_precision(digits, collected.count(), precision, collected.more_after(), decimal_exponent);
    return lay_out(out, digits, count, decimal_exponent, precision);
}

} // namespace bvh
} // namespace ZUV
