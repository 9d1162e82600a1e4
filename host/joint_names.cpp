/*
 * Refuses joint names that are empty or hold white space, giving back the rest of a sentence, such
 * as "has an empty name", for the caller to put a subject before.
 */
#include "joint_names.hpp"

#include <algorithm>

#include "quoted_text.hpp"

namespace take_export {

namespace {

bool has_white_space(std::string const& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

} // namespace

std::optional<std::string> name_problem(std::string const& name) {
    if (name.empty())
        return std::string("has an empty name");
    if (has_white_space(name))
        return "has the name " + in_quotes(name) + ", which contains white space";
    return std::nullopt;
}

} // namespace take_export
