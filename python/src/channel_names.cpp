/*
 * Translates between a joint's channel names and the series of a take's position and rotation
 * groups. parse_channel splits a name into axis and kind, and both layout_of and place_of build on
 * it. layout_of takes a whole list, rejects what cannot form one rotation, and derives the
 * rotation form along with each channel's place. place_of finds a single channel and must be told
 * the form, while channel_names_of goes the other way, from a form to names.
 */
#include "python/src/channel_names.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "host/support/quoted_text.hpp"
#include "host/take/take_error.hpp"

namespace export_bvh_python {

namespace {

using take_export::rotation_form;

enum class channel_kind { position, euler, quaternion, world_quaternion };

struct parsed_channel {
    channel_kind kind;
    char axis; // 'W', 'X', 'Y' or 'Z'
};

// Matched against the whole name after its first letter, so "quaternion" cannot match inside
// "world_quaternion" and the order of entries does not matter.
constexpr std::array<std::pair<std::string_view, channel_kind>, 4> kind_words{{
    {"position", channel_kind::position},
    {"rotation", channel_kind::euler},
    {"quaternion", channel_kind::quaternion},
    {"world_quaternion", channel_kind::world_quaternion},
}};

// Splits "Zrotation" into axis Z and kind euler. Case counts, and W passes only with the
// quaternion kinds, so "Wposition" gives nullopt.
std::optional<parsed_channel> parse_channel(std::string_view name) {
    if (name.size() < 2)
        return std::nullopt;
    char const axis = name[0];
    std::string_view const word = name.substr(1);
    for (auto const& [kind_word, kind] : kind_words) {
        if (word != kind_word)
            continue;
        bool const quaternion = kind == channel_kind::quaternion || kind == channel_kind::world_quaternion;
        if ((axis >= 'X' && axis <= 'Z') || (quaternion && axis == 'W'))
            return parsed_channel{kind, axis};
    }
    return std::nullopt;
}

// Only for X, Y and Z: the subtraction would wrap around for W, which wxyz_index handles before
// calling here.
std::size_t xyz_index(char axis) { return static_cast<std::size_t>(axis - 'X'); }
std::size_t wxyz_index(char axis) { return axis == 'W' ? 0 : 1 + xyz_index(axis); }

} // namespace

std::vector<std::string> channel_names_of(bool position, bool rotation, rotation_form form) {
    std::vector<std::string> names;
    if (position)
        for (char axis : {'X', 'Y', 'Z'})
            names.push_back(std::string(1, axis) + "position");
    if (!rotation)
        return names;
    // A quaternion form's name serves as the word after the axis letter, while an Euler form's
    // name is read as its axis letters, in order.
    if (take_export::is_quaternion_form(form)) {
        std::string const word(take_export::rotation_form_name_of(form));
        for (char axis : {'W', 'X', 'Y', 'Z'})
            names.push_back(std::string(1, axis) + word);
    } else {
        for (char axis : take_export::rotation_form_name_of(form))
            names.push_back(std::string(1, axis) + "rotation");
    }
    return names;
}

channel_layout layout_of(std::vector<std::string> const& channels, std::string const& joint) {
    std::vector<parsed_channel> parsed;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        auto const channel = parse_channel(channels[k]);
        if (!channel)
            throw take_export::take_error(joint + ": unknown channel name " +
                                          take_export::in_quotes(channels[k]) +
                                          " (Xposition ... Zrotation, or Wquaternion ... Zquaternion)");
        // Besides rejecting repeats, this lets the quaternion check below rely on a bare count:
        // four distinct channels of one kind must be W, X, Y and Z.
        for (std::size_t earlier = 0; earlier < k; ++earlier)
            if (channels[earlier] == channels[k])
                throw take_export::take_error(joint + ": the channel " + take_export::in_quotes(channels[k]) +
                                              " is listed twice");
        // Position channels may stand anywhere among the others, but euler, quaternion and
        // world_quaternion exclude one another within a joint.
        if (!parsed.empty() && channel->kind != channel_kind::position)
            for (auto const& other : parsed)
                if (other.kind != channel_kind::position && other.kind != channel->kind)
                    throw take_export::take_error(joint + ": " + take_export::in_quotes(channels[k]) +
                                                  " gives the rotation in another form than the channels "
                                                  "before it");
        parsed.push_back(*channel);
    }

    // A joint that lists no rotation keeps the default form, and an empty list gives an empty
    // layout without an error.
    channel_layout layout;
    std::string order; // Euler axes as listed
    std::size_t quaternion_channels = 0;
    for (auto const& channel : parsed) {
        if (channel.kind == channel_kind::position) {
            layout.position = true;
            continue;
        }
        layout.rotation = true;
        if (channel.kind == channel_kind::euler) {
            order += channel.axis;
        } else {
            ++quaternion_channels;
            layout.form = channel.kind == channel_kind::quaternion ? rotation_form::quaternion
                                                                   : rotation_form::world_quaternion;
        }
    }
    if (quaternion_channels != 0 && quaternion_channels != 4)
        throw take_export::take_error(joint + ": a quaternion needs all four channels (W, X, Y, Z), not " +
                                      std::to_string(quaternion_channels));
    if (!order.empty()) {
        // As the BVH reader lays out a joint's Euler angles: the listed
        // order, the missing axes (zero angles) where they keep the
        // product: in X Y Z order when the listed ones come in it,
        // otherwise after them.
        if (std::is_sorted(order.begin(), order.end()))
            order = "XYZ";
        // "XZ" has become "XYZ" by now and gains nothing here; "ZX" gains its missing Y and
        // becomes "ZXY".
        for (char axis : {'X', 'Y', 'Z'})
            if (order.find(axis) == std::string::npos)
                order += axis;
        // The order is now a permutation of X, Y and Z; the dereference relies on
        // parse_rotation_form accepting each of them.
        layout.form = *take_export::parse_rotation_form(order);
    }
    // Runs after the order is completed, because a missing axis can shift a listed one: for "XZ",
    // Zrotation goes to series 2, not 1.
    for (auto const& channel : parsed)
        layout.places.push_back(
            channel.kind == channel_kind::position ? channel_place{false, xyz_index(channel.axis)}
            : channel.kind == channel_kind::euler  ? channel_place{true, order.find(channel.axis)}
                                                   : channel_place{true, wxyz_index(channel.axis)});
    return layout;
}

// The form matters only for Euler channels, where it must be the joint's own: under ZXY, Xrotation
// is series 1. An unknown name is a logic_error, not a take_error, since the listing was already
// accepted by a reader.
channel_place place_of(std::string const& name, rotation_form form) {
    auto const channel = parse_channel(name);
    if (!channel)
        throw std::logic_error("export_bvh: a listed channel with no place: " + name);
    if (channel->kind == channel_kind::position)
        return {false, xyz_index(channel->axis)};
    if (channel->kind != channel_kind::euler)
        return {true, wxyz_index(channel->axis)};
    return {true, take_export::rotation_form_name_of(form).find(channel->axis)};
}

} // namespace export_bvh_python
