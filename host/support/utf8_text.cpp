#include "host/support/utf8_text.hpp"

#include <algorithm>
#include <iterator>

namespace take_export {

code_point code_point_at(std::string_view text, std::size_t at) {
    auto const byte = [&](std::size_t k) -> std::uint32_t {
        return static_cast<unsigned char>(text[at + k]);
    };
    std::uint32_t const lead = byte(0);
    code_point const single{lead, 1, lead < 0x80};
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, value = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, value = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return single;
    }
    if (at + length > text.size())
        return single;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80)
            return single;
        value = value << 6 | (byte(k) & 0x3f);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if (value < least || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return single;
    return {value, length, true};
}

bool is_control(std::uint32_t value) { return value < 0x20 || (value >= 0x7f && value <= 0x9f); }

bool is_white_space(std::uint32_t value) {
    static constexpr std::uint32_t spaces[] = {0x09,   0x0a,   0x0b,   0x0c,   0x0d,   0x20,   0x85,  0xa0,
                                               0x1680, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff};
    return (value >= 0x2000 && value <= 0x200a) ||
           std::find(std::begin(spaces), std::end(spaces), value) != std::end(spaces);
}

} // namespace take_export
