// Reads a scene file with the importer that reads its format best:
// tinygltf for glTF (it hands over each sampler's interpolation and
// cubic spline tangents, which assimp 5.2 drops), assimp for FBX and
// Collada, in a process of its own (see import_apart).
#ifndef TAKE_EXPORT_SCENE_READER_HPP
#define TAKE_EXPORT_SCENE_READER_HPP

#include <cstddef>
#include <string>

#include "host/formats/scene/scene_format.hpp"
#include "host/formats/scene/scene_model.hpp"

namespace take_export {

// Throws take_error.
scene_model read_scene_model(std::string const& path, scene_format format);

// The same from the file's bytes (read from a pipe): a glTF file's
// external buffers are not read then.
scene_model read_scene_model(unsigned char const* data, std::size_t size, scene_format format);

} // namespace take_export

#endif
