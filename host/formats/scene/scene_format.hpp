// Tells the scene formats take_export reads by their first bytes: glTF's
// JSON (an object with an "asset" member) or its binary container (magic
// "glTF"), FBX binary ("Kaydara FBX Binary") or ASCII ("; FBX" comment),
// Collada XML (a <COLLADA> root element).
#ifndef TAKE_EXPORT_SCENE_FORMAT_HPP
#define TAKE_EXPORT_SCENE_FORMAT_HPP

#include <optional>
#include <string_view>

namespace take_export {

enum class scene_format { gltf, glb, fbx, collada };

// The format of a file that starts with `head` (as much of it as there
// is, up to scene_head_size bytes); none for anything else.
std::optional<scene_format> scene_format_of(std::string_view head);

inline constexpr std::size_t scene_head_size = 4096;

char const* scene_format_name(scene_format format);

} // namespace take_export

#endif
