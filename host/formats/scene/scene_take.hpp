// Turns a scene into a take: the skeleton (the skin's joints, or the
// animated node tree), one animation sampled into each joint's rotation
// from its parent joint (world orientations where a scale on the way is
// not uniform) and the positions BVH needs, in Y up and the file's unit
// times a scale.
#ifndef TAKE_EXPORT_SCENE_TAKE_HPP
#define TAKE_EXPORT_SCENE_TAKE_HPP

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/formats/scene/scene_model.hpp"
#include "host/take/take_builder.hpp"

namespace take_export {

// What the command line asks of a scene file.
struct scene_request {
    // A name or an index from 0; none for the first.
    std::optional<std::string> animation;
    // Or its place in the file, from 0, for a caller that goes through
    // them all: a name may look like another's index.
    std::optional<std::size_t> animation_index;
    // Frames per second where the keys are not evenly spaced; none for the
    // file's own rate, else 30.
    std::optional<double> fps;
    double scale = 1;
};

struct scene_take {
    built_take take;
    // For the success line: the unit, the animation, how it was sampled.
    std::string description;
    // Names changed, animations left out.
    std::vector<std::string> warnings;
};

// The names a request may pick, in the file's order (unnamed animations
// get "animation_N", N from 0).
std::vector<std::string> animation_names(scene_model const& model);

// Throws take_error: no animation, no skeleton, an animation that is not
// there, keys or transforms that do not make a take.
scene_take take_from_scene(scene_model const& model, scene_request const& request);

} // namespace take_export

#endif
