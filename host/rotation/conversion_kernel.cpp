#include "host/rotation/conversion_kernel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/rotation/euler_quaternion.hpp"
#include "host/take/take_error.hpp"

#ifdef __SSE2__
#include "host/rotation/basis_lanes.hpp"
#endif

namespace take_export {

namespace {

std::string number_text(double value) {
    char text[32];
    auto const end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string where(planned_joint const& j, std::uint32_t frame) {
    return "joint \"" + j.node->name + "\", frame " + std::to_string(frame) + ": ";
}

// Why the quaternion q of a joint's frame is refused, as take_error. Out of
// line: the check that calls it is in every frame.
[[noreturn]] __attribute__((noinline, cold)) void
refuse_quaternion(planned_joint const& j, std::uint32_t frame, quaternion const& q) {
    std::string const text = "[" + number_text(q.w) + ", " + number_text(q.x) + ", " + number_text(q.y) +
                             ", " + number_text(q.z) + "]";
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        throw take_error(where(j, frame) + "the quaternion " + text +
                         " has a component that is not a finite number");
    // Free of overflow, unlike the sum of squares.
    double const length = std::hypot(std::hypot(q.w, q.x), std::hypot(q.y, q.z));
    if (length == 0)
        throw take_error(where(j, frame) + "the quaternion " + text + " has length 0 and gives no rotation");
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.6g", length);
    throw take_error(where(j, frame) + "the quaternion " + text + " has length " + rounded +
                     "; a unit quaternion is needed (a length from 0.9 to 1.1 is normalised)");
}

// The four series values as given, or take_error unless they are a unit
// quaternion within what is normalised; `squared` gets their squared length.
quaternion given_quaternion(planned_joint const& j, std::uint32_t frame, double& squared) {
    auto const& group = j.node->rotation;
    quaternion const q{group[0][frame], group[1][frame], group[2][frame], group[3][frame]};
    squared = dot(q, q);
    // The usual case costs one comparison; 0.81 and 1.21 are 0.9^2 and 1.1^2.
    if (!(squared >= 0.81 && squared <= 1.21))
        refuse_quaternion(j, frame, q);
    return q;
}

// One division and four multiplications instead of four divisions.
quaternion normalised(quaternion const& q, double squared) {
    double const scale = 1 / std::sqrt(squared);
    return {q.w * scale, q.x * scale, q.y * scale, q.z * scale};
}

quaternion euler_quaternion(planned_joint const& j, std::uint32_t frame) {
    auto const& group = j.node->rotation;
    double const first = group[0][frame], second = group[1][frame], third = group[2][frame];
    if (!std::isfinite(first) || !std::isfinite(second) || !std::isfinite(third))
        throw take_error(where(j, frame) + "the rotation angles [" + number_text(first) + ", " +
                         number_text(second) + ", " + number_text(third) + "] are not all finite numbers");
    return quaternion_from_euler_degrees(j.form, first, second, third);
}

} // namespace

span_work::span_work(conversion_plan const& plan, std::size_t frames)
    : span(frames), bases(plan.joints.size() * frames), world(plan.joints.size() * plan.block),
      locals(plan.block), squares(plan.block) {}

void bases_of_span(conversion_plan const& plan, span_work& work) {
    std::size_t const block = plan.block;
    for (std::uint32_t start = work.start; start < work.end;) {
        std::uint32_t end =
            static_cast<std::uint32_t>(std::min<std::size_t>(work.end - start, block)) + start;
        for (std::size_t slot = 0; slot < plan.joints.size(); ++slot) {
            planned_joint const& j = plan.joints[slot];
            quaternion const* const above = j.parent ? work.world.data() + *j.parent * block : nullptr;
            quaternion* const own = work.world.data() + slot * block;
            std::uint32_t frame = start;
            if (j.node->rotation.empty()) {
                for (; frame < end; ++frame)
                    own[frame - start] = above ? above[frame - start] : quaternion{};
                continue;
            }
#ifdef __SSE2__
            // A local quaternion that no descendant composes with goes from
            // its series into its bases without a stop in work.locals, up
            // to the lanes' group of frames that holds a length to refuse:
            // from there the steps below take the frames one by one and
            // refuse it at its frame.
            if (j.form == rotation_form::quaternion && j.converted && !j.passes_orientation_on) {
                auto const& group = j.node->rotation;
                double const* const series[4] = {group[0].data(), group[1].data(), group[2].data(),
                                                 group[3].data()};
                frame += static_cast<std::uint32_t>(series_bases_of(
                    series, frame, end - frame, work.bases.data() + slot * work.span + (frame - work.start)));
                if (frame == end)
                    continue;
            }
            std::uint32_t const locals_from = frame;
#endif
            try {
                for (; frame < end; ++frame) {
                    quaternion const parent = above ? above[frame - start] : quaternion{};
                    // The angles do not depend on the quaternion's length,
                    // so they start from the given one: the normalised one
                    // is only needed for what a descendant composes with.
                    quaternion local;
                    double squared = 1; // of local
                    switch (j.form) {
                    case rotation_form::quaternion:
                        local = given_quaternion(j, frame, squared);
                        if (j.passes_orientation_on)
                            own[frame - start] = parent * normalised(local, squared);
                        break;
                    case rotation_form::world_quaternion: {
                        quaternion const given = given_quaternion(j, frame, squared);
                        if (j.passes_orientation_on)
                            own[frame - start] = normalised(given, squared);
                        local = conjugate(parent) * given; // parent is a unit quaternion
                        break;
                    }
                    default:
                        local = euler_quaternion(j, frame);
                        if (j.passes_orientation_on)
                            own[frame - start] = parent * local;
                        break;
                    }
                    work.locals[frame - start] = local;
                    work.squares[frame - start] = squared;
                }
            } catch (take_error const&) {
                work.refusal = std::current_exception();
                end = frame;
            }
#ifdef __SSE2__
            if (j.converted)
                xyz_bases_of(work.locals.data() + (locals_from - start),
                             work.squares.data() + (locals_from - start), frame - locals_from,
                             work.bases.data() + slot * work.span + (locals_from - work.start));
#else
            if (j.converted)
                xyz_bases_of(work.locals.data(), work.squares.data(), frame - start,
                             work.bases.data() + slot * work.span + (start - work.start));
#endif
        }
        if (work.refusal) {
            work.end = end;
            return;
        }
        start = end;
    }
}

} // namespace take_export
