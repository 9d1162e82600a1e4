// Walking UTF-8 text one code point at a time, which bytes may make up a
// code point, and the code points that matter to names and messages:
// control characters and white space (the Unicode White_Space set, which
// JavaScript's \s also splits at, and the byte order mark that it adds).
#ifndef TAKE_EXPORT_UTF8_TEXT_HPP
#define TAKE_EXPORT_UTF8_TEXT_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace take_export {

struct code_point {
    std::uint32_t value; // the byte itself when not valid UTF-8
    std::size_t length; // bytes it takes in the text
    bool valid;
};

// What may follow a byte in well-formed UTF-8 (Unicode's table of
// well-formed byte sequences): how many continuation bytes a lead byte
// takes, and the range of each. Only the first continuation byte has a
// narrower range than 0x80 to 0xBF, which is what leaves out overlong
// forms, surrogates and code points beyond U+10FFFF. Readers that see the
// text as a whole and readers that see it a byte at a time share it.
struct utf8_sequence {
    unsigned continuations; // 0: the byte starts no multi-byte sequence
    int first_low, first_high; // range of the first continuation byte

    // Whether `byte` may stand as continuation byte `index` (from 0); false
    // for a negative `byte`, the end of the text.
    constexpr bool allows(unsigned index, int byte) const {
        return index == 0 ? byte >= first_low && byte <= first_high : byte >= 0x80 && byte <= 0xbf;
    }
};

constexpr utf8_sequence utf8_sequence_after(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf)
        return {1, 0x80, 0xbf};
    if (lead == 0xe0)
        return {2, 0xa0, 0xbf};
    if (lead == 0xed)
        return {2, 0x80, 0x9f};
    if (lead >= 0xe1 && lead <= 0xef)
        return {2, 0x80, 0xbf};
    if (lead == 0xf0)
        return {3, 0x90, 0xbf};
    if (lead >= 0xf1 && lead <= 0xf3)
        return {3, 0x80, 0xbf};
    if (lead == 0xf4)
        return {3, 0x80, 0x8f};
    return {0, 0, -1};
}

// The code point at text[at], at < text.size().
code_point code_point_at(std::string_view text, std::size_t at);

// C0 controls, DEL and C1 controls.
bool is_control(std::uint32_t value);

// Unicode white space, ASCII's and the others.
bool is_white_space(std::uint32_t value);

} // namespace take_export

#endif
