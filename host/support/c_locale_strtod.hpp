// Decimal text to the nearest double, by the C library's strtod in the C
// locale. libstdc++'s from_chars is as exact where double arithmetic rounds
// once; where it runs in x87's extended precision (the i386 build) it rounds
// some numbers twice and misses the nearest double by one unit, which
// strtod never does.
#ifndef TAKE_EXPORT_C_LOCALE_STRTOD_HPP
#define TAKE_EXPORT_C_LOCALE_STRTOD_HPP

namespace take_export {

// [first, last) is a decimal number that strtod reads whole (its syntax
// already checked by the caller). Throws std::bad_alloc when the C locale
// cannot be made.
double c_locale_strtod(char const* first, char const* last);

} // namespace take_export

#endif
