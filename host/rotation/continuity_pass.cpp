/*
 * Carries each series' angles through a run of frames, where the angles chosen for one frame are
 * the input to the choice for the next. With SSE2, follow_frames copies the state of up to 32
 * pairs of series into series_lanes, takes that group through the whole range, then copies the
 * state back; otherwise it updates the state in the series directly. Because previous and largest
 * stay in angle_series between calls, consecutive ranges of the same series have to be passed in
 * frame order.
 */
#include "host/rotation/continuity_pass.hpp"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include "host/rotation/closest_xyz_pair.hpp"
#endif

namespace take_export {

#ifdef __SSE2__

namespace {

// Two series in the lanes, what they have reached kept there between frames.
struct series_lanes {
    // Both pointers are the same series when an odd count leaves one over.
    angle_series* series[2];
    angle_pair previous;
    double_pair largest;
};

// Turns two structs into one pair per field, a in lane 0 and b in lane 1. The loads rely on the
// field order of xyz_basis: difference directly after sum, and sum_squared_length directly after
// middle. The fifth field has no neighbour left to load with, so it is paired by value.
basis_pair bases_at(xyz_basis const& a, xyz_basis const& b) {
    double_pair const sum_difference_a = load_pair(&a.sum), sum_difference_b = load_pair(&b.sum);
    double_pair const middle_length_a = load_pair(&a.middle), middle_length_b = load_pair(&b.middle);
    return {first_lanes(sum_difference_a, sum_difference_b), second_lanes(sum_difference_a, sum_difference_b),
            first_lanes(middle_length_a, middle_length_b), second_lanes(middle_length_a, middle_length_b),
            pair_of(a.difference_squared_length, b.difference_squared_length)};
}

double_pair with_lane(double_pair p, int lane, double value) {
    return lane == 0 ? pair_of(value, second_of(p)) : pair_of(first_of(p), value);
}

double lane_of(double_pair p, int lane) { return lane == 0 ? first_of(p) : second_of(p); }

// The lanes xyz_closest_from_bases leaves to the scalar choice.
void redo_unusual(int unusual, xyz_basis const* const (&basis)[2], angle_pair const& previous,
                  angle_pair& chosen) {
    // Bit n of the mask stands for lane n: a mask of 2 redoes lane 1 and keeps lane 0 as computed.
    for (int lane = 0; lane < 2; ++lane)
        if (unusual & (1 << lane)) {
            xyz_angles const angles =
                xyz_closest_from_basis(*basis[lane], {lane_of(previous.x, lane), lane_of(previous.y, lane),
                                                      lane_of(previous.z, lane)});
            chosen.x = with_lane(chosen.x, lane, angles.x);
            chosen.y = with_lane(chosen.y, lane, angles.y);
            chosen.z = with_lane(chosen.z, lane, angles.z);
        }
}

} // namespace

void follow_frames(angle_series* first, angle_series* after, xyz_basis const* bases, std::size_t span,
                   std::uint32_t start, std::uint32_t end) {
    // The joints two by two in lanes, a group of them frame by frame. With
    // an odd count the last one fills both lanes of its pair: the lanes
    // work alike, so both write the same values.
    std::size_t const group = 32, count = static_cast<std::size_t>(after - first);
    series_lanes lanes[group];
    for (std::size_t at = 0; at < count;) {
        std::size_t pairs = 0;
        // With 65 series, the first group takes 64 as 32 pairs and the second holds the last one
        // twice; at then ends at 66, past count.
        for (; at < count && pairs < group; at += 2, ++pairs) {
            angle_series* const a = first + at;
            angle_series* const b = at + 1 < count ? a + 1 : a;
            lanes[pairs] = {{a, b},
                            {pair_of(a->previous.x, b->previous.x), pair_of(a->previous.y, b->previous.y),
                             pair_of(a->previous.z, b->previous.z)},
                            pair_of(a->largest, b->largest)};
        }
        for (std::uint32_t frame = start; frame < end; ++frame)
            for (std::size_t p = 0; p < pairs; ++p) {
                series_lanes& l = lanes[p];
                // Bases are indexed from the start of the range, the output by absolute frame:
                // with span 100, slot 3 and start 200, frame 205 reads bases[305] and writes
                // x[205].
                xyz_basis const* const basis[2] = {&bases[l.series[0]->slot * span + (frame - start)],
                                                   &bases[l.series[1]->slot * span + (frame - start)]};
                int unusual;
                angle_pair chosen =
                    xyz_closest_from_bases(bases_at(*basis[0], *basis[1]), l.previous, unusual);
                // The redo needs the preceding frame's angles, so it comes before l.previous is
                // overwritten, and before the flagged lanes' placeholder results can reach the
                // series or largest.
                if (unusual)
                    redo_unusual(unusual, basis, l.previous, chosen);
                l.previous = chosen;
                for (int lane = 0; lane < 2; ++lane) {
                    angle_series& out = *l.series[lane];
                    out.x[frame] = lane_of(chosen.x, lane);
                    out.y[frame] = lane_of(chosen.y, lane);
                    out.z[frame] = lane_of(chosen.z, lane);
                }
                l.largest = max(l.largest, max(max(fabs(chosen.x), fabs(chosen.y)), fabs(chosen.z)));
            }
        for (std::size_t p = 0; p < pairs; ++p)
            for (int lane = 0; lane < 2; ++lane) {
                angle_series& out = *lanes[p].series[lane];
                out.previous = {lane_of(lanes[p].previous.x, lane), lane_of(lanes[p].previous.y, lane),
                                lane_of(lanes[p].previous.z, lane)};
                out.largest = lane_of(lanes[p].largest, lane);
            }
    }
}

#else

void follow_frames(angle_series* first, angle_series* after, xyz_basis const* bases, std::size_t span,
                   std::uint32_t start, std::uint32_t end) {
    for (std::uint32_t frame = start; frame < end; ++frame)
        for (angle_series* out = first; out != after; ++out) {
            // The old previous is read as the argument before the result replaces it.
            out->previous = xyz_closest_from_basis(bases[out->slot * span + (frame - start)], out->previous);
            out->x[frame] = out->previous.x;
            out->y[frame] = out->previous.y;
            out->z[frame] = out->previous.z;
            // Magnitudes, since angles may be negative: a largest of 170 and angles of -190, 20
            // and 5 give 190.
            out->largest = std::max({out->largest, std::fabs(out->previous.x), std::fabs(out->previous.y),
                                     std::fabs(out->previous.z)});
        }
}

#endif

} // namespace take_export
