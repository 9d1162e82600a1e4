// "1 joint", "2 joints": a count with its noun in the number it takes.
#ifndef TAKE_EXPORT_COUNTED_HPP
#define TAKE_EXPORT_COUNTED_HPP

#include <cstdint>
#include <string>

namespace take_export {

inline std::string counted(std::uint64_t count, char const* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace take_export

#endif
