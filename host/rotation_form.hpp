// How a joint's rotation values are given in a take's input: Euler angles
// in one of six axis orders, or a quaternion (relative to the parent, or in
// world space). The exporter itself only ever sees X, Y, Z angles.
#ifndef TAKE_EXPORT_ROTATION_FORM_HPP
#define TAKE_EXPORT_ROTATION_FORM_HPP

#include <cstddef>
#include <optional>
#include <string_view>

namespace take_export {

enum class rotation_form { xyz, xzy, yxz, yzx, zxy, zyx, quaternion, world_quaternion };

// The form a take file names ("xyz", ..., "quaternion", "world_quaternion").
inline std::optional<rotation_form> parse_rotation_form(std::string_view name) {
    struct named {
        std::string_view name;
        rotation_form form;
    };
    static constexpr named forms[] = {
        {"xyz", rotation_form::xyz},
        {"xzy", rotation_form::xzy},
        {"yxz", rotation_form::yxz},
        {"yzx", rotation_form::yzx},
        {"zxy", rotation_form::zxy},
        {"zyx", rotation_form::zyx},
        {"quaternion", rotation_form::quaternion},
        {"world_quaternion", rotation_form::world_quaternion},
    };
    for (auto const& entry : forms)
        if (entry.name == name)
            return entry.form;
    return std::nullopt;
}

// Series in a rotation group of this form: three angles, or w, x, y, z.
constexpr std::size_t rotation_value_count(rotation_form form) {
    return form == rotation_form::quaternion || form == rotation_form::world_quaternion ? 4 : 3;
}

} // namespace take_export

#endif
