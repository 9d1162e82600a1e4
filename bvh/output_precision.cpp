#include "bvh/output_precision.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ZUV {
namespace bvh {

int output_precision(std::map<std::string, double> const& options) {
    auto const entry = options.find("precision");
    if (entry == options.end())
        return default_output_precision;
    double const candidate = std::trunc(entry->second);
    // Written so that NaN fails both tests.
    if (!(candidate >= 1.0 && candidate <= std::numeric_limits<std::int32_t>::max()))
        return default_output_precision;
    return static_cast<int>(candidate);
}

} // namespace bvh
} // namespace ZUV
