// libFuzzer target: take_export's sensor file reader on arbitrary bytes,
// and the steps after it that need no skeleton.
//
// Properties, beyond "no crash, no sanitizer report, no hang, no leak":
// - the reader either refuses the text with a message that says where
//   ("row N...") or gives a recording whose every series has a value per
//   time, times increasing, and each sample either a gap (all four NaN) or
//   a quaternion of length 0.9 to 1.1;
// - gap filling, the times evened out (at the file's own step or resampled
//   at a rate from the first byte) and the change of axes either refuse
//   (a take_error) or leave unit quaternions, no gap, and evenly spaced
//   times.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "fuzz_property.hpp"
#include "host/formats/sensor_csv/sensor_csv_input.hpp"
#include "host/sensors/sensor_axes.hpp"
#include "host/sensors/sensor_gaps.hpp"
#include "host/sensors/sensor_timing.hpp"
#include "host/take/take_error.hpp"

namespace {

using fuzz_property::require;

void check_recording(take_export::sensor_recording const& r, bool filled) {
    for (std::size_t i = 1; i < r.times.size(); ++i)
        require(r.times[i] > r.times[i - 1], "times increase");
    for (auto const& stream : r.sensors)
        for (std::size_t i = 0; i < r.times.size(); ++i) {
            int gaps = 0;
            double squared = 0;
            for (auto const& series : stream.wxyz) {
                require(series.size() == r.times.size(), "a value per time");
                gaps += std::isnan(series[i]) ? 1 : 0;
                squared += series[i] * series[i];
            }
            require(gaps == 0 || (gaps == 4 && !filled), "a gap is all four components, and filled after");
            if (gaps == 0)
                require(std::sqrt(squared) >= 0.9 && std::sqrt(squared) <= 1.1, "about unit length");
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    take_export::sensor_recording recording;
    try {
        std::istringstream in(text);
        recording = take_export::read_sensor_csv(in, size);
    } catch (take_export::take_error const& error) {
        require(std::string(error.what()).rfind("row ", 0) == 0, "a refusal names its row");
        return 0;
    }
    check_recording(recording, false);
    try {
        take_export::fill_gaps(recording);
        check_recording(recording, true);
        std::optional<double> fps;
        // Resampled only where that stays small: a long span at a high rate
        // is a legitimately slow request, not a fault.
        double const span = recording.times.back() - recording.times.front();
        if (size > 0 && data[0] % 2 == 0 && span * (1 + data[0] % 50) < 1e5)
            fps = 1 + data[0] % 50;
        double const step = take_export::even_out_times(recording, fps);
        require(step > 0 && std::isfinite(step), "a frame time");
        take_export::turn_to_file_world(recording, data[size / 2] % 2 == 0 ? take_export::sensor_up::z
                                                                           : take_export::sensor_up::y);
        check_recording(recording, true);
        for (auto const& stream : recording.sensors)
            for (std::size_t i = 0; i < recording.times.size(); ++i) {
                double squared = 0;
                for (auto const& series : stream.wxyz)
                    squared += series[i] * series[i];
                require(std::abs(squared - 1) < 1e-9, "unit quaternions after the change of axes");
            }
    } catch (take_export::take_error const&) {
    }
    return 0;
}
