/*
 * Turns a glTF, GLB, FBX or Collada scene, from a path or from memory, into a scene_model with the
 * help of assimp. Both readers configure an importer, import with validation and hand the result
 * to scene_from_assimp, which flattens the node tree into a list and then ties skin bones and
 * animation channels to it by node name. Axes and units come last: FBX gives them in its metadata,
 * while Collada's unit is searched for in the first 64 KiB of the text once the model is built.
 * The model takes copies, since the imported scene dies with its importer.
 */
#include "host/formats/scene/assimp_scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "host/support/c_locale_strtod.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Assimp's FBX reader puts each pivot and offset of a node in a helper
// node of its own, named after it.
bool is_pivot_helper(std::string const& name) { return name.find("_$AssimpFbx$_") != std::string::npos; }

// Reads a metadata entry as a double whichever numeric type it is stored in. The result is empty
// when there is no metadata, when no entry with data has the key, or when the first one that does
// is not a number, such as a string.
std::optional<double> number_in(aiMetadata const* metadata, char const* key) {
    if (!metadata)
        return std::nullopt;
    for (unsigned i = 0; i < metadata->mNumProperties; ++i) {
        if (std::string(metadata->mKeys[i].C_Str()) != key || !metadata->mValues[i].mData)
            continue;
        void const* data = metadata->mValues[i].mData;
        switch (metadata->mValues[i].mType) {
        case AI_BOOL:
            return *static_cast<bool const*>(data) ? 1 : 0;
        case AI_INT32:
            return *static_cast<std::int32_t const*>(data);
        case AI_UINT64:
            return static_cast<double>(*static_cast<std::uint64_t const*>(data));
        case AI_FLOAT:
            return *static_cast<float const*>(data);
        case AI_DOUBLE:
            return *static_cast<double const*>(data);
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// FBX names its axes: right (coord), up and front, each with a sign.
mat3 fbx_axes(aiMetadata const* metadata) {
    // Gives the unit row for one axis. A missing or out of range index takes the fallback, and
    // only a negative sign value flips the row; a missing one counts as positive.
    auto axis = [&](char const* name, char const* sign, int fallback) {
        int const a = static_cast<int>(number_in(metadata, name).value_or(fallback));
        double const s = number_in(metadata, sign).value_or(1) < 0 ? -1 : 1;
        std::array<double, 3> row{0, 0, 0};
        row[static_cast<std::size_t>(a >= 0 && a <= 2 ? a : fallback)] = s;
        return row;
    };
    // The rows are right, up and front. With UpAxis 2, FrontAxis 1 and FrontAxisSign -1 they are
    // (1,0,0), (0,0,1) and (0,-1,0), with determinant 1. A mirrored frame gives -1 and is accepted
    // too. The exact comparison works because the entries are only 0, 1 and -1.
    mat3 const axes{{axis("CoordAxis", "CoordAxisSign", 0), axis("UpAxis", "UpAxisSign", 1),
                     axis("FrontAxis", "FrontAxisSign", 2)}};
    // Axes named twice make no frame: keep the file's.
    return std::fabs(determinant(axes)) == 1 ? axes : identity3();
}

std::string fbx_unit(aiMetadata const* metadata) {
    // The factor is the number of centimetres in one file unit; without it a unit is one
    // centimetre.
    double const centimetres = number_in(metadata, "UnitScaleFactor").value_or(1);
    struct named {
        double centimetres;
        char const* name;
    };
    // The tolerance is relative, so a factor that went through a float still matches: 2.5400001 is
    // within 2.54e-6 of 2.54 and gives "in". A factor of 5 matches nothing and gives "units of
    // 5.000000 cm".
    for (named const& unit : {named{1, "cm"}, named{100, "m"}, named{0.1, "mm"}, named{2.54, "in"},
                              named{30.48, "ft"}, named{100000, "km"}})
        if (std::fabs(centimetres - unit.centimetres) <= 1e-6 * unit.centimetres)
            return unit.name;
    return "units of " + std::to_string(centimetres) + " cm";
}

// Collada's <unit name="centimeter" meter="0.01"/>, which assimp applies
// without saying: its text from the start of the file, where <asset> is.
struct collada_unit {
    std::string name;
    // Stays 1 when the element has no usable meter attribute, so lengths are then left in metres.
    double metres = 1;
};

// A plain search for the first <unit element, not an XML parse, so it also works on a text cut off
// in the middle. If the closing bracket is not in the text, the element runs to the text's end.
std::optional<collada_unit> collada_unit_in(std::string_view text) {
    std::size_t const unit = text.find("<unit");
    if (unit == std::string_view::npos)
        return std::nullopt;
    std::size_t const end = text.find('>', unit);
    std::string_view const element = text.substr(unit, end == std::string_view::npos ? end : end - unit);
    auto attribute = [&](std::string_view name) -> std::optional<std::string_view> {
        // Goes on past places where the name is not directly followed by = and a quote, for
        // instance where it only begins a longer name.
        for (std::size_t at = element.find(name); at != std::string_view::npos;
             at = element.find(name, at + 1)) {
            // For ` meter="0.01"` the name has 6 characters, so the = is at `at` + 6, the quote at
            // + 7 and the value starts at + 8. The value ends at the same kind of quote that
            // opened it.
            std::size_t const quote = at + name.size();
            if (quote + 1 < element.size() && element[quote] == '=' &&
                (element[quote + 1] == '"' || element[quote + 1] == '\'')) {
                std::size_t const close = element.find(element[quote + 1], quote + 2);
                if (close != std::string_view::npos)
                    return element.substr(quote + 2, close - quote - 2);
            }
        }
        return std::nullopt;
    };
    collada_unit result;
    // The space in front of the name keeps the search from matching the tail of a longer attribute
    // name.
    if (auto metres = attribute(" meter"); metres && !metres->empty() && metres->size() < 64) {
        double const value = c_locale_strtod(metres->data(), metres->data() + metres->size());
        // The caller divides by this value, so zero, negative and non-finite numbers are dropped
        // and the default of 1 stays.
        if (value > 0 && std::isfinite(value))
            result.metres = value;
    }
    if (auto name = attribute(" name"))
        result.name = std::string(*name);
    return result;
}

// Replaces the metres set by scene_from_assimp with the file's own unit, so it must run after it.
// Without a <unit> element the model stays in metres and its length factor is left alone.
void use_collada_unit(scene_model& model, std::string_view head) {
    auto const unit = collada_unit_in(head);
    if (!unit) {
        model.unit = "m";
        return;
    }
    // Leads from assimp's metres back to file units: meter="0.01" gives 100, so 1.7 m becomes 170
    // cm.
    model.length_factor = 1 / unit->metres;
    struct named {
        double metres;
        char const* symbol;
    };
    // Holds unless a known size matches below. The symbol is chosen by size, not by the element's
    // name attribute.
    model.unit = "units of " + std::to_string(unit->metres) + " m";
    for (named const& known : {named{1, "m"}, named{0.01, "cm"}, named{0.001, "mm"}, named{0.0254, "in"},
                               named{0.3048, "ft"}, named{1000, "km"}})
        if (std::fabs(unit->metres - known.metres) <= 1e-9 * known.metres)
            model.unit = known.symbol;
}

std::string file_head(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(1 << 16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 64 KiB makes the read fail at its end, yet gcount still tells how much
    // arrived. A file that cannot be opened gives an empty head, in which no unit is found.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

vec3 vector_of(aiVector3D const& v) { return {v.x, v.y, v.z}; }
quat quaternion_of(aiQuaternion const& q) { return {q.w, q.x, q.y, q.z}; }

} // namespace

// Builds the model from an imported scene and throws take_error if it has no root node. Collada
// lengths are still in metres here; read_assimp_scene sets the file's unit afterwards.
scene_model scene_from_assimp(aiScene const& scene, scene_format format) {
    scene_model model;
    if (!scene.mRootNode)
        throw take_error("holds no node");
    // Assimp ties cameras and lights to nodes by name alone, so their names are gathered before
    // the walk, which marks the nodes that carry them as content.
    std::set<std::string> content_names;
    for (unsigned i = 0; i < scene.mNumCameras; ++i)
        if (scene.mCameras && scene.mCameras[i])
            content_names.insert(scene.mCameras[i]->mName.C_Str());
    for (unsigned i = 0; i < scene.mNumLights; ++i)
        if (scene.mLights && scene.mLights[i])
            content_names.insert(scene.mLights[i]->mName.C_Str());

    // Parents first, without recursion; a node met twice (a cycle, or
    // one node under two parents) is refused.
    std::map<std::string, std::size_t> by_name;
    std::set<aiNode const*> seen;
    // Each entry pairs a node with its parent's index in model.nodes. The index is known because a
    // node is stored before its children are pushed; the root has none.
    std::vector<std::pair<aiNode const*, std::optional<std::size_t>>> stack{{scene.mRootNode, std::nullopt}};
    while (!stack.empty()) {
        auto const [node, parent] = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second)
            throw take_error("has a node tree with a cycle (node \"" + std::string(node->mName.C_Str()) +
                             "\")");
        scene_node out;
        out.name = node->mName.C_Str();
        out.parent = parent;
        aiVector3D scaling, position;
        aiQuaternion rotation;
        node->mTransformation.Decompose(scaling, rotation, position);
        out.translation = vector_of(position);
        out.rotation = quaternion_of(rotation);
        out.scale = vector_of(scaling);
        out.content = node->mNumMeshes > 0 || content_names.count(out.name) > 0;
        out.helper = format == scene_format::fbx && is_pivot_helper(out.name);
        std::size_t const index = model.nodes.size();
        // emplace keeps the first node of a name, so bones and channels naming a duplicate resolve
        // to the one met first. It must come before the push_back, which moves the name away.
        by_name.emplace(out.name, index);
        model.nodes.push_back(std::move(out));
        // Reversed, so that children come off the stack in their order.
        for (unsigned c = node->mNumChildren; c-- > 0;)
            if (node->mChildren && node->mChildren[c])
                stack.emplace_back(node->mChildren[c], index);
    }

    // Being a set, it lists a bone shared by several meshes once, in ascending index order, which
    // puts ancestors before their descendants.
    std::set<std::size_t> skin;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        aiMesh const* mesh = scene.mMeshes ? scene.mMeshes[m] : nullptr;
        for (unsigned b = 0; mesh && mesh->mBones && b < mesh->mNumBones; ++b)
            if (mesh->mBones[b]) {
                // Bones are matched to nodes by name; one that names no node in the tree is
                // skipped.
                auto found = by_name.find(mesh->mBones[b]->mName.C_Str());
                if (found != by_name.end())
                    skin.insert(found->second);
            }
    }
    model.skin_joints.assign(skin.begin(), skin.end());

    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        aiAnimation const* animation = scene.mAnimations ? scene.mAnimations[a] : nullptr;
        if (!animation)
            continue;
        scene_animation out;
        out.name = animation->mName.C_Str();
        // Key times are in ticks and are divided by this to give seconds: at 30 ticks per second,
        // a key at 45 lands at 1.5 s. Without a positive rate the times are taken as seconds
        // already.
        double const ticks = animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : 1;
        // Only FBX tick rates are taken as a frame rate, and the first animation with a positive
        // one decides.
        if (format == scene_format::fbx && animation->mTicksPerSecond > 0 && !model.frame_rate)
            model.frame_rate = animation->mTicksPerSecond;
        for (unsigned c = 0; c < animation->mNumChannels; ++c) {
            aiNodeAnim const* channel = animation->mChannels ? animation->mChannels[c] : nullptr;
            if (!channel)
                continue;
            auto found = by_name.find(channel->mNodeName.C_Str());
            if (found == by_name.end())
                continue; // moves nothing in the tree
            node_motion motion{found->second, {}, {}, {}};
            // Fills one track from assimp's key array, for vector and quaternion keys alike. Times
            // and values grow together, so they have equal length; a null array leaves the track
            // empty.
            auto const keys = [&](auto const* from, unsigned count, auto& track, auto const& value_of) {
                std::vector<double> times;
                for (unsigned k = 0; from && k < count; ++k) {
                    times.push_back(from[k].mTime / ticks);
                    track.values.push_back(value_of(from[k].mValue));
                }
                track.times = std::move(times);
            };
            auto const vector = [](aiVector3D const& v) { return vector_of(v); };
            auto const rotation = [](aiQuaternion const& q) { return quaternion_of(q); };
            keys(channel->mPositionKeys, channel->mNumPositionKeys, motion.translation, vector);
            keys(channel->mRotationKeys, channel->mNumRotationKeys, motion.rotation, rotation);
            keys(channel->mScalingKeys, channel->mNumScalingKeys, motion.scale, vector);
            out.channels.push_back(std::move(motion));
        }
        model.animations.push_back(std::move(out));
    }

    switch (format) {
    case scene_format::gltf:
    case scene_format::glb:
        model.unit = "m";
        break;
    case scene_format::fbx:
        // Only FBX sets the axes here; the other formats keep the model's initial to_y_up.
        model.to_y_up = fbx_axes(scene.mMetaData);
        model.unit = fbx_unit(scene.mMetaData);
        break;
    case scene_format::collada:
        // Assimp turns a Z up file itself, above the root node, and brings
        // it to metres: the callers give the file's unit back.
        model.unit = "m";
        break;
    }
    return model;
}

namespace {

void configure(Assimp::Importer& importer) {
    // Pivots folded into their nodes where assimp can; helpers left over
    // are folded into the joints by the skeleton.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // For a file without meshes assimp would otherwise build a dummy mesh from the skeleton, and
    // the joints holding it would be marked as content.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    // Lengths must stay in the file's unit, since fbx_unit labels them by UnitScaleFactor;
    // converting them to metres would make that label wrong.
    importer.SetPropertyBool(AI_CONFIG_FBX_CONVERT_TO_M, false);
    // Collada's names, as other readers show them, not its ids.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
}

// Data in memory has no file name, so this extension is the hint by which assimp picks its reader.
char const* extension_of(scene_format format) {
    switch (format) {
    case scene_format::gltf:
        return "gltf";
    case scene_format::glb:
        return "glb";
    case scene_format::fbx:
        return "fbx";
    case scene_format::collada:
        return "dae";
    }
    return "";
}

} // namespace

scene_model read_assimp_scene(std::string const& path, scene_format format) {
    // Owns the imported scene, so it has to outlive the conversion below.
    Assimp::Importer importer;
    configure(importer);
    // Validation makes the import fail on inconsistent data, which is then reported as a
    // take_error with assimp's own message.
    aiScene const* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (!scene)
        throw take_error(std::string("is not a ") + scene_format_name(format) +
                         " file assimp can read: " + importer.GetErrorString());
    scene_model model = scene_from_assimp(*scene, format);
    if (format == scene_format::collada)
        use_collada_unit(model, file_head(path));
    return model;
}

// Works as the path overload does, except that the Collada unit is searched for in the caller's
// buffer, without a copy and within the same 64 KiB limit as file_head.
scene_model read_assimp_scene(void const* data, std::size_t size, scene_format format) {
    Assimp::Importer importer;
    configure(importer);
    aiScene const* scene =
        importer.ReadFileFromMemory(data, size, aiProcess_ValidateDataStructure, extension_of(format));
    if (!scene)
        throw take_error(std::string("is not a ") + scene_format_name(format) +
                         " file assimp can read: " + importer.GetErrorString());
    scene_model model = scene_from_assimp(*scene, format);
    if (format == scene_format::collada)
        use_collada_unit(
            model, std::string_view(static_cast<char const*>(data), std::min<std::size_t>(size, 1 << 16)));
    return model;
}

} // namespace take_export
