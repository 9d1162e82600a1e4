/*
 * Puts a double quote before and after the text, which itself goes in unchanged.
 */
#include "quoted_text.hpp"

namespace take_export {

std::string in_quotes(std::string const& text) { return "\"" + text + "\""; }

} // namespace take_export
