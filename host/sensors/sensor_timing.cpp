/*
 * Settles on one frame time for a recording and, when the rows do not already keep the requested
 * rate, rebuilds the streams and the time column at that rate. first_uneven compares each step
 * with the mean step, and its answer lets even_out_times choose between returning that mean,
 * throwing and resampling. Resampling reads the old times for each sensor in turn, so the new time
 * column replaces them only after the last stream is done.
 */
#include "host/sensors/sensor_timing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "host/sensors/quaternion_slerp.hpp"
#include "host/sensors/sensor_samples.hpp"
#include "host/take/memory_budget.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

std::string seconds(double value) {
    std::ostringstream text;
    text.precision(6);
    text << value;
    return text.str();
}

// The first sample whose step from the one before is off the mean step by
// more than the tolerance; 0 when all are even.
std::size_t first_uneven(std::vector<double> const& times, double step) {
    // Row 0 has no step before it, which leaves 0 free as the answer for even times. With a mean
    // step of 0.01 s the allowance is 0.0001 s, so a step of 0.0102 s is reported.
    for (std::size_t i = 1; i < times.size(); ++i)
        if (std::abs(times[i] - times[i - 1] - step) > even_step_tolerance * step)
            return i;
    return 0;
}

} // namespace

double even_out_times(sensor_recording& recording, std::optional<double> fps) {
    std::vector<double>& times = recording.times;
    std::size_t const samples = times.size();
    // Fewer than two rows have no step to average, and `samples - 1` below would be zero or wrap.
    // The given rate then sets the frame time alone and the samples stay as they are.
    if (samples < 2) {
        if (!fps)
            throw take_error("row " + std::to_string(recording.first_row) +
                             ": a single row gives no frame time; give --fps");
        return 1 / *fps;
    }
    double const step = (times.back() - times.front()) / static_cast<double>(samples - 1);
    std::size_t const uneven = first_uneven(times, step);
    if (!fps) {
        if (uneven != 0)
            throw take_error("row " + std::to_string(uneven + recording.first_row) +
                             ", column 1 (time): " + seconds(times[uneven] - times[uneven - 1]) +
                             " s after the row before, where the rows' mean step is " + seconds(step) +
                             " s (times must be even within 1%); give --fps to resample");
        return step;
    }
    // The relative slack of 1e-9 absorbs the rounding of 1 / fps, so streams already at the rate
    // keep their samples unchanged instead of being interpolated.
    double const frame_time = 1 / *fps;
    if (uneven == 0 && std::abs(step - frame_time) <= 1e-9 * frame_time)
        return step;

    // Both ends count as frames: 1 s at 100 fps is 100 steps and 101 frames. The factor 1 + 1e-12
    // keeps a quotient that rounding left just under 100 from being floored to 99.
    double const start = times.front();
    // The last frame at or just before the last sample.
    double const frame_count = std::floor((times.back() - start) / frame_time * (1 + 1e-12)) + 1;
    // Refused before anything is allocated: a take holds at most 2^32 - 1
    // frames, and the resampled streams must fit beside the read ones.
    double const bytes = frame_count * static_cast<double>(recording.sensors.size() * 4 + 1) * sizeof(double);
    // Compared as doubles because converting a value too large for std::size_t is undefined; the
    // cast comes only after this check. The byte count covers four components per sensor and the
    // time column.
    if (frame_count > 4294967295.0 || bytes > static_cast<double>(usable_memory()))
        throw take_error("--fps " + seconds(*fps) + ": resampling " + seconds(times.back() - start) +
                         " s gives " + seconds(frame_count) + " frames, more than this process can hold");
    std::size_t const frames = static_cast<std::size_t>(frame_count);
    std::vector<double> resampled(frames);
    for (auto& stream : recording.sensors) {
        // One stream at a time: the extra memory is one stream's.
        std::array<std::vector<double>, 4> series;
        for (auto& component : series)
            component.resize(frames);
        sensor_stream out{stream.joint, stream.columns, std::move(series)};
        // Frame times only grow, so `i` moves forward only and each stream is walked once.
        std::size_t i = 0;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // The slack in the frame count can put the last frame a hair past the last sample; the
            // minimum holds it there.
            double const t = std::min(start + static_cast<double>(frame) * frame_time, times.back());
            // Stopping at samples - 2 keeps row i + 1 valid. For times 0, 0.01 and 0.03 and t =
            // 0.02, `i` ends at 1 and u is 0.01 / 0.02 = 0.5.
            while (i + 2 < samples && times[i + 1] < t)
                ++i;
            double const u = std::clamp((t - times[i]) / (times[i + 1] - times[i]), 0.0, 1.0);
            set_sample(out, frame, slerp(sample_of(stream, i), sample_of(stream, i + 1), u));
        }
        stream = std::move(out);
    }
    for (std::size_t frame = 0; frame < frames; ++frame)
        resampled[frame] = start + static_cast<double>(frame) * frame_time;
    times = std::move(resampled);
    return frame_time;
}

} // namespace take_export
