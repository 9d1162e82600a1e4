// Decimal numbers in text: C syntax with "." as the decimal point, whatever the
// locale, parsed without allocating.
#ifndef TAKE_EXPORT_DECIMAL_NUMBERS_HPP
#define TAKE_EXPORT_DECIMAL_NUMBERS_HPP

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "host/support/c_locale_strtod.hpp"
#include "host/support/decimal_overflow.hpp"

namespace take_export {

// A finite decimal number, the whole word; a leading "+" is allowed, as
// some writers put one. None for anything else: words that are not
// numbers, "inf" and "nan", and magnitudes beyond a double.
inline std::optional<double> parse_finite(std::string_view text) {
#if FLT_EVAL_METHOD == 0
    // The form nearly every value takes, [-]digits[.digits] with at most 15
    // digits: the digits as an integer and a power of ten up to 10^22 are
    // both exact doubles, so one division rounds correctly (where double
    // arithmetic is not carried out in extended precision, as x87 does).
    {
        static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        char const* p = text.data();
        char const* const end = p + text.size();
        bool const negative = p != end && *p == '-';
        p += negative ? 1 : 0;
        std::uint64_t digits_value = 0;
        int digits = 0, fraction_digits = 0;
        for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
            digits_value = digits_value * 10 + static_cast<unsigned>(*p - '0');
        if (p != end && *p == '.')
            for (++p; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits, ++fraction_digits)
                digits_value = digits_value * 10 + static_cast<unsigned>(*p - '0');
        if (p == end && digits > 0 && digits <= 15) {
            double const value = static_cast<double>(digits_value) / powers_of_ten[fraction_digits];
            return negative ? -value : value;
        }
    }
#endif
    char const* first = text.data();
    char const* const last = first + text.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double value = 0;
    auto const [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last || !std::isfinite(value))
        return std::nullopt;

    if (error == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is refused.
        if (overflows(first, last))
            return std::nullopt;
        return *first == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc())
        return std::nullopt;
#if FLT_EVAL_METHOD != 0
    // from_chars has checked the syntax; its value may be rounded twice.
    value = c_locale_strtod(first, last);
#endif
    return value;
}

// A whole non-negative decimal integer that fits in 64 bits.
inline std::optional<std::uint64_t> parse_count(std::string_view text) {
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace take_export

#endif
