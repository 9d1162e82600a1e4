// Reads a take from a BVH file of any common layout: any rotation channel
// order or subset, position channels in any order and on any joint, End
// Sites with lengths, tabs or CRLF line ends, numbers in exponent form.
// The take comes out in the layout the plug-in writes, and what had to
// change on the way is counted, so that the caller can say so.
#ifndef TAKE_EXPORT_BVH_INPUT_HPP
#define TAKE_EXPORT_BVH_INPUT_HPP

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "host/take/rotation_form.hpp"
#include "host/take/take_builder.hpp"

namespace take_export {

// Most levels of nested blocks (joints and End Sites) accepted: the
// plug-in writes chains of up to 1024 joints, and an End Site may become
// a joint.
inline constexpr std::size_t deepest_bvh_nesting = 1024;

// What the take differs in from the file, joint by joint.
struct bvh_changes {
    // Rotation channels in another order than X Y Z, converted to it.
    std::size_t rotations_converted = 0;
    // Joints lacking some of the three channels of a group, given zeros.
    std::size_t channels_completed = 0;
    // Joints with all their channels, listed in another order.
    std::size_t channels_reordered = 0;
    // End Sites with an offset, now joints without channels (named after
    // their parent with "_End", made unique).
    std::vector<std::string> end_sites_to_joints;
    // End Sites at the parent's origin beside other children (nothing the
    // plug-in can write, nothing lost).
    std::size_t end_sites_dropped = 0;
    // Leaf joints without End Site (the plug-in gives each one at 0 0 0).
    std::size_t end_sites_added = 0;

    bool any() const;
    // "2 joints' rotations converted to X Y Z, ..."; empty when none.
    std::string describe() const;
};

struct bvh_take {
    // Rotation groups hold the angles in the order forms[i] names, for
    // take.nodes[i]; joints without rotation are xyz.
    take_type take;
    std::vector<rotation_form> forms;
    bvh_changes changes;
    // The channel names of take.nodes[i] as the file lists them.
    std::vector<std::vector<std::string>> listed_channels;
    // What real files have and readers take although the format does not
    // allow it, one line per kind: frame lines beyond Frames:, End Site in
    // other letter case, joint names with spaces (joined with "_"), joints
    // without OFFSET (read as 0 0 0), a frame time given by the caller.
    std::vector<std::string> warnings;
};

// Where the stream stands in the file, and how many bytes are left, when
// known: they bound what a Frames: line can make the reader reserve.
struct bvh_start {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::optional<std::uint64_t> size;
};

// Reads the whole text, which starts with HIERARCHY. `frame_time` stands
// in for a Frame Time that is 0 or missing; without it such a file is
// refused. Throws take_error "line L[, column C]: problem".
bvh_take read_bvh(std::istream& text, bvh_start const& start = {},
                  std::optional<double> frame_time = std::nullopt);

} // namespace take_export

#endif
