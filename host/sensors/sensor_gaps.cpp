/*
 * Walks each sensor's stream once, finds the runs of rows whose first quaternion component is NaN
 * and overwrites them in place with interpolated rotations. All sensors share the one `times`
 * column, which both measures a gap and places each filled row inside it. A gap that cannot be
 * bridged throws at once, with the gaps before it already filled.
 */
#include "host/sensors/sensor_gaps.hpp"

#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>

#include "host/sensors/quaternion_slerp.hpp"
#include "host/sensors/sensor_samples.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Three digits are enough to tell a gap from the longest one filled.
std::string gap_seconds(double value) {
    std::ostringstream text;
    text.precision(3);
    text << value;
    return text.str();
}

} // namespace

void fill_gaps(sensor_recording& recording) {
    std::vector<double> const& times = recording.times;
    std::size_t const samples = times.size();
    for (std::size_t sensor = 0; sensor < recording.sensors.size(); ++sensor) {
        sensor_stream& stream = recording.sensors[sensor];
        std::vector<double> const& w = stream.wxyz[0];
        for (std::size_t i = 0; i < samples; ++i) {
            if (!std::isnan(w[i]))
                continue;
            // The gap is the half-open range [i, end): `end` stops at the first row that has a
            // sample again.
            std::size_t end = i;
            while (end < samples && std::isnan(w[end]))
                ++end;
            // This has to come before the span: at i == 0 the index i - 1 would wrap, and
            // times[samples] does not exist.
            if (i == 0 || end == samples)
                throw take_error(sensor_cell(recording, sensor, i) + ": a gap at the " +
                                 (i == 0 ? "start" : "end") +
                                 " of the stream, with no sample on that side to fill it from");
            // Measured between the samples around the gap, not across its empty rows: three empty
            // rows at 0.01 s spacing give 0.04 s, and the first of them is filled at 0.01 / 0.04 =
            // 0.25 of the way.
            double const span = times[end] - times[i - 1];
            if (span > longest_filled_gap)
                throw take_error(sensor_cell(recording, sensor, i) + ": a gap of " + gap_seconds(span) +
                                 " s between samples, longer than the " + gap_seconds(longest_filled_gap) +
                                 " s that are filled");
            quaternion const before = sample_of(stream, i - 1), after = sample_of(stream, end);
            for (std::size_t k = i; k < end; ++k)
                set_sample(stream, k, slerp(before, after, (times[k] - times[i - 1]) / span));
            // Row `end` is known to hold a sample, so the loop's own ++i may step past it.
            i = end;
        }
    }
}

} // namespace take_export
