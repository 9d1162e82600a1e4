// The per-frame work of a rotation conversion over one span of frames: each
// frame's rotation of every joint taking part, composed with its parent's
// orientation where it needs it, and what that rotation alone fixes of its
// X, Y, Z angles (xyz_basis_of). No frame waits for another, so spans may
// be worked on side by side; the choices that follow the frame before come
// after (continuity_pass).
#ifndef TAKE_EXPORT_CONVERSION_KERNEL_HPP
#define TAKE_EXPORT_CONVERSION_KERNEL_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/conversion_plan.hpp"
#include "host/rotation/quaternion.hpp"

namespace take_export {

// What one thread works in, sized for a plan and a span of frames.
struct span_work {
    span_work(conversion_plan const& plan, std::size_t span);

    std::size_t span; // frames at most
    std::uint32_t start = 0, end = 0; // the frames to work on; end stops at a refusal
    std::exception_ptr refusal; // the take_error that stopped it
    // The bases of the joint in slot s at frame f: bases[s * span + f - start].
    std::vector<xyz_basis> bases;
    // One block's world orientations, [slot * block + frame in the block],
    // and one joint's local rotations of it with their squared lengths.
    std::vector<quaternion> world;
    std::vector<quaternion> locals;
    std::vector<double> squares;
};

// Fills work.bases for the converted joints over work.start to work.end,
// block by block. A quaternion or angle that is refused leaves its
// take_error in work.refusal and moves work.end to its frame: the first one
// in file order, the earliest frame and of its joints the first listed, as
// if the take were walked frame by frame. The blocks after it are left
// alone, and in its block the joints after it go only up to its frame.
void bases_of_span(conversion_plan const& plan, span_work& work);

} // namespace take_export

#endif
