// Reads an FBX, glTF 2.0 or Collada file through assimp into a scene
// model: the node tree (FBX pivot helpers marked), the skins' joints, the
// animations in seconds, the file's axes and unit.
#ifndef TAKE_EXPORT_ASSIMP_SCENE_HPP
#define TAKE_EXPORT_ASSIMP_SCENE_HPP

#include <cstddef>
#include <string>

#include "host/formats/scene/scene_format.hpp"
#include "host/formats/scene/scene_model.hpp"

struct aiScene;

namespace take_export {

// Throws take_error with assimp's reason when it cannot read the file.
scene_model read_assimp_scene(std::string const& path, scene_format format);

// The same from bytes in memory (for the fuzzer); `hint` is the file
// extension assimp tries first.
scene_model read_assimp_scene(void const* data, std::size_t size, scene_format format);

// The conversion alone, of a scene assimp has read.
scene_model scene_from_assimp(aiScene const& scene, scene_format format);

} // namespace take_export

#endif
