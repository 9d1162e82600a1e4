// The number of significant digits of every real number written for a take.
#ifndef ZUV_BVH_OUTPUT_PRECISION_HPP
#define ZUV_BVH_OUTPUT_PRECISION_HPP

#include <map>
#include <string>

namespace ZUV {
namespace bvh {

constexpr int default_output_precision = 7;

// The "precision" option truncated toward zero; the default when the option
// is absent, not a number, below 1 or beyond a 32-bit signed integer.
int output_precision(std::map<std::string, double> const& options);

} // namespace bvh
} // namespace ZUV

#endif
