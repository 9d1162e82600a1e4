// Puts a take's translations in the one form every BVH reader reads alike.
//
// take_export reads position channels as a joint's whole local translation,
// in place of its offset (as Blender and assimp do). three.js adds them to
// the offset instead, and assimp passes over the position channels of a
// joint without rotation channels. So before export, for every joint:
//
//   - no offset at all: 0 0 0 (Blender and three.js need the OFFSET line);
//   - position channels over an offset of 0 0 0 (the root's usual form):
//     kept, every reader takes them alike;
//   - position channels equal to another offset at every frame, within
//     what the written digits resolve: dropped, the offset carries them;
//   - other position channels: kept, the offset set to 0 0 0 so that adding
//     it changes nothing;
//   - and zero rotation channels added where a joint keeps positions but
//     has no rotations, so that assimp reads the positions.
//
// What the reading means stays the same, and the result needs nothing
// more: preparing it again changes nothing.
#ifndef TAKE_EXPORT_POSITION_CHANNELS_HPP
#define TAKE_EXPORT_POSITION_CHANNELS_HPP

#include <cstddef>
#include <string>

#include "host/take/take_builder.hpp"

namespace take_export {

struct position_changes {
    std::size_t offsets_added = 0;
    std::size_t channels_dropped = 0;
    std::size_t offsets_zeroed = 0;
    std::size_t rotations_added = 0;

    bool any() const { return offsets_added || channels_dropped || offsets_zeroed || rotations_added; }
    // "position channels of 21 joints equal to their offsets dropped";
    // empty when nothing changed.
    std::string describe() const;
};

// Whether `value` is `reference` as far as a file written with `precision`
// significant digits tells, for a joint whose translations reach `scale`
// (the largest magnitude among its offset and position values).
bool written_alike(double value, double reference, double scale, int precision);

// `precision` is the significant digits the file is written with.
position_changes prepare_position_channels(take_type& take, int precision);

} // namespace take_export

#endif
