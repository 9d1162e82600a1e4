// A scene model as bytes and back, to hand it from the process that read
// the file to the one that makes the take.
#ifndef TAKE_EXPORT_SCENE_WIRE_HPP
#define TAKE_EXPORT_SCENE_WIRE_HPP

#include <string>
#include <string_view>

#include "host/formats/scene/scene_model.hpp"

namespace take_export {

std::string encode_scene(scene_model const& model);

// Throws take_error when the bytes are not a whole model.
scene_model decode_scene(std::string_view bytes);

} // namespace take_export

#endif
