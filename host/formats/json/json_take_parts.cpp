/*
 * Turns the already parsed joints, frame time and options of a take into plain values, checking
 * the schema as it goes. The joint array is walked in order, and each element fills one
 * declaration that the helpers for offset, channels and rotation form receive by reference. The
 * first fault throws take_error, so a caller gets either a complete result or none. Links between
 * joints, such as whether a parent exists, are not checked here.
 */
#include "host/formats/json/json_take_parts.hpp"

#include <array>
#include <optional>

#include "host/support/quoted_text.hpp"
#include "host/support/value_count.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// An explicit null clears the offset, which differs from [0, 0, 0]: that stores three zeros.
void read_offset(json const& value, std::string const& where, joint_declaration& joint) {
    if (value.is_null()) {
        joint.offset.reset();
        return;
    }
    // The size must be settled before the loop, because indexing a const array past its end is
    // undefined.
    if (!value.is_array() || value.size() != 3)
        throw take_error(where + ": \"offset\" must be three numbers [x, y, z], not " +
                         (value.is_array() ? value_count(value.size()) : json_kind(value)));
    std::array<double, 3> offset{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (!value[axis].is_number())
            throw take_error(where + ": \"offset\" value " + std::to_string(axis) +
                             " must be a number, not " + json_kind(value[axis]));
        // Integers pass is_number() too and are converted, so [0, 10, 2.5] is accepted.
        offset[axis] = value[axis].get<double>();
    }
    joint.offset = offset;
}

// Sets one flag per listed group; the order of the list is not kept. An empty list passes and sets
// neither flag.
void read_channels(json const& value, std::string const& where, joint_declaration& joint) {
    if (!value.is_array())
        throw take_error(where + ": \"channels\" must be a list of \"position\" and \"rotation\"");
    for (auto const& group : value) {
        if (!group.is_string())
            throw take_error(where + ": a channel group is \"position\" or \"rotation\", not " +
                             json_kind(group));
        std::string const& name = group.get_ref<std::string const&>();
        bool* flag = nullptr;
        if (name == "position")
            flag = &joint.position;
        else if (name == "rotation")
            flag = &joint.rotation;
        else
            throw take_error(where + ": unknown channel group " + in_quotes(name) +
                             " (expected \"position\" or \"rotation\")");
        // The flag doubles as the record of what was seen: in ["rotation", "rotation"] the second
        // entry finds it set and throws.
        if (*flag)
            throw take_error(where + ": channel group " + in_quotes(name) + " is listed twice");
        *flag = true;
    }
}

// A value that is not a string leaves `form` empty, just as an unknown name does, so one error
// covers both cases.
void read_rotation_form(json const& value, std::string const& where, joint_declaration& joint) {
    std::optional<rotation_form> form;
    if (value.is_string())
        form = parse_rotation_form(value.get<std::string>());
    if (!form) {
        std::string names;
        for (auto const& entry : rotation_form_names)
            names += (names.empty() ? "" : ", ") + in_quotes(std::string(entry.name));
        throw take_error(where + ": \"rotation_form\" must be one of " + names + ", not " +
                         (value.is_string() ? in_quotes(value.get<std::string>()) : json_kind(value)));
    }
    joint.form = *form;
}

joint_declaration read_joint(json const& value, std::string const& path) {
    if (!value.is_object())
        throw take_error(path + " must be an object, not " + json_kind(value));
    joint_declaration joint;
    // The name is looked up ahead of the other keys because their messages quote it, wherever it
    // stands in the object.
    auto const name = value.find("name");
    if (name == value.end())
        throw take_error(path + " has no \"name\"");
    if (!name->is_string())
        throw take_error(path + ".name must be a string, not " + json_kind(*name));
    joint.name = name->get<std::string>();
    std::string const where = path + " (" + in_quotes(joint.name) + ")";

    // Tells a missing "channels" from an empty list, which leaves both flags alike; only a missing
    // one gets the defaults.
    bool has_channels = false;
    for (auto const& [key, member] : value.items()) {
        if (key == "name")
            continue;
        // A null parent is treated like an absent one: the declaration keeps its initial value.
        if (key == "parent") {
            if (member.is_string())
                joint.parent = member.get<std::string>();
            else if (!member.is_null())
                throw take_error(where + ": \"parent\" must be the name of a joint or null, not " +
                                 json_kind(member));
        } else if (key == "offset") {
            read_offset(member, where, joint);
        } else if (key == "channels") {
            has_channels = true;
            read_channels(member, where, joint);
        } else if (key == "rotation_form") {
            read_rotation_form(member, where, joint);
        } else {
            throw take_error(where + ": unknown key " + in_quotes(key) +
                             " (a joint has name, parent, offset, channels and rotation_form)");
        }
    }
    // Must wait until every key has been read, and must come before the check below, which looks
    // at the rotation flag the defaults may set.
    if (!has_channels)
        use_default_channels(joint);
    // Most likely a "channels" list that forgot the rotation.
    if (joint.form != rotation_form::xyz && !joint.rotation)
        throw take_error(where + ": \"rotation_form\" is " +
                         in_quotes(std::string(rotation_form_name_of(joint.form))) +
                         ", but the joint has no rotation channels");
    return joint;
}

} // namespace

std::vector<joint_declaration> read_joints(json const& joints) {
    if (!joints.is_array())
        throw take_error("\"joints\" must be an array of joints, not " + json_kind(joints));
    std::vector<joint_declaration> result;
    // The index goes into the path, so a fault in the third element is reported under joints[2].
    for (std::size_t i = 0; i < joints.size(); ++i)
        result.push_back(read_joint(joints[i], "joints[" + std::to_string(i) + "]"));
    return result;
}

double read_positive_number(json const& value, std::string const& key) {
    std::string const path = in_quotes(key);
    if (!value.is_number())
        throw take_error(path + " must be a number, not " + json_kind(value));
    double const number = value.get<double>();
    // Written as a negated comparison so that NaN is refused along with zero and negatives. The
    // caller divides by the result for "fps", so zero must not get through.
    if (!(number > 0))
        throw take_error(path + " must be greater than 0");
    return number;
}

// An empty object gives an empty map. Booleans are refused, since JSON true and false do not count
// as numbers.
std::map<std::string, double> read_options(json const& options) {
    if (!options.is_object())
        throw take_error("\"options\" must be an object of named numbers, not " + json_kind(options));
    std::map<std::string, double> result;
    for (auto const& [name, option] : options.items()) {
        if (!option.is_number())
            throw take_error("option " + in_quotes(name) + " must be a number, not " + json_kind(option));
        // Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992.
        result[name] = option.get<double>();
    }
    return result;
}

} // namespace take_export
