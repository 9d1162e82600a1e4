#include "host/support/c_locale_strtod.hpp"

#include <cstring>
#include <locale.h>
#include <new>
#include <stdlib.h>
#include <string>

namespace take_export {

double c_locale_strtod(char const* first, char const* last) {
    static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t());
    if (c_locale == locale_t())
        throw std::bad_alloc();
    auto const length = static_cast<std::size_t>(last - first);
    // strtod wants a terminated string: numbers are short, so a copy on the
    // stack nearly always does.
    char buffer[128];
    if (length < sizeof buffer) {
        std::memcpy(buffer, first, length);
        buffer[length] = '\0';
        return strtod_l(buffer, nullptr, c_locale);
    }
    std::string const copy(first, last);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

} // namespace take_export
