// Turning take text (joint names, file names: bytes of no declared
// encoding) into text an SVG or HTML page can carry.
#ifndef TAKE_EXPORT_MARKUP_TEXT_HPP
#define TAKE_EXPORT_MARKUP_TEXT_HPP

#include <string>
#include <string_view>

namespace take_export {

// The text as valid UTF-8 without control characters: each byte of an
// invalid sequence and each control character becomes U+FFFD. XML refuses
// both, and a page must not break on a joint name.
std::string printable_utf8(std::string_view text);

// printable_utf8 with &, <, >, " and ' escaped, for XML or HTML text and
// attribute values.
std::string xml_text(std::string_view text);

// printable_utf8 as a quoted JSON string that is also safe inside an HTML
// <script> element (<, > and & escaped).
std::string json_string(std::string_view text);

} // namespace take_export

#endif
