#include "host/formats/scene/scene_take.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "host/formats/scene/key_sampling.hpp"
#include "host/support/counted.hpp"
#include "host/take/joint_names.hpp"
#include "host/take/memory_budget.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

std::string quoted(std::string const& text) { return "\"" + text + "\""; }

template <typename Value>
void check_track(key_track<Value> const& track, std::string const& what) {
    std::size_t const per_key = track.interpolation == key_interpolation::cubic_spline ? 3 : 1;
    if (track.values.size() != track.times.size() * per_key)
        throw take_error(what + " has " + std::to_string(track.times.size()) + " key times but " +
                         std::to_string(track.values.size()) + " values");
    if (!track.values.all_finite())
        throw take_error(what + " has a key value that is not a finite number");
}

// What a reader hands over is checked here once, so that nothing below
// can index out of bounds or walk in circles.
void check_model(scene_model const& model) {
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        auto const& node = model.nodes[i];
        if (node.parent && *node.parent >= i)
            throw take_error("node " + quoted(node.name) + " comes before its parent");
        for (double c : node.translation)
            if (!std::isfinite(c))
                throw take_error("node " + quoted(node.name) + " has a translation that is not finite");
        for (double c : node.scale)
            if (!std::isfinite(c))
                throw take_error("node " + quoted(node.name) + " has a scale that is not finite");
        for (double c : node.rotation)
            if (!std::isfinite(c))
                throw take_error("node " + quoted(node.name) + " has a rotation that is not finite");
    }
    for (std::size_t joint : model.skin_joints)
        if (joint >= model.nodes.size())
            throw take_error("a skin names a joint that is not a node");
    for (auto const& animation : model.animations)
        for (auto const& channel : animation.channels) {
            if (channel.node >= model.nodes.size())
                throw take_error("animation " + quoted(animation.name) + " moves a node that is not there");
            std::string const what =
                "animation " + quoted(animation.name) + " of node " + quoted(model.nodes[channel.node].name);
            check_track(channel.translation, what);
            check_track(channel.rotation, what);
            check_track(channel.scale, what);
        }
}

template <typename Value>
bool varies(key_track<Value> const& track) {
    if (track.values.empty())
        return false;
    Value const first = track.values.front();
    for (std::size_t k = 0; k < track.values.size(); ++k) {
        Value const value = track.values[k];
        for (std::size_t c = 0; c < value.size(); ++c)
            if (std::fabs(value[c] - first[c]) > 1e-6 * (1 + std::fabs(value[c])))
                return true;
    }
    return false;
}

struct skeleton {
    std::vector<std::size_t> joints; // nodes, parents first
    std::vector<std::optional<std::size_t>> parent_joint; // into joints
    std::vector<std::size_t> needed; // joints and their ancestors, in order
};

skeleton choose_skeleton(scene_model const& model) {
    std::size_t const n = model.nodes.size();
    std::vector<std::vector<std::size_t>> children(n);
    for (std::size_t i = 0; i < n; ++i)
        if (auto parent = model.nodes[i].parent)
            children[*parent].push_back(i);
    std::vector<char> included(n, 0);
    // A helper stands for the first real node below it.
    auto owner = [&](std::size_t node) {
        while (model.nodes[node].helper && children[node].size() == 1)
            node = children[node].front();
        return node;
    };
    bool const skinned = !model.skin_joints.empty();
    if (skinned) {
        for (std::size_t joint : model.skin_joints)
            included[owner(joint)] = 1;
    } else {
        for (auto const& animation : model.animations)
            for (auto const& channel : animation.channels)
                if (!channel.translation.empty() || !channel.rotation.empty() || !channel.scale.empty())
                    included[owner(channel.node)] = 1;
        // The rest of the animated tree: what hangs below a moving node
        // (a bone's tip), but no mesh, camera or light.
        std::vector<char> under(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            auto parent = model.nodes[i].parent;
            if (included[i] || !parent || !(included[*parent] || under[*parent]) || model.nodes[i].content)
                continue;
            if (model.nodes[i].helper)
                under[i] = 1;
            else
                included[i] = 1;
        }
    }
    if (std::find(included.begin(), included.end(), 1) == included.end())
        throw take_error(skinned ? "has a skin without joints"
                                 : "has no skeleton: no skin, and the animations move no node");
    // One root: every joint's chain up to their lowest common ancestor,
    // the deepest node above all of them. Nodes come parents first, so
    // one pass backwards counts each node's joints below (no walks up
    // that a deep chain would make quadratic).
    std::vector<std::size_t> below(n, 0);
    std::size_t total = 0;
    for (std::size_t i = n; i-- > 0;) {
        below[i] += included[i] ? 1u : 0u;
        total += included[i] ? 1u : 0u;
        if (auto parent = model.nodes[i].parent)
            below[*parent] += below[i];
    }
    std::optional<std::size_t> common;
    for (std::size_t i = 0; i < n; ++i)
        if (below[i] == total)
            common = i; // each later one lies below the one before
    if (!common)
        throw take_error("has joints in separate trees");
    while (model.nodes[*common].helper && model.nodes[*common].parent)
        common = *model.nodes[*common].parent;
    included[*common] = 1;
    // The nodes between two joints are joints too (helpers excepted):
    // those under the common root with joints below them.
    std::vector<char> in_tree(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        auto const parent = model.nodes[i].parent;
        in_tree[i] = i == *common || (parent && in_tree[*parent]) ? 1 : 0;
        if (in_tree[i] && below[i] > 0 && !model.nodes[i].helper)
            included[i] = 1;
    }
    skeleton result;
    std::vector<std::optional<std::size_t>> joint_of(n);
    // The nearest joint above each node, from its parent's.
    std::vector<std::optional<std::size_t>> joint_above(n);
    std::vector<char> needed(n, 0);
    for (std::size_t i = n; i-- > 0;)
        if (included[i] || needed[i])
            if (auto parent = model.nodes[i].parent)
                needed[*parent] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        auto const parent = model.nodes[i].parent;
        if (parent)
            joint_above[i] = joint_of[*parent] ? joint_of[*parent] : joint_above[*parent];
        if (included[i] && in_tree[i]) {
            joint_of[i] = result.joints.size();
            result.joints.push_back(i);
            result.parent_joint.push_back(i == *common ? std::nullopt : joint_above[i]);
        }
        if (needed[i] || joint_of[i])
            result.needed.push_back(i);
    }
    return result;
}

// Valid and unique for BVH; a warning lists what changed.
std::vector<std::string> bvh_names(scene_model const& model, skeleton const& bones,
                                   std::vector<std::string>& warnings) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    std::vector<std::string> changes;
    for (std::size_t j = 0; j < bones.joints.size(); ++j) {
        std::string const& original = model.nodes[bones.joints[j]].name;
        std::string name = original;
        if (name_problem(name)) {
            for (char& c : name)
                if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
                    c = '_';
        }
        if (name_problem(name)) {
            // White space beyond ASCII: keep the ASCII letters.
            for (char& c : name)
                if (static_cast<unsigned char>(c) >= 0x80)
                    c = '_';
        }
        if (name.empty())
            name = "joint_" + std::to_string(j);
        if (taken.count(name)) {
            std::string base = name;
            for (std::size_t k = 2; taken.count(name); ++k)
                name = base + "_" + std::to_string(k);
        }
        taken.insert(name);
        if (name != original)
            changes.push_back((original.empty() ? std::string("(unnamed)") : quoted(original)) + " -> " +
                              name);
        names.push_back(name);
    }
    if (!changes.empty()) {
        std::string text = counted(changes.size(), "joint name") + " made valid and unique for BVH: ";
        for (std::size_t i = 0; i < changes.size() && i < 8; ++i)
            text += (i ? ", " : "") + changes[i];
        if (changes.size() > 8)
            text += ", ...";
        warnings.push_back(text);
    }
    return names;
}

std::size_t pick_animation(scene_model const& model, scene_request const& request) {
    std::vector<std::string> const names = animation_names(model);
    if (request.animation_index) {
        if (*request.animation_index >= names.size())
            throw take_error("has no animation " + std::to_string(*request.animation_index) + "; it has " +
                             std::to_string(names.size()));
        return *request.animation_index;
    }
    std::optional<std::string> const& wanted = request.animation;
    if (!wanted)
        return 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == *wanted)
            return i;
    if (!wanted->empty() && wanted->size() < 10 &&
        std::all_of(wanted->begin(), wanted->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::size_t const index = std::stoul(*wanted);
        if (index < names.size())
            return index;
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i ? ", " : "") + quoted(names[i]);
    throw take_error("has no animation " + quoted(*wanted) + "; it has " + list +
                     " (or give an index from 0 to " + std::to_string(names.size() - 1) + ")");
}

// A node's world transform. While every scale on the way down is uniform
// it is kept as translation, rotation and one scale (no matrix to take
// apart); below a non-uniform one, as a matrix.
struct world_pose {
    bool similar = true;
    vec3 translation{0, 0, 0};
    quat turn{1, 0, 0, 0};
    double size = 1;
    affine transform; // when not similar

    affine as_affine() const {
        if (!similar)
            return transform;
        return compose(translation, turn, {size, size, size});
    }
};

// A node's own transform at a time: its keys where it has them, else its
// rest.
struct node_transform {
    vec3 translation;
    quat rotation;
    vec3 scale;
};

// Reads the needed nodes' own transforms, at times increasing from frame
// to frame.
class node_reader {
public:
    node_reader(scene_model const& model, scene_animation const& animation, std::vector<std::size_t> needed)
        : model_(model), needed_(std::move(needed)) {
        std::vector<node_motion const*> motion(model.nodes.size(), nullptr);
        for (auto const& channel : animation.channels)
            if (!motion[channel.node])
                motion[channel.node] = &channel;
        for (std::size_t node : needed_) {
            readers entry;
            if (auto const* m = motion[node]) {
                if (!m->translation.empty())
                    entry.translation.emplace(m->translation);
                if (!m->rotation.empty())
                    entry.rotation.emplace(m->rotation);
                if (!m->scale.empty())
                    entry.scale.emplace(m->scale);
            }
            readers_.push_back(std::move(entry));
        }
    }

    std::vector<std::size_t> const& needed() const { return needed_; }

    // Of needed()[k] at frames first to first + count of `times`, as at()
    // gives them frame by frame; a track sampled at its own keys is read
    // key by key.
    void block(std::size_t k, sample_times const& times, std::size_t first, std::size_t count,
               bool translation, node_transform* out) {
        scene_node const& rest = model_.nodes[needed_[k]];
        readers& r = readers_[k];
        auto read = [&](auto& sampler, auto& scratch, auto node_transform::*member, auto const& resting) {
            if (!sampler) {
                for (std::size_t i = 0; i < count; ++i)
                    out[i].*member = resting;
                return;
            }
            scratch.resize(count);
            if (sampler->at_keys)
                sampler->track.at_keys(first, count, scratch.data());
            else
                for (std::size_t i = 0; i < count; ++i)
                    scratch[i] = sampler->track.at(times.at(first + i));
            for (std::size_t i = 0; i < count; ++i)
                out[i].*member = scratch[i];
        };
        if (translation)
            read(r.translation, vectors_, &node_transform::translation, rest.translation);
        else
            read(no_vec3, vectors_, &node_transform::translation, rest.translation);
        read(r.scale, vectors_, &node_transform::scale, rest.scale);
        if (!r.rotation) {
            read(r.rotation, turns_, &node_transform::rotation, rest.rotation);
            return;
        }
        for (auto& component : components_)
            component.resize(count);
        double* const turn[4] = {components_[0].data(), components_[1].data(), components_[2].data(),
                                 components_[3].data()};
        rotations(k, times, first, count, turn);
        for (std::size_t i = 0; i < count; ++i)
            out[i].rotation = {turn[0][i], turn[1][i], turn[2][i], turn[3][i]};
    }

    // Of needed()[k] at the same frames, when a rotation track read at its
    // own keys is all it moves by (no scale track; no translation track, or
    // the translation left at rest): the rotations as block() gives them,
    // component by component into turn[0..3][0 .. count), and the rest
    // translation and scale block() would give with every frame. False,
    // with nothing written, when the node moves otherwise: its frames are
    // then block()'s.
    bool only_rotations(std::size_t k, sample_times const& times, std::size_t first, std::size_t count,
                        bool translation, double* const (&turn)[4], vec3& place, vec3& scale) {
        readers const& r = readers_[k];
        if (r.scale || (translation && r.translation) || !r.rotation || !r.rotation->at_keys)
            return false;
        rotations(k, times, first, count, turn);
        scene_node const& rest = model_.nodes[needed_[k]];
        place = rest.translation;
        scale = rest.scale;
        return true;
    }

    // Marks the tracks that `times` samples at their own keys.
    void sample_at(sample_times const& times) {
        std::vector<double> const* matching = nullptr;
        std::vector<double> const* differing = nullptr;
        auto mark = [&](auto& sampler) {
            if (!sampler)
                return;
            auto const* list = &sampler->source->times.list();
            if (list == matching || list == differing) {
                sampler->at_keys = list == matching;
                return;
            }
            sampler->at_keys = sampled_at_keys(*sampler->source, times);
            (sampler->at_keys ? matching : differing) = list;
        };
        for (readers& r : readers_) {
            mark(r.translation);
            mark(r.rotation);
            mark(r.scale);
        }
    }

    // Of needed()[k]; the translation left at rest unless `translation`.
    node_transform at(std::size_t k, double time, bool translation = true) {
        scene_node const& rest = model_.nodes[needed_[k]];
        readers& r = readers_[k];
        return {translation && r.translation ? r.translation->track.at(time) : rest.translation,
                r.rotation ? normalized_or_none(r.rotation->track.at(time), rest.name, time) : rest.rotation,
                r.scale ? r.scale->track.at(time) : rest.scale};
    }

private:
    template <typename Value>
    struct track_sampler {
        explicit track_sampler(key_track<Value> const& keys) : source(&keys), track(keys) {}
        key_track<Value> const* source;
        track_reader<Value> track;
        bool at_keys = false;
    };
    struct readers {
        std::optional<track_sampler<vec3>> translation;
        std::optional<track_sampler<quat>> rotation;
        std::optional<track_sampler<vec3>> scale;
    };

    // needed()[k]'s rotations at the frames, normalised, into turn[0..3]:
    // it has a rotation track.
    void rotations(std::size_t k, sample_times const& times, std::size_t first, std::size_t count,
                   double* const (&turn)[4]) {
        track_sampler<quat>& rotation = *readers_[k].rotation;
        turns_.resize(count);
        if (rotation.at_keys)
            rotation.track.at_keys(first, count, turns_.data());
        else
            for (std::size_t i = 0; i < count; ++i)
                turns_[i] = rotation.track.at(times.at(first + i));
        normalize_rotations(turns_.data(), count, model_.nodes[needed_[k]].name, times, first, turn);
    }

    // The division normalized_or_none makes, over a block of frames at
    // once, components apart and in runs of a fixed length, so that the
    // compiler makes vector divisions of it (the same divisions); the
    // components go to turn[0..3].
    static void normalize_rotations(quat const* given, std::size_t count, std::string const& name,
                                    sample_times const& times, std::size_t first, double* const (&turn)[4]) {
#if FLT_EVAL_METHOD != 0
        // Where doubles are worked on wider (x87), the length would be
        // rounded in the array: one at a time, as normalized_or_none works.
        for (std::size_t i = 0; i < count; ++i) {
            quat const q = normalized_or_none(given[i], name, times.at(first + i));
            for (std::size_t c = 0; c < 4; ++c)
                turn[c][i] = q[c];
        }
#else
        constexpr std::size_t run = 64;
        alignas(16) double w[run], x[run], y[run], z[run], length[run];
        for (std::size_t from = 0; from < count; from += run) {
            std::size_t const n = std::min(run, count - from);
            for (std::size_t i = 0; i < n; ++i) {
                quat const& q = given[from + i];
                w[i] = q[0];
                x[i] = q[1];
                y[i] = q[2];
                z[i] = q[3];
                length[i] = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                if (!(length[i] > 1e-12) || !std::isfinite(length[i]))
                    throw zero_rotation(name, times.at(first + from + i));
            }
            for (std::size_t i = n; i < run; ++i)
                w[i] = x[i] = y[i] = z[i] = length[i] = 1;
            for (std::size_t i = 0; i < run; ++i) {
                w[i] /= length[i];
                x[i] /= length[i];
                y[i] /= length[i];
                z[i] /= length[i];
            }
            std::copy_n(w, n, turn[0] + from);
            std::copy_n(x, n, turn[1] + from);
            std::copy_n(y, n, turn[2] + from);
            std::copy_n(z, n, turn[3] + from);
        }
#endif
    }

    static take_error zero_rotation(std::string const& name, double time) {
        return take_error("node " + quoted(name) + " has a rotation key of length zero (at " +
                          std::to_string(time) + " s)");
    }

    // Out of line, so that where doubles are worked on wider its
    // arithmetic is the same wherever it is called from.
    [[gnu::noinline]] static quat normalized_or_none(quat const& q, std::string const& name, double time) {
        double const length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (!(length > 1e-12) || !std::isfinite(length))
            throw zero_rotation(name, time);
        return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
    }

    scene_model const& model_;
    std::vector<std::size_t> needed_;
    std::vector<readers> readers_;
    std::optional<track_sampler<vec3>> no_vec3;
    std::vector<vec3> vectors_; // a block of a track's values
    std::vector<quat> turns_;
    std::vector<double> components_[4]; // a block's rotations, component by component
};

// A node's world pose below a parent's (none for a top node), kept
// similar while both scales are uniform and positive.
void compose_world(world_pose const* parent, node_transform const& own, world_pose& world) {
    vec3 const& scale = own.scale;
    bool const uniform = scale[0] > 0 && scale[1] == scale[0] && scale[2] == scale[0];
    world.similar = uniform && (!parent || parent->similar);
    if (world.similar) {
        if (parent) {
            vec3 const moved = rotated(parent->turn, own.translation);
            world.translation = {parent->translation[0] + parent->size * moved[0],
                                 parent->translation[1] + parent->size * moved[1],
                                 parent->translation[2] + parent->size * moved[2]};
            world.turn = normalized(product(parent->turn, own.rotation));
            world.size = parent->size * scale[0];
        } else {
            world = {true, own.translation, own.rotation, scale[0], {}};
        }
    } else {
        affine const local = compose(own.translation, own.rotation, scale);
        world.transform = parent ? parent->as_affine() * local : local;
    }
}

// The nodes' world transforms at one time.
class pose_sampler {
public:
    pose_sampler(scene_model const& model, scene_animation const& animation, std::vector<std::size_t> needed)
        : model_(model), nodes_(model, animation, std::move(needed)), world_(model.nodes.size()) {}

    // World transforms (before the turn to Y up) at `time`, increasing
    // from call to call.
    std::vector<world_pose> const& at(double time) {
        std::vector<std::size_t> const& needed = nodes_.needed();
        for (std::size_t k = 0; k < needed.size(); ++k) {
            auto const parent = model_.nodes[needed[k]].parent;
            compose_world(parent ? &world_[*parent] : nullptr, nodes_.at(k, time), world_[needed[k]]);
        }
        return world_;
    }

private:
    scene_model const& model_;
    node_reader nodes_;
    std::vector<world_pose> world_;
};

struct joint_pose {
    vec3 position;
    quat rotation;
};

// The turn to Y up, worked out once for every frame.
struct y_up_turn {
    explicit y_up_turn(mat3 const& to_y_up)
        : axes(to_y_up), mirrored(determinant(to_y_up) < 0),
          turn(mirrored ? std::nullopt : rotation_of(to_y_up)) {}
    mat3 axes;
    bool mirrored;
    std::optional<quat> turn; // none when mirrored
};

// World position (scaled) and orientation of every joint, Y up.
void joint_poses(scene_model const& model, skeleton const& bones, std::vector<world_pose> const& world,
                 y_up_turn const& up, double scale, double time, std::vector<joint_pose>& poses) {
    mat3 const& axes = up.axes;
    bool const mirrored = up.mirrored;
    std::optional<quat> const& axes_turn = up.turn;
    for (std::size_t j = 0; j < bones.joints.size(); ++j) {
        world_pose const& pose = world[bones.joints[j]];
        vec3 const p = axes * (pose.similar ? pose.translation : pose.transform.translation);
        std::optional<quat> rotation;
        if (pose.similar && axes_turn) {
            rotation = normalized(product(*axes_turn, pose.turn));
        } else {
            mat3 const linear = pose.as_affine().linear;
            rotation = rotation_of(mirrored ? axes * linear * transposed(axes) : axes * linear);
        }
        if (!rotation)
            throw take_error("joint " + quoted(model.nodes[bones.joints[j]].name) +
                             " has a scale of zero or a mirroring one at " + std::to_string(time) + " s");
        poses[j] = {{p[0] * scale, p[1] * scale, p[2] * scale}, *rotation};
    }
}

vec3 local_offset(std::vector<joint_pose> const& poses, std::size_t joint, std::size_t parent) {
    vec3 const d{poses[joint].position[0] - poses[parent].position[0],
                 poses[joint].position[1] - poses[parent].position[1],
                 poses[joint].position[2] - poses[parent].position[2]};
    return transposed(rotation_matrix(poses[parent].rotation)) * d;
}

// Joints whose offset from their parent changes: moved, scaled, or below
// a node that turns between them.
std::vector<char> moving_joints(scene_model const& model, skeleton const& bones,
                                scene_animation const& animation) {
    std::size_t const n = model.nodes.size();
    std::vector<bool> translated(n, false), changed(n, false), scaled_above(n, false);
    for (auto const& channel : animation.channels) {
        bool const t = varies(channel.translation), r = varies(channel.rotation), s = varies(channel.scale);
        translated[channel.node] = translated[channel.node] || t;
        changed[channel.node] = changed[channel.node] || t || r || s;
        scaled_above[channel.node] = scaled_above[channel.node] || s;
    }
    // Scaling anywhere above stretches every offset below.
    for (std::size_t i = 0; i < n; ++i)
        if (auto parent = model.nodes[i].parent)
            scaled_above[i] = scaled_above[i] || scaled_above[*parent];
    std::vector<char> moving(bones.joints.size(), 0);
    for (std::size_t j = 0; j < bones.joints.size(); ++j) {
        if (!bones.parent_joint[j])
            continue;
        std::size_t const node = bones.joints[j];
        std::size_t const parent = bones.joints[*bones.parent_joint[j]];
        bool m = translated[node] || (model.nodes[node].parent && scaled_above[*model.nodes[node].parent]);
        for (auto up = model.nodes[node].parent; up && *up != parent && !m; up = model.nodes[*up].parent)
            m = changed[*up];
        moving[j] = m ? 1 : 0;
    }
    return moving;
}

// A positive scale the same along every axis but for single precision's
// rounding (writers store 1 as 0.99999994 here and there).
bool nearly_uniform(vec3 const& s) {
    double const tolerance = 1e-6 * s[0];
    return s[0] > 0 && std::fabs(s[1] - s[0]) <= tolerance && std::fabs(s[2] - s[0]) <= tolerance;
}
double uniform_size(vec3 const& s) { return (s[0] + s[1] + s[2]) / 3; }

// Whether each joint's rotation from its parent joint is the product of
// the rotations of its own node and of the nodes folded into it: so while
// every scale on the way is uniform and positive and the turn to Y up is
// a rotation or a mirror. The take then holds those products, and no
// world orientation is composed to be taken apart again.
bool rotations_compose(scene_model const& model, skeleton const& bones, scene_animation const& animation) {
    mat3 const square = model.to_y_up * transposed(model.to_y_up);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            if (std::fabs(square[i][k] - (i == k ? 1 : 0)) > 1e-12)
                return false;
    std::vector<char> needed(model.nodes.size(), 0);
    for (std::size_t node : bones.needed) {
        needed[node] = 1;
        if (!nearly_uniform(model.nodes[node].scale))
            return false;
    }
    for (auto const& channel : animation.channels) {
        auto const& track = channel.scale;
        if (!needed[channel.node] || track.empty())
            continue;
        // A spline may swing through zero between its keys.
        if (track.interpolation == key_interpolation::cubic_spline)
            return false;
        for (std::size_t k = 0; k < track.values.size(); ++k)
            if (!nearly_uniform(track.values[k]))
                return false;
    }
    return true;
}

// What the joints' channels hold at a time: the root its position and
// orientation in the world; every other joint its offset from its parent
// joint (where `offsets` asks for it) and either its orientation in the
// world (rotation_form::world_quaternion) or its rotation from its parent
// (rotation_form::quaternion), which is what the take gets when
// rotations_compose.
class joint_sampler {
public:
    joint_sampler(scene_model const& model, scene_animation const& animation, skeleton const& bones,
                  y_up_turn const& up, double scale, std::vector<char> offsets)
        : model_(model), bones_(bones), up_(up), scale_(scale), offsets_(std::move(offsets)),
          composed_(rotations_compose(model, bones, animation)) {
        if (composed_) {
            nodes_.emplace(model, animation, bones.needed);
            prepare_composition();
        } else {
            world_sampler_.emplace(model, animation, bones.needed);
        }
    }

    rotation_form form() const {
        return composed_ ? rotation_form::quaternion : rotation_form::world_quaternion;
    }

    // Frame by frame, when they do not.
    void at(double time, std::vector<joint_pose>& poses) { world_at(time, poses); }

    // Each joint's offset from its parent at one time (the root's position).
    std::vector<vec3> offsets_at(double time) {
        std::vector<vec3> offsets(bones_.joints.size());
        if (composed_) {
            sample_times one;
            one.start = time;
            one.count = 1;
            std::vector<series_group> positions, rotations;
            sample_all(one, positions, rotations);
            for (std::size_t j = 0; j < offsets.size(); ++j)
                if (!positions[j].empty())
                    offsets[j] = {positions[j][0][0], positions[j][1][0], positions[j][2][0]};
        } else {
            std::vector<joint_pose> poses(offsets.size());
            world_at(time, poses);
            for (std::size_t j = 0; j < offsets.size(); ++j)
                offsets[j] = poses[j].position;
        }
        return offsets;
    }

    // Every frame at once, when the rotations compose: node by node over
    // blocks of frames, so that each node's keys are read in a row and
    // each series is written in a row. positions[j] and rotations[j] get
    // joint j's series (positions only where the root or `offsets` asks).
    void sample_all(sample_times const& times, std::vector<series_group>& positions,
                    std::vector<series_group>& rotations) {
        std::size_t const joints = bones_.joints.size();
        positions.assign(joints, {});
        rotations.assign(joints, series_group(4));
        for (std::size_t j = 0; j < joints; ++j) {
            if (j == 0 || offsets_[j])
                positions[j].resize(3);
            for (auto* group : {&positions[j], &rotations[j]})
                for (auto& series : *group)
                    series.reserve(times.count);
        }
        nodes_->sample_at(times);
        std::vector<std::size_t> const& needed = bones_.needed;
        // The poses of the nodes that are not joints (what is above the
        // root, the helpers) and the joints' scales, a block long: a block
        // is shorter where there are many of them.
        std::vector<std::size_t> slot_of(needed.size(), none);
        std::size_t slots = 0;
        for (std::size_t k = 0; k < needed.size(); ++k)
            if (joint_of_[needed[k]] == none || above_[needed[k]])
                slot_of[k] = slots++;
        std::size_t const block =
            std::max<std::size_t>(1, std::min<std::size_t>(64, 65536 / (slots + joints)));
        std::vector<similar_pose> poses(slots * block);
        std::vector<double> sizes(joints * block);
        std::vector<similar_pose> chains(block);
        std::vector<node_transform> own(block);
        std::vector<std::vector<double>> staged_places(3, std::vector<double>(block)),
            staged_turns(4, std::vector<double>(block));
        for (std::size_t start = 0; start < times.count; start += block) {
            std::size_t const count = std::min(block, times.count - start);
            for (std::size_t k = 0; k < needed.size(); ++k) {
                std::size_t const node = needed[k];
                auto const parent = model_.nodes[node].parent;
                std::size_t const j = joint_of_[node];
                bool const translation = translations_[node] != 0;
                similar_pose* const own_poses =
                    slot_of[k] != none ? &poses[slot_of[k] * block] : chains.data();
                // Above the root, a node moves in its parent's world; below,
                // from the joint above it (none when that is its parent).
                similar_pose const* const base = parent && (above_[node] || joint_of_[*parent] == none)
                                                     ? &poses[slot_of[index_of_[*parent]] * block]
                                                     : nullptr;
                if (j != none && j != 0 && slot_of[k] == none && !base && !up_.mirrored &&
                    rotations_alone(k, j, times, start, count, translation, positions[j], rotations[j], sizes,
                                    block, staged_places, staged_turns))
                    continue;
                nodes_->block(k, times, start, count, translation, own.data());
                for (std::size_t i = 0; i < count; ++i)
                    own_poses[i] =
                        base ? compose(base[i], own[i])
                             : similar_pose{own[i].translation, own[i].rotation, uniform_size(own[i].scale)};
                if (j == none)
                    continue;
                double* const size = &sizes[j * block];
                series_group& turn = rotations[j];
                series_group& place = positions[j];
                // A block's values component by component, then appended
                // series by series: one run of stores each, not four
                // vectors' ends moved frame after frame.
                if (j == 0) {
                    for (std::size_t i = 0; i < count; ++i) {
                        similar_pose const& world = own_poses[i];
                        size[i] = world.size;
                        vec3 const p = up_.axes * world.translation;
                        for (std::size_t c = 0; c < 3; ++c)
                            staged_places[c][i] = p[c] * scale_;
                        quat const q = up_.mirrored ? through_axes(world.turn)
                                                    : normalized(product(*up_.turn, world.turn));
                        for (std::size_t c = 0; c < 4; ++c)
                            staged_turns[c][i] = q[c];
                    }
                    append(place, staged_places, count);
                    append(turn, staged_turns, count);
                    continue;
                }
                double const* const above = &sizes[*bones_.parent_joint[j] * block];
                for (std::size_t i = 0; i < count; ++i) {
                    similar_pose const& chain = own_poses[i];
                    size[i] = above[i] * chain.size;
                    if (offsets_[j]) {
                        vec3 const offset = in_axes(chain.translation, above[i] * scale_);
                        for (std::size_t c = 0; c < 3; ++c)
                            staged_places[c][i] = offset[c];
                    }
                    quat const q = up_.mirrored ? through_axes(chain.turn) : chain.turn;
                    for (std::size_t c = 0; c < 4; ++c)
                        staged_turns[c][i] = q[c];
                }
                if (offsets_[j])
                    append(place, staged_places, count);
                append(turn, staged_turns, count);
            }
        }
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // A block of joint j (needed()[k], below the root, neither turned
    // through the axes nor composed with a node above it, nor composed
    // with by one) when only a rotation read at its own keys moves it: the
    // rotations go from the reader straight to the staged components,
    // without the stops in a node_transform and a similar_pose that
    // sample_all makes otherwise, with the same values.
    bool rotations_alone(std::size_t k, std::size_t j, sample_times const& times, std::size_t start,
                         std::size_t count, bool translation, series_group& place, series_group& turn,
                         std::vector<double>& sizes, std::size_t block,
                         std::vector<std::vector<double>>& staged_places,
                         std::vector<std::vector<double>>& staged_turns) {
        double* const turns[4] = {staged_turns[0].data(), staged_turns[1].data(), staged_turns[2].data(),
                                  staged_turns[3].data()};
        vec3 rest_place, rest_scale;
        if (!nodes_->only_rotations(k, times, start, count, translation, turns, rest_place, rest_scale))
            return false;
        double const own_size = uniform_size(rest_scale);
        double* const size = &sizes[j * block];
        double const* const above = &sizes[*bones_.parent_joint[j] * block];
        for (std::size_t i = 0; i < count; ++i) {
            size[i] = above[i] * own_size;
            if (offsets_[j]) {
                vec3 const offset = in_axes(rest_place, above[i] * scale_);
                for (std::size_t c = 0; c < 3; ++c)
                    staged_places[c][i] = offset[c];
            }
        }
        if (offsets_[j])
            append(place, staged_places, count);
        append(turn, staged_turns, count);
        return true;
    }

    // The first `count` values of each staged component onto its series.
    static void append(series_group& group, std::vector<std::vector<double>> const& staged,
                       std::size_t count) {
        for (std::size_t c = 0; c < group.size(); ++c)
            group[c].insert(group[c].end(), staged[c].begin(),
                            staged[c].begin() + static_cast<std::ptrdiff_t>(count));
    }

    // A transform that keeps angles: translation, rotation, one scale.
    struct similar_pose {
        vec3 translation;
        quat turn;
        double size;
    };

    void world_at(double time, std::vector<joint_pose>& poses) {
        world_poses_.resize(bones_.joints.size());
        joint_poses(model_, bones_, world_sampler_->at(time), up_, scale_, time, world_poses_);
        for (std::size_t j = 0; j < bones_.joints.size(); ++j) {
            poses[j].rotation = world_poses_[j].rotation;
            if (!bones_.parent_joint[j])
                poses[j].position = world_poses_[j].position;
            else if (offsets_[j])
                poses[j].position = local_offset(world_poses_, j, *bones_.parent_joint[j]);
        }
    }

    void prepare_composition() {
        std::size_t const n = model_.nodes.size();
        joint_of_.assign(n, none);
        index_of_.assign(n, none);
        for (std::size_t k = 0; k < bones_.needed.size(); ++k)
            index_of_[bones_.needed[k]] = k;
        for (std::size_t j = 0; j < bones_.joints.size(); ++j)
            joint_of_[bones_.joints[j]] = j;
        // The root and the nodes above it make up the world the root moves
        // in; below it, each node is composed from the joint above it.
        above_.assign(n, 0);
        for (std::optional<std::size_t> up = bones_.joints.front(); up; up = model_.nodes[*up].parent)
            above_[*up] = 1;
        // The translations that reach an offset asked for: the joint's own
        // and those of the nodes folded into it.
        translations_.assign(n, 0);
        std::vector<std::size_t> const& needed = bones_.needed;
        for (std::size_t k = needed.size(); k-- > 0;) {
            std::size_t const node = needed[k];
            std::size_t const j = joint_of_[node];
            if (j != none)
                translations_[node] = offsets_[j] || j == 0;
            auto const parent = model_.nodes[node].parent;
            if (translations_[node] && parent && (above_[node] || joint_of_[*parent] == none))
                translations_[*parent] = 1;
        }
        world_.resize(n);
        chain_.resize(n);
        sizes_.resize(bones_.joints.size());
        if (up_.mirrored) {
            mat3 turned = up_.axes;
            for (auto& row : turned)
                for (double& c : row)
                    c = -c;
            mirror_turn_ = rotation_of(turned).value_or(quat{1, 0, 0, 0});
        }
    }

    static similar_pose compose(similar_pose const& base, node_transform const& own) {
        vec3 const moved = rotated(base.turn, own.translation);
        return {{base.translation[0] + base.size * moved[0], base.translation[1] + base.size * moved[1],
                 base.translation[2] + base.size * moved[2]},
                normalized(product(base.turn, own.rotation)),
                base.size * uniform_size(own.scale)};
    }

    // A rotation seen through the mirrored axes: M R M^T, with M = -Q and Q
    // a rotation, is Q R Q^-1.
    quat through_axes(quat const& q) const {
        quat const& m = mirror_turn_;
        return normalized(product(product(m, q), {m[0], -m[1], -m[2], -m[3]}));
    }

    vec3 in_axes(vec3 const& v, double factor) const {
        vec3 const scaled{v[0] * factor, v[1] * factor, v[2] * factor};
        return up_.mirrored ? up_.axes * scaled : scaled;
    }

    scene_model const& model_;
    skeleton const& bones_;
    y_up_turn const& up_;
    double scale_;
    std::vector<char> offsets_; // by joint
    bool composed_;
    // Either all the needed nodes' world poses ...
    std::optional<pose_sampler> world_sampler_;
    std::vector<joint_pose> world_poses_;
    // ... or the world of the root and what is above it, and below it each
    // node's pose from the nearest joint above.
    std::optional<node_reader> nodes_;
    std::vector<std::size_t> joint_of_, index_of_; // by node: the joint, the place in needed
    std::vector<char> above_, translations_; // by node
    std::vector<similar_pose> world_; // by node
    std::vector<similar_pose> chain_; // by node
    std::vector<double> sizes_; // each joint's scale in the world
    quat mirror_turn_{1, 0, 0, 0};
};

std::string number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

std::vector<std::string> animation_names(scene_model const& model) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < model.animations.size(); ++i)
        names.push_back(model.animations[i].name.empty() ? "animation_" + std::to_string(i)
                                                         : model.animations[i].name);
    return names;
}

scene_take take_from_scene(scene_model const& model, scene_request const& request) {
    check_model(model);
    if (model.animations.empty())
        throw take_error("has no animation: nothing in it moves");
    std::size_t const chosen = pick_animation(model, request);
    std::vector<std::string> const names = animation_names(model);
    scene_animation const& animation = model.animations[chosen];
    skeleton const bones = choose_skeleton(model);

    scene_take result;
    if (model.animations.size() > 1 && !request.animation && !request.animation_index) {
        std::string others;
        for (std::size_t i = 1; i < names.size(); ++i)
            others += (i > 1 ? ", " : "") + quoted(names[i]);
        result.warnings.push_back("holds " + std::to_string(names.size()) +
                                  " animations; exported the first, " + quoted(names[0]) + ", not " + others +
                                  " (--animation picks another)");
    }
    std::vector<std::string> const joint_names = bvh_names(model, bones, result.warnings);
    std::vector<char> const moving = moving_joints(model, bones, animation);

    std::size_t values_per_frame = 0;
    for (std::size_t j = 0; j < bones.joints.size(); ++j)
        values_per_frame += !bones.parent_joint[j] || moving[j] ? 7u : 4u;
    double const fps = request.fps.value_or(model.frame_rate.value_or(30));
    std::size_t const most_frames = static_cast<std::size_t>(std::min<std::uint64_t>(
        usable_memory() / (sizeof(double) * values_per_frame), std::numeric_limits<std::uint32_t>::max()));
    sample_times const times = choose_sample_times(animation, fps, most_frames);

    double const scale = request.scale * model.length_factor;
    if (!(scale > 0) || !std::isfinite(scale))
        throw take_error("has a length unit that cannot be scaled by " + number(request.scale));
    y_up_turn const up(model.to_y_up);
    // The first frame gives the offsets of the joints that keep theirs.
    joint_sampler first(model, animation, bones, up, scale, std::vector<char>(bones.joints.size(), 1));
    std::vector<vec3> const first_offsets = first.offsets_at(times.at(0));
    take_builder builder;
    for (std::size_t j = 0; j < bones.joints.size(); ++j) {
        joint_declaration joint;
        joint.name = joint_names[j];
        bool const root = !bones.parent_joint[j];
        if (!root)
            joint.parent = joint_names[*bones.parent_joint[j]];
        joint.position = root || moving[j];
        joint.rotation = true;
        joint.form = first.form();
        vec3 offset{0, 0, 0};
        if (!joint.position)
            offset = first_offsets[j];
        for (double c : offset)
            if (!(std::fabs(c) <= std::numeric_limits<float>::max()))
                throw take_error("joint " + quoted(joint.name) +
                                 " lies too far from its parent for a BVH file");
        joint.offset = offset;
        builder.declare_joint(std::move(joint));
    }
    builder.close_skeleton();
    joint_sampler sampler(model, animation, bones, up, scale, moving);
    if (sampler.form() == rotation_form::quaternion) {
        std::vector<series_group> positions, rotations;
        sampler.sample_all(times, positions, rotations);
        for (std::size_t j = 0; j < bones.joints.size(); ++j) {
            if (!positions[j].empty())
                builder.fill_group(j, channel_group::position, std::move(positions[j]));
            builder.fill_group(j, channel_group::rotation, std::move(rotations[j]));
        }
    } else {
        builder.reserve_frames(times.count);
        std::vector<double> values(builder.values_per_frame());
        std::vector<joint_pose> poses(bones.joints.size());
        for (std::size_t frame = 0; frame < times.count; ++frame) {
            double const time = times.at(frame);
            sampler.at(time, poses);
            double* out = values.data();
            for (std::size_t j = 0; j < bones.joints.size(); ++j) {
                if (!bones.parent_joint[j] || moving[j])
                    out = std::copy(poses[j].position.begin(), poses[j].position.end(), out);
                out = std::copy(poses[j].rotation.begin(), poses[j].rotation.end(), out);
            }
            builder.append_frame(values.data());
        }
    }
    double const frame_time = times.count > 1 ? times.frame_time : 1 / fps;
    result.take = builder.finish(frame_time, {});
    result.description = "animation " + quoted(names[chosen]) +
                         (times.keys.empty() ? " sampled at " + number(fps) + " frames a second"
                                             : " sampled at its key times") +
                         ", lengths in " + model.unit +
                         (request.scale != 1 ? " times " + number(request.scale) : std::string());
    return result;
}

} // namespace take_export
