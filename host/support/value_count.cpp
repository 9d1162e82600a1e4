#include "host/support/value_count.hpp"

namespace take_export {

std::string value_count(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " value" : " values");
}

} // namespace take_export
