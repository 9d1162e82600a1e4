/*
 * Words a number of values through the shared counted helper.
 */
#include "host/support/value_count.hpp"

#include "host/support/counted.hpp"

namespace take_export {

std::string value_count(std::size_t count) { return counted(count, "value"); }

} // namespace take_export
