// Numbers and times as a preview prints them: locale-free, short.
#ifndef TAKE_EXPORT_PREVIEW_LABELS_HPP
#define TAKE_EXPORT_PREVIEW_LABELS_HPP

#include <cstdint>
#include <string>

namespace take_export {

// `value` with `decimals` digits after the point, "-0.00" written as "0.00".
std::string fixed(double value, int decimals);

// "0.567 s", "1:05.250", "1:00:00.000".
std::string time_label(double seconds);

// A length or coordinate in the file's units, to four or so significant
// digits: "171.3", "1.712", "-0.004".
std::string length_text(double value);

// "frame 17 · 0.567 s".
std::string frame_label(std::uint32_t frame, double frame_time);

// The largest 1, 2 or 5 times a power of ten not above `length` (> 0).
double round_length(double length);

// "50", "0.5", "2000": a round length as a label.
std::string length_label(double length);

} // namespace take_export

#endif
