// The second step of a rotation conversion: frame after frame, each joint's
// X, Y, Z angles chosen to follow its angles of the frame before
// (xyz_closest_from_basis), written into its series.
#ifndef TAKE_EXPORT_CONTINUITY_PASS_HPP
#define TAKE_EXPORT_CONTINUITY_PASS_HPP

#include <cstddef>
#include <cstdint>

#include "host/rotation/continuous_xyz.hpp"

namespace take_export {

// One rewritten joint: where its angles go, and what it has reached.
struct angle_series {
    std::size_t slot; // its bases' place in a span_work
    double *x, *y, *z; // indexed by frame
    xyz_angles previous; // the last frame's, zero before the first
    double largest = 0; // the largest magnitude of any angle so far
};

// Frames start to end of the series first to after, from bases laid out
// as span_work keeps them: bases[slot * span + frame - start]. Frame by
// frame across the joints, so that the joints' choices, each waiting on
// its own previous frame, overlap; where SSE2 is, two joints at a time in
// its lanes (closest_xyz_pair.hpp), with the same bits.
void follow_frames(angle_series* first, angle_series* after, xyz_basis const* bases, std::size_t span,
                   std::uint32_t start, std::uint32_t end);

} // namespace take_export

#endif
