/*
 * Lays out the parser's help for 80 columns: option names and value words fill the first 24, and
 * descriptions are wrapped to the 56 left beside them.
 */
#include "host/app/help_text.hpp"

#include <sstream>

namespace take_export {

namespace {

// Where descriptions start: room for "  -o,--output FILE" and a space.
constexpr std::size_t option_column = 24;

} // namespace

help_formatter::help_formatter() { column_width(option_column); }

std::string help_formatter::make_option_opts(CLI::Option const* option) const {
    if (option->get_type_size() == 0 || option->get_type_name().empty())
        return {};
    return " " + option->get_type_name();
}

std::string help_formatter::make_option_desc(CLI::Option const* option) const {
    return wrapped(option->get_description(), help_width - option_column);
}

std::string help_formatter::make_description(CLI::App const* app) const {
    return wrapped(app->get_description(), help_width) + "\n";
}

std::string wrapped(std::string const& text, std::size_t width) {
    std::istringstream words(text);
    std::string result, line, word;
    while (words >> word) {
        // The 1 is the joining space: at width 10, a line of 6 takes a word of 3 but not one of 4.
        // An empty line takes a word of any length, so no blank line precedes a long one.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            result += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return result + line;
}

} // namespace take_export
