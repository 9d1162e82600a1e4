// Reads a glTF 2.0 file (JSON with its buffers, or the binary container)
// through tinygltf into a scene model: every node (an unnamed one called
// "nodes[N]" after its index), the skins' joints, and each animation's
// samplers as they are, interpolation and cubic spline tangents included.
#ifndef TAKE_EXPORT_TINYGLTF_SCENE_HPP
#define TAKE_EXPORT_TINYGLTF_SCENE_HPP

#include <cstddef>
#include <string>

#include "host/formats/scene/scene_format.hpp"
#include "host/formats/scene/scene_model.hpp"

namespace take_export {

// `format` is gltf or glb. Throws take_error with tinygltf's reason, or
// for what the file holds that makes no take (accessors out of their
// buffers, node cycles).
scene_model read_gltf_scene(std::string const& path, scene_format format);

// The same from bytes in memory (for the fuzzer); external buffers are
// not read.
scene_model read_gltf_scene(unsigned char const* data, std::size_t size, scene_format format);

} // namespace take_export

#endif
