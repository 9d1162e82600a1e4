/*
 * Removes each sensor's mounting from its stream, in place. The window is checked and turned into
 * one index range shared by all sensors; each stream is then averaged, tested for steadiness and
 * rewritten. Streams are handled in turn, so a throw leaves the earlier ones already calibrated.
 */
#include "host/sensors/sensor_calibration.hpp"

#include <cstddef>
#include <sstream>
#include <string>

#include "host/sensors/quaternion_mean.hpp"
#include "host/sensors/quaternion_slerp.hpp"
#include "host/sensors/sensor_samples.hpp"
#include "host/support/quoted_text.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Four significant digits, for messages only: 12.3456 prints as 12.35.
std::string number(double value) {
    std::ostringstream text;
    text.precision(4);
    text << value;
    return text.str();
}

double const degree = 3.14159265358979323846 / 180;

} // namespace

void calibrate(sensor_recording& recording, calibration_window window) {
    std::vector<double> const& times = recording.times;
    std::string const named = "--calibrate " + number(window.start) + ":" + number(window.end);
    // Negated so that a NaN bound is refused too.
    if (!(window.start < window.end))
        throw take_error(named + ": the window's end must come after its start");
    // A little slack for times printed rounded.
    double const slack = 1e-6 * (1 + std::abs(times.back()));
    // For a last time of 99 s the slack is 0.0001 s.
    if (window.start < times.front() - slack || window.end > times.back() + slack)
        throw take_error(named + ": the window reaches outside the samples, which run from " +
                         number(times.front()) + " to " + number(times.back()) + " s");
    // The range is first up to but not including last, and relies on ascending times: for 0, 0.5,
    // 1, 1.5 and window 0.5:1 it is 1 to 3.
    std::size_t first = 0;
    while (first < times.size() && times[first] < window.start - slack)
        ++first;
    std::size_t last = first;
    while (last < times.size() && times[last] <= window.end + slack)
        ++last;
    if (last == first)
        throw take_error(named + ": no sample falls inside the window");

    for (auto& stream : recording.sensors) {
        quaternion_mean mean;
        for (std::size_t i = first; i < last; ++i)
            mean.add(sample_of(stream, i));
        quaternion const mounting = mean.mean();
        for (std::size_t i = first; i < last; ++i) {
            double const angle = turn_angle(mounting, sample_of(stream, i)) / degree;
            if (angle > steadiest_turn_degrees)
                throw take_error(named + ": the sensor " + in_quotes(stream.joint) + " turns by " +
                                 number(angle) + " degrees from its mean at " + number(times[i]) +
                                 " s, more than the " + number(steadiest_turn_degrees) +
                                 " a still calibration pose allows");
        }
        // Multiplied on the right, because a sample is the segment's orientation times the
        // mounting. Every sample is rewritten, not just the window's.
        quaternion const inverse = conjugate(mounting);
        std::size_t const samples = stream.wxyz[0].size();
        for (std::size_t i = 0; i < samples; ++i)
            set_sample(stream, i, sample_of(stream, i) * inverse);
    }
}

} // namespace take_export
