// take_export's version: the one the packages of its tree carry, as git
// describes the tree when the program is built (the project's version
// alone outside a checkout).
#ifndef TAKE_EXPORT_PROGRAM_VERSION_HPP
#define TAKE_EXPORT_PROGRAM_VERSION_HPP

#include <string>

namespace take_export {

char const* program_version();

// "take_export VERSION", as --version prints it.
std::string program_version_line();

} // namespace take_export

#endif
