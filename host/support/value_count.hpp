// "1 value", "3 values": how messages count the numbers of a frame, an
// offset or a series.
#ifndef TAKE_EXPORT_VALUE_COUNT_HPP
#define TAKE_EXPORT_VALUE_COUNT_HPP

#include <cstddef>
#include <string>

namespace take_export {

std::string value_count(std::size_t count);

} // namespace take_export

#endif
