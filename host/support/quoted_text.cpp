/*
 * Makes text of any content printable for messages. Both public functions go through shown(),
 * which passes either the whole text or its two ends to append_escaped. Lengths and limits count
 * bytes of the source text, so escapes can make the result longer than the limit.
 */
#include "host/support/quoted_text.hpp"

#include <cstdio>

#include "host/support/utf8_text.hpp"

namespace take_export {

namespace {

void append_escaped(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        code_point const c = code_point_at(text, at);
        char escaped[16];
        if (!c.valid) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c.value));
            out += escaped;
        } else if (c.value == '"' || c.value == '\\') {
            out += '\\';
            out += static_cast<char>(c.value);
        } else if (c.value == '\n') {
            out += "\\n";
        } else if (c.value == '\t') {
            // Newline and tab have been handled by now, and a plain space is exempted; other white
            // space and control characters would be invisible or disturb the line, so they appear
            // as code numbers.
            out += "\\t";
        } else if (c.value != ' ' && (is_control(c.value) || is_white_space(c.value))) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c.value));
            out += escaped;
        } else {
            out.append(text.substr(at, c.length));
        }
        // The loop ends only because each step advances: code_point_at must report a length of at
        // least 1, for invalid bytes too.
        at += c.length;
    }
}

// Where to cut near `at` without splitting a UTF-8 sequence.
std::size_t boundary_before(std::string_view text, std::size_t at) {
    // Bytes of the form 10xxxxxx continue a sequence. In the pair c3 a9, a cut at a9 moves back to
    // c3.
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
        --at;
    return at;
}

std::string shown(std::string_view text, bool quoted, std::size_t longest) {
    std::string out = quoted ? "\"" : "";
    if (text.size() <= longest) {
        append_escaped(out, text);
        return quoted ? out + "\"" : out;
    }
    // The start and the end, which tell most names apart.
    std::size_t const head = boundary_before(text, longest * 3 / 4);
    // With a limit of 40 the head is at most 30 bytes. The tail is 10, or slightly more when its
    // start moves back to a boundary.
    std::size_t const tail = boundary_before(text, text.size() - longest / 4);
    append_escaped(out, text.substr(0, head));
    out += "...";
    append_escaped(out, text.substr(tail));
    if (quoted)
        out += "\"";
    return out + " (" + std::to_string(text.size()) + " bytes)";
}

} // namespace

std::string in_quotes(std::string_view text) { return shown(text, true, longest_shown_text); }

std::string shown_text(std::string_view text, std::size_t longest) { return shown(text, false, longest); }

} // namespace take_export
