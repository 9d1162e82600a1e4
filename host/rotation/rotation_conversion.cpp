#include "host/rotation/rotation_conversion.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "host/rotation/continuity_pass.hpp"
#include "host/rotation/conversion_kernel.hpp"
#include "host/rotation/conversion_plan.hpp"
#include "host/support/worker_team.hpp"

namespace take_export {

std::vector<angle_reach> convert_rotations(take_type& take, std::vector<rotation_form> const& forms,
                                           unsigned threads) {
    conversion_plan const plan = plan_conversion(take, forms);
    if (plan.joints.empty())
        return {};

    // The work goes in rounds. In each, every thread first finds the bases
    // of its own span of consecutive blocks (bases_of_span), then makes the
    // choices of its share of the joints over all the round's spans in
    // frame order (follow_frames). A frame's values therefore come out the
    // same whatever the thread count.
    //
    // Each thread holds the world orientations of one block and the bases
    // of its span for the joints taking part: at most about 700 KiB, or
    // 360 bytes a joint beyond 2048; one thread alone spans one block, at
    // most about 150 KiB.
    worker_team team(std::max(1u, threads));
    unsigned const members = team.size();
    std::vector<span_work> work(members, span_work(plan, plan.block * (members == 1 ? 1 : 8)));

    std::vector<angle_series> series;
    for (std::size_t slot = 0; slot < plan.joints.size(); ++slot)
        if (plan.joints[slot].converted) {
            auto& group = plan.joints[slot].node->rotation;
            series.push_back({slot, group[0].data(), group[1].data(), group[2].data(), {}, 0});
        }
    // Over the spans up to `last`, for the member's share of the joints.
    auto const choices = [&](unsigned member, std::size_t last) {
        angle_series* const first = series.data() + series.size() * member / members;
        angle_series* const after = series.data() + series.size() * (member + 1) / members;
        for (std::size_t s = 0; s <= last; ++s)
            follow_frames(first, after, work[s].bases.data(), work[s].span, work[s].start, work[s].end);
    };

    for (std::size_t round = 0; round < take.frame_count;) {
        for (unsigned t = 0; t < members; ++t) {
            work[t].start =
                static_cast<std::uint32_t>(std::min<std::size_t>(round + t * work[t].span, take.frame_count));
            work[t].end = static_cast<std::uint32_t>(
                std::min<std::size_t>(work[t].start + work[t].span, take.frame_count));
            work[t].refusal = nullptr;
        }
        team.run([&](unsigned member) { bases_of_span(plan, work[member]); });
        // The first refusal in file order is in the first span that has one.
        std::size_t last = members - 1;
        std::exception_ptr refusal;
        for (unsigned t = 0; t < members && !refusal; ++t)
            if (work[t].refusal) {
                refusal = work[t].refusal;
                last = t;
            }
        team.run([&](unsigned member) { choices(member, last); });
        if (refusal)
            std::rethrow_exception(refusal);
        round = work[members - 1].end;
    }
    for (planned_joint const& j : plan.joints)
        if (is_quaternion_form(j.form) && j.node->rotation.size() == 4)
            j.node->rotation.pop_back();
    std::vector<angle_reach> reaches;
    for (angle_series const& out : series)
        reaches.push_back({plan.joints[out.slot].node->name, out.largest});
    return reaches;
}

} // namespace take_export
