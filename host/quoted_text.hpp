// Text from a take (names, keys) quoted for a message to the person who
// wrote the take.
#ifndef TAKE_EXPORT_QUOTED_TEXT_HPP
#define TAKE_EXPORT_QUOTED_TEXT_HPP

#include <string>

namespace take_export {

std::string in_quotes(std::string const& text);

} // namespace take_export

#endif
