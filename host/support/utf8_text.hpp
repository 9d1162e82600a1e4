// Walking UTF-8 text one code point at a time, and the code points that
// matter to names and messages: control characters and white space (the
// Unicode White_Space set, which JavaScript's \s also splits at, and the
// byte order mark that it adds).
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

// The code point at text[at], at < text.size().
code_point code_point_at(std::string_view text, std::size_t at);

// C0 controls, DEL and C1 controls.
bool is_control(std::uint32_t value);

// Unicode white space, ASCII's and the others.
bool is_white_space(std::uint32_t value);

} // namespace take_export

#endif
