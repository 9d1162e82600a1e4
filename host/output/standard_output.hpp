// Standard output carries the program's data (-o -, --list, --help): a
// write error there (a full disk, a closed pipe) is a failure like any
// other, found when what is buffered is flushed.
#ifndef TAKE_EXPORT_STANDARD_OUTPUT_HPP
#define TAKE_EXPORT_STANDARD_OUTPUT_HPP

#include <optional>
#include <string>

namespace take_export {

// Flushes std::cout and stdout; the system's reason when anything written
// to them did not arrive.
std::optional<std::string> standard_output_failure();

} // namespace take_export

#endif
