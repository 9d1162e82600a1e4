#include "host/rotation/angle_resolution.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace take_export {

namespace {

// Beyond 17 digits a double's own step is finer than any written one.
int const most_digits = 17;

double decimal_step(double degrees, int precision) {
    int const digits = std::min(precision, most_digits);
    // The exponent of the value as written, rounding included (9999.99995
    // at 8 digits is written 10000).
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, std::fabs(degrees));
    int const exponent = std::atoi(std::strchr(text, 'e') + 1);
    // The power of ten read back from text is the double nearest it, equal
    // to the tolerance's literal; pow need not be (under Valgrind's x87 it
    // is a unit off, and 0.001 then counts as coarser than 0.001).
    std::snprintf(text, sizeof text, "1e%d", exponent - digits + 1);
    return std::strtod(text, nullptr);
}

double single_step(double degrees) {
    float const sample = std::fabs(static_cast<float>(degrees));
    return static_cast<double>(std::nextafter(sample, std::numeric_limits<float>::infinity()) - sample);
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

int written_precision(std::map<std::string, double> const& options) {
    int const fallback = 7;
    auto const option = options.find("precision");
    if (option == options.end() || !(option->second >= 1) ||
        !(option->second < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
        return fallback;
    return static_cast<int>(option->second);
}

double written_step(double degrees, int precision) {
    return std::max(decimal_step(degrees, precision), single_step(degrees));
}

std::string angle_resolution_warning(angle_reach const& reach, int precision) {
    double const keep = std::max(angle_tolerance, written_step(180, precision));
    double const step = written_step(reach.largest, precision);
    if (!(reach.largest > 180) || step <= keep)
        return {};
    double const single = single_step(reach.largest);
    std::string const text = "joint \"" + reach.joint + "\": to stay continuous its angles reach " +
                             number(reach.largest) + " degrees, where the written numbers step by " +
                             number(step) + " degrees (" +
                             (single >= step ? std::string("the step of a single-precision sample there")
                                             : std::to_string(precision) + " significant digits") +
                             ")";
    if (single > keep)
        return text + "; no --precision keeps " + number(keep) +
               " degrees there, as samples are written in single precision" +
               (single < step ? ", which steps by " + number(single) + " degrees there" : std::string());
    int needed = precision + 1;
    while (needed < most_digits && decimal_step(reach.largest, needed) > keep)
        ++needed;
    return text + "; --precision " + std::to_string(needed) + " keeps " + number(keep) + " degrees";
}

} // namespace take_export
