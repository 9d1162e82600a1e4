/*
 * Both overloads choose the importer by the given format alone: the two glTF kinds are read
 * directly, the others through a callable handed to import_apart.
 */
#include "host/formats/scene/scene_reader.hpp"

#include "host/formats/scene/assimp_scene.hpp"
#include "host/formats/scene/import_apart.hpp"
#include "host/formats/scene/tinygltf_scene.hpp"

namespace take_export {

scene_model read_scene_model(std::string const& path, scene_format format) {
    if (format == scene_format::gltf || format == scene_format::glb)
        return read_gltf_scene(path, format);
    // The lambda holds path and format by reference, so it must not run after this function
    // returns.
    return import_apart([&] { return read_assimp_scene(path, format); });
}

scene_model read_scene_model(unsigned char const* data, std::size_t size, scene_format format) {
    if (format == scene_format::gltf || format == scene_format::glb)
        return read_gltf_scene(data, size, format);
    return import_apart([&] { return read_assimp_scene(data, size, format); });
}

} // namespace take_export
