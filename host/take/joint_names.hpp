// What a joint's name must be to survive the trip into a BVH file: BVH
// readers split lines at white space (JavaScript readers at any Unicode
// white space), so a name must stay one token, and control characters
// would end or garble the line.
#ifndef TAKE_EXPORT_JOINT_NAMES_HPP
#define TAKE_EXPORT_JOINT_NAMES_HPP

#include <optional>
#include <string>

namespace take_export {

// None for a usable name; otherwise what is wrong, as the end of a sentence
// that starts with the joint ("has an empty name").
std::optional<std::string> name_problem(std::string const& name);

} // namespace take_export

#endif
