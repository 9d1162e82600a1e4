/*
 * Decides a joint's side in two passes: the whole words first, in any case, then a lone side
 * letter set off from the rest of the name.
 */
#include "host/preview/joint_side.hpp"

#include <cctype>
#include <string>

namespace take_export {

namespace {

bool is_upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool is_separator(char c) { return c == '_' || c == '.' || c == '-' || c == ':'; }

// A name that marks this side with its letter: "L_Hip", "LFemur", "hand.L".
bool marked_with(std::string_view name, char letter) {
    char const lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    auto const is_letter = [&](char c) { return c == letter || c == lower; };
    // The tests below read the second and the second-last character.
    if (name.size() < 2)
        return false;
    // A capital letter may stand directly before another capital, as in "LFemur"; a small one
    // needs a separator, and "LowerBack" matches neither way.
    if (is_letter(name[0]) && (is_separator(name[1]) || (name[0] == letter && is_upper(name[1]))))
        return true;
    return is_letter(name.back()) && is_separator(name[name.size() - 2]);
}

} // namespace

joint_side side_from_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The word outranks the letter: "R_LeftHand" is on the left.
    if (lower.find("left") != std::string::npos)
        return joint_side::left;
    if (lower.find("right") != std::string::npos)
        return joint_side::right;
    if (marked_with(name, 'L'))
        return joint_side::left;
    if (marked_with(name, 'R'))
        return joint_side::right;
    return joint_side::centre;
}

} // namespace take_export
