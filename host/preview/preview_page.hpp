// The player page: one self-contained HTML file that draws the take's
// skeleton on a canvas and plays it, fetching nothing.
#ifndef TAKE_EXPORT_PREVIEW_PAGE_HPP
#define TAKE_EXPORT_PREVIEW_PAGE_HPP

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "host/preview/preview_request.hpp"
#include "host/rotation/forward_kinematics.hpp"

namespace take_export {

// Joint positions a page holds at most (12 bytes each, 16 as base64);
// longer takes keep every step-th frame, and the page says so.
std::size_t const page_position_budget = 1200000;

// Writes the page; returns the sampling step (1: every frame). Throws
// output_error for positions it cannot draw.
std::uint32_t write_player_page(ZUV::imu::export_data const& take, forward_kinematics const& poses,
                                preview_request const& request, std::ostream& out);

} // namespace take_export

#endif
