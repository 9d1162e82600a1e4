// A joint's channels by name, as a BVH file lists them ("Xposition",
// "Zrotation", ...), and how such a list maps onto the channel groups of a
// take. Rotations in quaternion form, which only a JSON take gives, are
// named after their form: "Wquaternion" ... "Zquaternion", and
// "Wworld_quaternion" ... "Zworld_quaternion".
#ifndef EXPORT_BVH_PYTHON_CHANNEL_NAMES_HPP
#define EXPORT_BVH_PYTHON_CHANNEL_NAMES_HPP

#include <cstddef>
#include <string>
#include <vector>

#include "host/take/rotation_form.hpp"

namespace export_bvh_python {

// Where a listed channel's values go in a take's joint.
struct channel_place {
    bool rotation = false; // the rotation group, else position
    std::size_t series = 0; // the series within the group
};

struct channel_layout {
    bool position = false;
    bool rotation = false;
    take_export::rotation_form form = take_export::rotation_form::xyz;
    // places[k] is where the k-th listed channel goes.
    std::vector<channel_place> places;
};

// The names of a joint's channels, position x, y, z then its rotation
// series in the form's order, as a take file without a listing of its own
// (JSON) gives them.
std::vector<std::string> channel_names_of(bool position, bool rotation, take_export::rotation_form form);

// The layout of a listed set of channels, by the rules the BVH reader
// follows: position channels in any order, Euler rotation channels in any
// order (the order they are composed in) and any subset; a quaternion's
// four channels in any order. Missing channels are zero in every frame.
// Throws take_error, with `joint` ("joint \"Hips\"") first.
channel_layout layout_of(std::vector<std::string> const& channels, std::string const& joint);

// Where listed channel `name` of a joint of `form` is, for a listing that
// came from a file (a reader's listing holds only names it knows).
channel_place place_of(std::string const& name, take_export::rotation_form form);

} // namespace export_bvh_python

#endif
