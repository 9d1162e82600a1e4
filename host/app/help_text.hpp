// take_export --help in 80 columns: each option with the word its value
// stands for (FILE, N), without the parser's type names, checks and
// defaults, and its description wrapped beside it.
#ifndef TAKE_EXPORT_HELP_TEXT_HPP
#define TAKE_EXPORT_HELP_TEXT_HPP

#include <string>

#include <CLI/CLI.hpp>

namespace take_export {

constexpr std::size_t help_width = 80;

class help_formatter : public CLI::Formatter {
public:
    help_formatter();
    std::string make_option_opts(CLI::Option const* option) const override;
    std::string make_option_desc(CLI::Option const* option) const override;
    std::string make_description(CLI::App const* app) const override;
};

// `text` broken at spaces into lines of at most `width` columns, joined by
// line feeds (a longer word stays whole).
std::string wrapped(std::string const& text, std::size_t width);

} // namespace take_export

#endif
