// A scene file as the take is made from it, whoever read it: the node
// tree with each node's rest transform, which nodes a skin binds, and the
// animations as key tracks in seconds. Nodes come parents first.
#ifndef TAKE_EXPORT_SCENE_MODEL_HPP
#define TAKE_EXPORT_SCENE_MODEL_HPP

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/formats/scene/key_storage.hpp"
#include "host/formats/scene/scene_transform.hpp"

namespace take_export {

// How a track goes from one key to the next.
enum class key_interpolation { linear, step, cubic_spline };

// Keys of one property of one node. Cubic spline tracks hold three values
// a key (in-tangent, value, out-tangent), the others one.
template <typename Value>
struct key_track {
    key_times times;
    key_values<Value> values;
    key_interpolation interpolation = key_interpolation::linear;
    bool empty() const { return times.empty(); }
};

struct node_motion {
    std::size_t node;
    key_track<vec3> translation;
    key_track<quat> rotation;
    key_track<vec3> scale;
};

struct scene_animation {
    std::string name;
    std::vector<node_motion> channels;
};

struct scene_node {
    std::string name;
    std::optional<std::size_t> parent; // before this node in the list
    vec3 translation{0, 0, 0};
    quat rotation{1, 0, 0, 0};
    vec3 scale{1, 1, 1};
    // Meshes, cameras and lights: what a skeleton leaves out.
    bool content = false;
    // Inserted by the importer for its own bookkeeping (FBX pivots): its
    // transform belongs to the joint below it.
    bool helper = false;
};

struct scene_model {
    std::vector<scene_node> nodes;
    std::vector<std::size_t> skin_joints; // empty without skin
    std::vector<scene_animation> animations;
    // From the file's axes to Y up, applied above every node.
    mat3 to_y_up = identity3();
    // The file's length unit in words ("m", "cm", ...; "file units" when
    // it does not say).
    std::string unit = "file units";
    // From the importer's lengths to that unit (assimp brings Collada to
    // metres).
    double length_factor = 1;
    // Frames per second the file keeps its keys at, when it says.
    std::optional<double> frame_rate;
};

} // namespace take_export

#endif
