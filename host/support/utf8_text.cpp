/*
 * Decodes the code point at a position in a text and tells controls and white space apart from
 * other code points. The decoder falls back to a single byte marked not valid when a sequence is
 * cut short or malformed, so a loop that advances by the returned length moves on each time and
 * resumes at the very next byte.
 */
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
    utf8_sequence const sequence = utf8_sequence_after(static_cast<unsigned char>(lead));
    std::size_t const length = 1 + sequence.continuations;
    if (sequence.continuations == 0 || at + length > text.size())
        return single;
    // The lead byte's payload: 5, 4 or 3 bits.
    std::uint32_t value = lead & (0x7fu >> length);
    for (unsigned k = 0; k < sequence.continuations; ++k) {
        std::uint32_t const next = byte(1 + k);
        if (!sequence.allows(k, static_cast<int>(next)))
            return single;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82, then
        // 0x20AC.
        value = value << 6 | (next & 0x3f);
    }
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
