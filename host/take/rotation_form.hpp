// How a take gives a joint's rotation: Euler angles in one of the six
// orders a BVH file can list its rotation channels in, or a unit quaternion
// relative to the parent or in world space.
#ifndef TAKE_EXPORT_ROTATION_FORM_HPP
#define TAKE_EXPORT_ROTATION_FORM_HPP

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace take_export {

// The Euler forms name the channels in the order a file lists them:
// zxy is the values of "Zrotation Xrotation Yrotation", in degrees. xyz is
// what the plug-in writes. The quaternion forms hold w, x, y, z.
enum class rotation_form { xyz, xzy, yxz, yzx, zxy, zyx, quaternion, world_quaternion };

struct rotation_form_name {
    rotation_form form;
    std::string_view name;
};

// The names a take file uses for each form.
inline constexpr std::array<rotation_form_name, 8> rotation_form_names{{
    {rotation_form::xyz, "XYZ"},
    {rotation_form::xzy, "XZY"},
    {rotation_form::yxz, "YXZ"},
    {rotation_form::yzx, "YZX"},
    {rotation_form::zxy, "ZXY"},
    {rotation_form::zyx, "ZYX"},
    {rotation_form::quaternion, "quaternion"},
    {rotation_form::world_quaternion, "world_quaternion"},
}};

inline std::optional<rotation_form> parse_rotation_form(std::string_view name) {
    for (auto const& entry : rotation_form_names)
        if (entry.name == name)
            return entry.form;
    return std::nullopt;
}

inline std::string_view rotation_form_name_of(rotation_form form) {
    for (auto const& entry : rotation_form_names)
        if (entry.form == form)
            return entry.name;
    return {};
}

inline bool is_quaternion_form(rotation_form form) {
    return form == rotation_form::quaternion || form == rotation_form::world_quaternion;
}

// Series a joint's rotation group holds in this form.
inline std::size_t rotation_value_count(rotation_form form) { return is_quaternion_form(form) ? 4 : 3; }

} // namespace take_export

#endif
