/*
 * Cleans text of unknown encoding in one place, printable_utf8, and builds both escapers on its
 * result. They can therefore go byte by byte: in valid UTF-8 each byte of a longer sequence is
 * 0x80 or above, so none is mistaken for a quote or a bracket.
 */
#include "host/preview/markup_text.hpp"

#include <cstddef>
#include <cstdint>

namespace take_export {

namespace {

char const replacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at text[at], or 0 when invalid
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t sequence_length(std::string_view text, std::size_t at) {
    auto const byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    std::uint8_t const lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only code points past
    // U+10FFFF. The mask keeps the lead's payload bits.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and its bytes must not be read.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: C2 B7 starts as 2 and becomes 0xB7.
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // Three bytes must encode at least 0x800 and four at least 0x10000: E0 80 80 gives 0 and is
    // refused.
    bool const overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    bool const surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return 0;
    return length;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

} // namespace

std::string printable_utf8(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const length = sequence_length(text, at);
        if (length == 0 || (length == 1 && is_control(static_cast<unsigned char>(text[at])))) {
            clean += replacement;
            // Only one byte is skipped, so that good text right after a broken sequence survives:
            // E2 82 41 becomes two replacement characters and "A".
            ++at;
        } else {
            clean.append(text, at, length);
            at += length;
        }
    }
    return clean;
}

std::string xml_text(std::string_view text) {
    std::string escaped;
    for (char const c : printable_utf8(text)) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string json_string(std::string_view text) {
    std::string quoted = "\"";
    // Control characters, which JSON forbids bare in a string, are already replaced, so only the
    // quote and the backslash need escaping for JSON itself.
    for (char const c : printable_utf8(text)) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '<':
            // Written as an escape so that "</script>" in a name cannot end the element; a JSON
            // parser reads the same character back.
            quoted += "\\u003c";
            break;
        case '>':
            quoted += "\\u003e";
            break;
        case '&':
            quoted += "\\u0026";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace take_export
