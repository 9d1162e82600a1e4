/*
 * Measures what rounding the frame time to a given number of digits does to a take's length, and
 * words a warning when the error reaches a frame. The drift is taken from the very text
 * written_frame_time produces, read back as a number.
 */
#include "host/app/written_frame_time.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace take_export {

namespace {

constexpr int largest_written_precision = 800;

// Enough digits to tell any two doubles apart: beyond these nothing changes.
constexpr int exact_precision = 17;

// The 32 extra characters hold the sign, point, leading zeros, exponent and terminator; callers
// keep digits at 800 or below.
std::string with_digits(double value, int digits) {
    std::vector<char> text(static_cast<std::size_t>(largest_written_precision) + 32);
    std::snprintf(text.data(), text.size(), "%.*g", digits, value);
    return text.data();
}

double length_drift(std::uint32_t frames, double seconds, int precision) {
    double const written = std::strtod(written_frame_time(seconds, precision).c_str(), nullptr);
    return static_cast<double>(frames) * (written - seconds);
}

} // namespace

std::string written_frame_time(double seconds, int precision) {
    return with_digits(seconds, std::clamp(precision, 1, largest_written_precision));
}

std::string frame_time_warning(std::uint32_t frames, double seconds, int precision) {
    double const drift = length_drift(frames, seconds, precision);
    if (std::fabs(drift) < seconds)
        return {};
    // The given precision has just failed, so the search starts one above it. In the 120 fps hour,
    // 4 and 5 digits still drift 0.144 s and 0.0144 s, over a frame; 6 digits pass.
    int needed = std::clamp(precision, 1, largest_written_precision) + 1;
    while (needed < exact_precision && std::fabs(length_drift(frames, seconds, needed)) >= seconds)
        ++needed;
    double const written = std::strtod(written_frame_time(seconds, precision).c_str(), nullptr);
    return "Frame Time " + written_frame_time(seconds, precision) + " (" + with_digits(1 / written, 6) +
           " fps) makes the " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " play " +
           with_digits(std::fabs(drift), 3) + " s " + (drift < 0 ? "short of " : "beyond ") +
           with_digits(static_cast<double>(frames) * seconds, 6) + " s, " +
           with_digits(std::fabs(drift) / seconds, 3) + " frames off; --precision " + std::to_string(needed) +
           " keeps the length within a frame";
}

} // namespace take_export
