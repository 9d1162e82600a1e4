#include "host/rotation/continuity_pass.hpp"

#include <algorithm>
#include <cmath>

namespace take_export {

void follow_frames(angle_series* first, angle_series* after, xyz_basis const* bases, std::size_t span,
                   std::uint32_t start, std::uint32_t end) {
    for (std::uint32_t frame = start; frame < end; ++frame)
        for (angle_series* out = first; out != after; ++out) {
            out->previous = xyz_closest_from_basis(bases[out->slot * span + (frame - start)], out->previous);
            out->x[frame] = out->previous.x;
            out->y[frame] = out->previous.y;
            out->z[frame] = out->previous.z;
            out->largest = std::max({out->largest, std::fabs(out->previous.x), std::fabs(out->previous.y),
                                     std::fabs(out->previous.z)});
        }
}

} // namespace take_export
