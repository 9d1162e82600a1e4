// Text from a take (names, keys) shown in a message to the person who wrote
// the take: quoted, with control characters, white space other than the
// plain space, quotes, backslashes and bytes that are not UTF-8 escaped, so
// that nothing in it can steer a terminal or hide in the message, and
// shortened when long.
#ifndef TAKE_EXPORT_QUOTED_TEXT_HPP
#define TAKE_EXPORT_QUOTED_TEXT_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace take_export {

// Longest part of a text shown, in bytes of the text.
inline constexpr std::size_t longest_shown_text = 64;

// "Left\u00a0Arm", "\x1b[31m", "aaaa...aaaa" (10000000 bytes)
std::string in_quotes(std::string_view text);

// The same without the quotes, for a name inside a path such as
// samples.NAME.rotation, or for a longer text such as a parser's message.
std::string shown_text(std::string_view text, std::size_t longest = longest_shown_text);

} // namespace take_export

#endif
