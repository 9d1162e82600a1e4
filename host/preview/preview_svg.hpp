// The contact sheet: a standalone SVG of the skeleton at evenly spaced
// frames in a front and a side view, the root's path from above, frame
// numbers and times, and scale bars in the file's units.
#ifndef TAKE_EXPORT_PREVIEW_SVG_HPP
#define TAKE_EXPORT_PREVIEW_SVG_HPP

#include <ostream>

#include "host/preview/preview_request.hpp"
#include "host/rotation/forward_kinematics.hpp"

namespace take_export {

// Each pose is a <g data-view data-frame data-map> whose data-map holds the
// 2x4 matrix taking a world position [x y z 1] to sheet coordinates, row by
// row, and whose <circle data-joint="i"> are the joints in depth-first
// order: what a test needs to check the drawing against another reader.
// Throws output_error for positions it cannot draw.
void write_contact_sheet(ZUV::imu::export_data const& take, forward_kinematics const& poses,
                         preview_request const& request, std::ostream& out);

} // namespace take_export

#endif
