// Telling an out-of-range decimal number too large from too small, for the
// readers that parse numbers themselves.
#ifndef TAKE_EXPORT_DECIMAL_OVERFLOW_HPP
#define TAKE_EXPORT_DECIMAL_OVERFLOW_HPP

namespace take_export {

// Whether a number that from_chars found out of range is too large rather
// than too small: the decimal exponent of its first non-zero digit is above
// zero. from_chars leaves the value alone in both cases.
inline bool overflows(char const* first, char const* last) {
    if (first != last && (*first == '-' || *first == '+'))
        ++first;
    long long integer_digits = 0, digits = 0, first_non_zero = -1;
    bool in_fraction = false;
    for (; first != last && *first != 'e' && *first != 'E'; ++first) {
        if (*first == '.') {
            in_fraction = true;
            continue;
        }
        if (first_non_zero < 0 && *first != '0')
            first_non_zero = digits;
        ++digits;
        if (!in_fraction)
            ++integer_digits;
    }
    long long exponent = 0;
    bool negative = false;
    if (first != last) {
        ++first;
        if (first != last && (*first == '-' || *first == '+'))
            negative = *first++ == '-';
        for (; first != last && exponent < 1000000; ++first)
            exponent = exponent * 10 + (*first - '0');
    }
    return integer_digits - 1 - first_non_zero + (negative ? -exponent : exponent) > 0;
}

} // namespace take_export

#endif
