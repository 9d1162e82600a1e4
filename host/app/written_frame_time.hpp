// The frame time as the plug-in writes it: rounded to the take's
// precision, it may no longer add up to the take's length (at 120 fps and
// 3 digits, 0.00833 s: an hour plays 1.4 s short).
#ifndef TAKE_EXPORT_WRITTEN_FRAME_TIME_HPP
#define TAKE_EXPORT_WRITTEN_FRAME_TIME_HPP

#include <cstdint>
#include <string>

namespace take_export {

// `seconds` with `precision` significant digits, as the file's
// "Frame Time:" line shows it (the plug-in writes at most 800).
std::string written_frame_time(double seconds, int precision);

// Empty when the written frame time keeps the take's length within one
// frame; otherwise a warning, in words, that names how far it drifts and
// the smallest precision that keeps it.
std::string frame_time_warning(std::uint32_t frames, double seconds, int precision);

} // namespace take_export

#endif
