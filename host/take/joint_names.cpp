/*
 * Walks a joint's name by code points and words the first one that makes it unusable.
 */
#include "host/take/joint_names.hpp"

#include <cstdio>

#include "host/support/quoted_text.hpp"
#include "host/support/utf8_text.hpp"

namespace take_export {

std::optional<std::string> name_problem(std::string const& name) {
    if (name.empty())
        return std::string("has an empty name");
    for (std::size_t at = 0; at < name.size();) {
        code_point const c = code_point_at(name, at);
        at += c.length;
        // An invalid byte's value is the bare byte, so a stray 0x85 would otherwise be reported as
        // white space.
        if (!c.valid)
            continue;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.value));
        // Tested first, so a tab, which is also a control, counts as white space.
        if (is_white_space(c.value))
            return "has the name " + in_quotes(name) + ", which contains white space (" + code + ")";
        if (is_control(c.value))
            return "has the name " + in_quotes(name) + ", which contains a control character (" + code + ")";
    }
    return std::nullopt;
}

} // namespace take_export
