// libFuzzer target: the scene reader's glue on arbitrary bytes, with the
// importers in the loop (tinygltf for glTF and GLB, assimp for FBX and
// Collada; they are not instrumented, the glue is). assimp runs in a child
// process as in take_export, so its conversion's coverage is not seen; the
// model coming back and all that follows is.
//
// Bytes that name no format by their start are read as the format their
// first byte picks, so that every importer sees mutated input.
//
// Properties, beyond "no crash, no sanitizer report, no hang, no leak":
// - the glue either refuses the file with a message (take_error), or gives
//   a take with at least one joint and one frame, one rotation form per
//   node, every series covering every frame;
// - a take it gives converts to X Y Z angles, or is refused in words.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_property.hpp"
#include "host/formats/scene/assimp_scene.hpp"
#include "host/formats/scene/import_apart.hpp"
#include "host/formats/scene/scene_format.hpp"
#include "host/formats/scene/scene_take.hpp"
#include "host/formats/scene/tinygltf_scene.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/take/take_error.hpp"

namespace {

using fuzz_property::require;

take_export::scene_model read(std::uint8_t const* data, std::size_t size) {
    using take_export::scene_format;
    auto format = take_export::scene_format_of(
        std::string_view(reinterpret_cast<char const*>(data), std::min(size, take_export::scene_head_size)));
    if (!format) {
        if (size == 0)
            throw take_export::take_error("empty");
        format = static_cast<scene_format>(data[0] % 4);
        ++data;
        --size;
    }
    if (*format == scene_format::gltf || *format == scene_format::glb)
        return take_export::read_gltf_scene(data, size, *format);
    // As take_export reads them: assimp aborts on some broken files.
    return take_export::import_apart([&] { return take_export::read_assimp_scene(data, size, *format); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    take_export::scene_take scene;
    try {
        take_export::scene_model const model = read(data, size);
        // A second animation too, when there is one: names and indices.
        take_export::scene_request request;
        if (model.animations.size() > 1)
            request.animation = std::to_string(size % model.animations.size());
        scene = take_export::take_from_scene(model, request);
    } catch (take_export::take_error const&) {
        return 0;
    }
    auto& take = scene.take.take;
    require(!take.nodes.empty(), "a take without joints");
    require(take.frame_count > 0, "a take without frames");
    require(scene.take.rotation_forms.size() == take.nodes.size(), "one rotation form per node");
    for (auto const& node : take.nodes) {
        for (auto const& series : node->rotation)
            require(series.size() >= take.frame_count, "a rotation series short of the frames");
        for (auto const& series : node->position)
            require(series.size() >= take.frame_count, "a position series short of the frames");
    }
    try {
        take_export::convert_rotations(take, scene.take.rotation_forms);
    } catch (take_export::take_error const&) {
    }
    return 0;
}
