// Reads a take from a JSON file (the format is described in
// docs/take-format.md).
#ifndef TAKE_EXPORT_TAKE_FILE_HPP
#define TAKE_EXPORT_TAKE_FILE_HPP

#include <istream>
#include <string>

#include "skeleton.hpp"

namespace take_export {

// Parses the JSON text event by event: the skeleton, frame time and options
// go through a small document each, while the samples go straight into the
// take's series, so that a long take is never held twice (see
// docs/take-format.md for the one case where it is). Throws take_error with
// what is wrong and where; the caller names the file.
take_type read_take(std::istream& json_text);

} // namespace take_export

#endif
