#include "host/formats/scene/tinygltf_scene.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "host/formats/scene/glb_chunks.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Images are not needed; skipping them also keeps their decoders out.
bool skip_image(tinygltf::Image*, int, std::string*, std::string*, int, int, unsigned char const*, int,
                void*) {
    return true;
}

// What the file callbacks may read: the files beside the file (none for
// bytes alone, from standard input or a pipe), and a binary chunk read
// apart already, handed over under a name no file has.
struct file_access {
    bool files = false;
    std::vector<unsigned char>* binary_chunk = nullptr;
    std::size_t binary_length = 0; // the bytes of it buffer 0 holds
};

// A name with a NUL in it: no file on disk is called so.
std::string const binary_chunk_name("\0binary chunk", 13);

bool names_binary_chunk(std::string const& path, file_access const& access) {
    return access.binary_chunk && path.size() >= binary_chunk_name.size() &&
           path.compare(path.size() - binary_chunk_name.size(), binary_chunk_name.size(),
                        binary_chunk_name) == 0;
}

// Buffers beside the file are read as named, with no expansion of the
// name (the default expands it like a shell). From bytes alone there is no
// place beside the file: every file it names is said to be there, and
// refused when read.
bool file_exists(std::string const& path, void* user) {
    auto const& access = *static_cast<file_access const*>(user);
    return names_binary_chunk(path, access) || !access.files || std::ifstream(path, std::ios::binary).good();
}
std::string same_path(std::string const& path, void*) { return path; }
bool read_file(std::vector<unsigned char>* out, std::string* error, std::string const& path, void* user) {
    auto& access = *static_cast<file_access*>(user);
    if (names_binary_chunk(path, access)) {
        // Shortened in place (the padding): tinygltf takes it by swapping.
        access.binary_chunk->resize(access.binary_length);
        out->swap(*access.binary_chunk);
        access.binary_chunk = nullptr;
        return true;
    }
    if (!access.files) {
        *error = "the files a glTF file names beside it are not read when it comes from standard input or a "
                 "pipe";
        return false;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::streamoff const size = in.tellg();
    if (size < 0) {
        *error = "cannot tell the size of " + path;
        return false;
    }
    // One read, in a 32-bit build too.
    if (size > static_cast<std::streamoff>(std::numeric_limits<std::streamsize>::max()) ||
        static_cast<std::uint64_t>(size) > out->max_size()) {
        *error = path + " is larger than this build reads";
        return false;
    }
    out->resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}
bool refuse_write(std::string* error, std::string const&, std::vector<unsigned char> const&, void*) {
    *error = "nothing is written";
    return false;
}

void configure(tinygltf::TinyGLTF& loader, file_access& access) {
    loader.SetImageLoader(skip_image, nullptr);
    loader.SetFsCallbacks({file_exists, same_path, read_file, refuse_write, &access});
}

// The JSON of a binary file whose binary chunk is read apart, with buffer
// 0 naming it as a file: tinygltf then takes the chunk as it takes a
// buffer file, without copying it. Only where that reads as the binary
// file would (buffer 0 without a uri, of at most the chunk's length, and
// every other buffer with one); none otherwise.
std::optional<std::string> naming_binary_chunk(std::string const& json, std::size_t chunk_size,
                                               std::size_t& buffer_length) {
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (!document.is_object() || !document.contains("buffers") || !document["buffers"].is_array() ||
        document["buffers"].empty())
        return std::nullopt;
    nlohmann::json& buffers = document["buffers"];
    for (std::size_t i = 1; i < buffers.size(); ++i)
        if (!buffers[i].is_object() || !buffers[i].contains("uri") || !buffers[i]["uri"].is_string())
            return std::nullopt;
    nlohmann::json& first = buffers[0];
    if (!first.is_object() || first.contains("uri") || !first.contains("byteLength") ||
        !first["byteLength"].is_number_unsigned() || first["byteLength"].get<std::uint64_t>() > chunk_size)
        return std::nullopt;
    buffer_length = static_cast<std::size_t>(first["byteLength"].get<std::uint64_t>());
    first["uri"] = binary_chunk_name;
    try {
        return document.dump();
    } catch (nlohmann::json::exception const&) { // text that is not UTF-8
        return std::nullopt;
    }
}

// Where an accessor's elements lie, every byte of them checked to be in
// its buffer.
struct accessor_bytes {
    unsigned char const* base;
    std::size_t stride;
    std::size_t count;
    int component_type;
    std::size_t component; // bytes
    std::size_t buffer;
};

accessor_bytes locate_accessor(tinygltf::Model const& gltf, int index, std::size_t width, char const* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= gltf.accessors.size())
        throw take_error(std::string(what) + " names an accessor that is not there");
    tinygltf::Accessor const& accessor = gltf.accessors[static_cast<std::size_t>(index)];
    int const expected_type = width == 1   ? TINYGLTF_TYPE_SCALAR
                              : width == 3 ? TINYGLTF_TYPE_VEC3
                                           : TINYGLTF_TYPE_VEC4;
    if (accessor.type != expected_type)
        throw take_error(std::string(what) + " has an accessor of the wrong type");
    if (accessor.sparse.isSparse)
        throw take_error(std::string(what) + " has a sparse accessor, which is not read");
    if (accessor.bufferView < 0 || static_cast<std::size_t>(accessor.bufferView) >= gltf.bufferViews.size())
        throw take_error(std::string(what) + " has an accessor without data");
    tinygltf::BufferView const& view = gltf.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= gltf.buffers.size())
        throw take_error(std::string(what) + " has an accessor whose buffer is not there");
    std::vector<unsigned char> const& data = gltf.buffers[static_cast<std::size_t>(view.buffer)].data;
    std::size_t component = 0;
    switch (accessor.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        component = 4;
        break;
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        component = 1;
        break;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        component = 2;
        break;
    default:
        throw take_error(std::string(what) + " has an accessor of a component type animations do not use");
    }
    if (component != 4 && !accessor.normalized)
        throw take_error(std::string(what) + " has integer keys that are not normalized");
    std::size_t const element = component * width;
    std::size_t const stride = view.byteStride ? view.byteStride : element;
    std::size_t const count = accessor.count;
    // Every byte read lies inside the view, and the view inside its buffer.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        accessor.byteOffset > view.byteLength || stride < element)
        throw take_error(std::string(what) + " has an accessor that reaches outside its buffer");
    std::size_t const available = view.byteLength - accessor.byteOffset;
    if (count > 0 && (element > available || count - 1 > (available - element) / stride))
        throw take_error(std::string(what) + " has an accessor that reaches outside its buffer");
    return {data.data() + view.byteOffset + accessor.byteOffset,
            stride,
            count,
            accessor.componentType,
            component,
            static_cast<std::size_t>(view.buffer)};
}

// Component values of one accessor, as doubles: floats, or normalized
// integers (rotations may come so).
std::vector<double> read_accessor(tinygltf::Model const& gltf, int index, std::size_t width,
                                  char const* what) {
    accessor_bytes const bytes = locate_accessor(gltf, index, width, what);
    std::vector<double> values;
    values.reserve(bytes.count * width);
    for (std::size_t i = 0; i < bytes.count; ++i)
        for (std::size_t c = 0; c < width; ++c) {
            unsigned char const* at = bytes.base + i * bytes.stride + c * bytes.component;
            switch (bytes.component_type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, at, 4);
                values.push_back(f);
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_BYTE:
                values.push_back(std::max(static_cast<signed char>(*at) / 127.0, -1.0));
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                values.push_back(*at / 255.0);
                break;
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                std::int16_t s;
                std::memcpy(&s, at, 2);
                values.push_back(std::max(s / 32767.0, -1.0));
                break;
            }
            default: {
                std::uint16_t u;
                std::memcpy(&u, at, 2);
                values.push_back(u / 65535.0);
                break;
            }
            }
        }
    return values;
}

// Key times as read, by accessor: the samplers of one animation mostly
// share one accessor of times, read (and held) once then.
class key_times_cache {
public:
    explicit key_times_cache(tinygltf::Model const& gltf) : gltf_(gltf) {}

    key_times const& read(int index, char const* what) {
        auto found = read_.find(index);
        if (found == read_.end())
            found = read_.emplace(index, key_times(read_accessor(gltf_, index, 1, what))).first;
        return found->second;
    }

private:
    tinygltf::Model const& gltf_;
    std::map<int, key_times> read_;
};

// The buffers whose float keys the model keeps where they lie instead of
// copying them: those the animations' accessors (times and values) fill
// but for a sixteenth, so that holding the buffer costs about what the
// copy would. Each buffer's data is handed to its keeper at the end (the
// bytes stay where they are).
class kept_buffers {
public:
    explicit kept_buffers(tinygltf::Model const& gltf) : keepers_(gltf.buffers.size()) {
        std::vector<std::size_t> key_bytes(gltf.buffers.size(), 0);
        std::set<int> counted;
        auto count = [&](int index) {
            if (index < 0 || static_cast<std::size_t>(index) >= gltf.accessors.size() ||
                !counted.insert(index).second)
                return;
            auto const& accessor = gltf.accessors[static_cast<std::size_t>(index)];
            std::size_t const width = accessor.type == TINYGLTF_TYPE_SCALAR ? 1
                                      : accessor.type == TINYGLTF_TYPE_VEC3 ? 3
                                      : accessor.type == TINYGLTF_TYPE_VEC4 ? 4
                                                                            : 0;
            if (width == 0 || accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT ||
                accessor.bufferView < 0 ||
                static_cast<std::size_t>(accessor.bufferView) >= gltf.bufferViews.size())
                return;
            int const buffer = gltf.bufferViews[static_cast<std::size_t>(accessor.bufferView)].buffer;
            if (buffer < 0 || static_cast<std::size_t>(buffer) >= gltf.buffers.size())
                return;
            std::size_t& bytes = key_bytes[static_cast<std::size_t>(buffer)];
            std::size_t const size = gltf.buffers[static_cast<std::size_t>(buffer)].data.size();
            // Counted up to the buffer's size: a count beyond it is
            // refused when the track is read.
            bytes += std::min(accessor.count, size / (4 * width)) * 4 * width;
            bytes = std::min(bytes, size);
        };
        for (auto const& animation : gltf.animations)
            for (auto const& channel : animation.channels) {
                if (channel.target_path != "rotation" && channel.target_path != "translation" &&
                    channel.target_path != "scale")
                    continue;
                if (channel.sampler < 0 ||
                    static_cast<std::size_t>(channel.sampler) >= animation.samplers.size())
                    continue;
                auto const& sampler = animation.samplers[static_cast<std::size_t>(channel.sampler)];
                count(sampler.input);
                count(sampler.output);
            }
        for (std::size_t b = 0; b < keepers_.size(); ++b) {
            std::size_t const size = gltf.buffers[b].data.size();
            if (key_bytes[b] > 0 && size - key_bytes[b] <= size / 16)
                keepers_[b] = std::make_shared<std::vector<unsigned char>>();
        }
    }

    // What keeps buffer b once handed over; none when its keys are copied.
    std::shared_ptr<std::vector<unsigned char>> const& keeper(std::size_t b) const { return keepers_[b]; }

    void hand_over(tinygltf::Model& gltf) {
        for (std::size_t b = 0; b < keepers_.size(); ++b)
            if (keepers_[b])
                keepers_[b]->swap(gltf.buffers[b].data);
    }

private:
    std::vector<std::shared_ptr<std::vector<unsigned char>>> keepers_;
};

template <typename Value>
key_track<Value> read_track(tinygltf::Model const& gltf, tinygltf::AnimationSampler const& sampler,
                            std::string const& what, key_times_cache& times, kept_buffers const& kept) {
    key_track<Value> track;
    track.times = times.read(sampler.input, what.c_str());
    std::size_t const width = std::tuple_size<Value>::value;
    if (sampler.interpolation == "STEP")
        track.interpolation = key_interpolation::step;
    else if (sampler.interpolation == "CUBICSPLINE")
        track.interpolation = key_interpolation::cubic_spline;
    else if (!sampler.interpolation.empty() && sampler.interpolation != "LINEAR")
        throw take_error(what + " interpolates as " + sampler.interpolation + ", which glTF does not define");
    // glTF keeps x, y, z, w; the model w, x, y, z.
    auto const place = [](std::size_t c) { return width == 4 ? (c + 1) % 4 : c; };
    accessor_bytes const bytes = locate_accessor(gltf, sampler.output, width, what.c_str());
    if (bytes.component_type == TINYGLTF_COMPONENT_TYPE_FLOAT && bytes.stride == 4 * width &&
        kept.keeper(bytes.buffer)) {
        track.values =
            key_values<Value>::borrowed(kept.keeper(bytes.buffer), bytes.base, bytes.count, width == 4);
        return track;
    }
    track.values.reserve(bytes.count);
    if (bytes.component_type == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        // As they are: floats are held as floats.
        for (std::size_t i = 0; i < bytes.count; ++i) {
            std::array<float, width> v;
            for (std::size_t c = 0; c < width; ++c)
                std::memcpy(&v[place(c)], bytes.base + i * bytes.stride + 4 * c, 4);
            track.values.push_back_floats(v);
        }
        return track;
    }
    std::vector<double> const flat = read_accessor(gltf, sampler.output, width, what.c_str());
    for (std::size_t i = 0; i < bytes.count; ++i) {
        Value v{};
        for (std::size_t c = 0; c < width; ++c)
            v[place(c)] = flat[i * width + c];
        track.values.push_back(v);
    }
    return track;
}

void rest_transform(tinygltf::Node const& node, scene_node& out) {
    if (node.matrix.size() == 16) {
        // Column major: the translation is the last column.
        mat3 linear{};
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                linear[r][c] = node.matrix[4 * c + r];
        out.translation = {node.matrix[12], node.matrix[13], node.matrix[14]};
        auto const rotation = rotation_of(linear);
        if (!rotation)
            throw take_error("node " + out.name +
                             " has a matrix that does not turn (zero or mirroring scale)");
        out.rotation = *rotation;
        mat3 const unturned = transposed(rotation_matrix(*rotation)) * linear;
        out.scale = {unturned[0][0], unturned[1][1], unturned[2][2]};
        return;
    }
    if (node.translation.size() == 3)
        out.translation = {node.translation[0], node.translation[1], node.translation[2]};
    if (node.rotation.size() == 4)
        out.rotation = {node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]};
    if (node.scale.size() == 3)
        out.scale = {node.scale[0], node.scale[1], node.scale[2]};
}

// Takes the buffers whose keys the model keeps where they lie.
scene_model model_of(tinygltf::Model& gltf) {
    std::size_t const n = gltf.nodes.size();
    std::vector<std::optional<std::size_t>> parent(n);
    for (std::size_t i = 0; i < n; ++i)
        for (int child : gltf.nodes[i].children) {
            if (child < 0 || static_cast<std::size_t>(child) >= n)
                throw take_error("node " + std::to_string(i) + " has a child that is not a node");
            if (parent[static_cast<std::size_t>(child)] || static_cast<std::size_t>(child) == i)
                throw take_error("node " + std::to_string(child) + " has two parents, or is its own");
            parent[static_cast<std::size_t>(child)] = i;
        }
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < n; ++i)
        if (!parent[i])
            roots.push_back(i);
    if (n > 0 && roots.empty())
        throw take_error("has a node tree with a cycle");

    scene_model model;
    model.unit = "m";
    // Several roots hang from one of our own, so that the skeleton has
    // a root whatever the file's scene holds.
    std::optional<std::size_t> top;
    if (roots.size() > 1) {
        scene_node scene;
        scene.name = "Scene";
        model.nodes.push_back(scene);
        top = 0;
    }
    std::vector<std::optional<std::size_t>> index_of(n);
    std::vector<std::size_t> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        std::size_t const i = stack.back();
        stack.pop_back();
        tinygltf::Node const& node = gltf.nodes[i];
        scene_node out;
        out.name = node.name.empty() ? "nodes[" + std::to_string(i) + "]" : node.name;
        out.parent = parent[i] ? index_of[*parent[i]] : top;
        rest_transform(node, out);
        out.content = node.mesh >= 0 || node.camera >= 0 || node.extensions.count("KHR_lights_punctual") > 0;
        index_of[i] = model.nodes.size();
        model.nodes.push_back(std::move(out));
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.push_back(static_cast<std::size_t>(*child));
    }
    // A cycle that no root reaches is left over.
    for (std::size_t i = 0; i < n; ++i)
        if (!index_of[i])
            throw take_error("has a node tree with a cycle (node " + std::to_string(i) + ")");

    for (auto const& skin : gltf.skins)
        for (int joint : skin.joints) {
            if (joint < 0 || static_cast<std::size_t>(joint) >= n)
                throw take_error("has a skin whose joint is not a node");
            model.skin_joints.push_back(*index_of[static_cast<std::size_t>(joint)]);
        }

    kept_buffers kept(gltf);
    for (std::size_t a = 0; a < gltf.animations.size(); ++a) {
        tinygltf::Animation const& animation = gltf.animations[a];
        scene_animation out;
        out.name = animation.name;
        key_times_cache times(gltf);
        std::vector<std::optional<std::size_t>> motion_of(n);
        for (auto const& channel : animation.channels) {
            if (channel.target_path == "weights")
                continue; // morph targets: nothing a skeleton holds
            if (channel.target_node < 0 || static_cast<std::size_t>(channel.target_node) >= n)
                continue; // glTF allows a channel without target node
            if (channel.sampler < 0 || static_cast<std::size_t>(channel.sampler) >= animation.samplers.size())
                throw take_error("animation " + std::to_string(a) + " has a channel without sampler");
            std::size_t const node = static_cast<std::size_t>(channel.target_node);
            if (!motion_of[node]) {
                motion_of[node] = out.channels.size();
                out.channels.push_back({*index_of[node], {}, {}, {}});
            }
            node_motion& motion = out.channels[*motion_of[node]];
            auto const& sampler = animation.samplers[static_cast<std::size_t>(channel.sampler)];
            std::string const what = "animation " + std::to_string(a) + " (" + channel.target_path +
                                     " of node " + std::to_string(node) + ")";
            if (channel.target_path == "translation")
                motion.translation = read_track<vec3>(gltf, sampler, what, times, kept);
            else if (channel.target_path == "rotation")
                motion.rotation = read_track<quat>(gltf, sampler, what, times, kept);
            else if (channel.target_path == "scale")
                motion.scale = read_track<vec3>(gltf, sampler, what, times, kept);
        }
        model.animations.push_back(std::move(out));
    }
    kept.hand_over(gltf);
    return model;
}

// tinygltf ends each of its reasons with a line break: one line of them.
std::string failure(std::string const& error) {
    std::string reasons;
    std::size_t from = 0;
    while (from < error.size()) {
        std::size_t end = error.find('\n', from);
        if (end == std::string::npos)
            end = error.size();
        if (end > from)
            reasons += (reasons.empty() ? "" : "; ") + error.substr(from, end - from);
        from = end + 1;
    }
    return "is not a glTF file tinygltf can read: " +
           (reasons.empty() ? std::string("it gave no reason") : reasons);
}

// A binary file given by name read with its chunks apart (glb_chunks):
// whether that took it. tinygltf's reasons for what it does not take are
// left to its own reading of the file.
bool read_chunks_apart(tinygltf::TinyGLTF& loader, file_access& access, std::string const& path,
                       tinygltf::Model& gltf) {
    auto chunks = read_glb_chunks(path);
    if (!chunks)
        return false;
    std::size_t length = 0;
    auto const json = naming_binary_chunk(chunks->json, chunks->binary.size(), length);
    if (!json || json->size() > std::numeric_limits<unsigned>::max())
        return false;
    access.binary_chunk = &chunks->binary;
    access.binary_length = length;
    std::string error, warning;
    std::string const directory = std::filesystem::path(path).parent_path().string();
    bool const taken = loader.LoadASCIIFromString(&gltf, &error, &warning, json->data(),
                                                  static_cast<unsigned>(json->size()), directory);
    access.binary_chunk = nullptr;
    if (taken)
        gltf.buffers.front().uri.clear();
    return taken;
}

} // namespace

scene_model read_gltf_scene(std::string const& path, scene_format format) {
    tinygltf::TinyGLTF loader;
    file_access access;
    access.files = true;
    configure(loader, access);
    tinygltf::Model gltf;
    if (format == scene_format::glb && read_chunks_apart(loader, access, path, gltf))
        return model_of(gltf);
    gltf = tinygltf::Model();
    std::string error, warning;
    bool const read = format == scene_format::glb ? loader.LoadBinaryFromFile(&gltf, &error, &warning, path)
                                                  : loader.LoadASCIIFromFile(&gltf, &error, &warning, path);
    if (!read)
        throw take_error(failure(error));
    return model_of(gltf);
}

scene_model read_gltf_scene(unsigned char const* data, std::size_t size, scene_format format) {
    if (size > std::numeric_limits<unsigned>::max())
        throw take_error("is too large for tinygltf");
    tinygltf::TinyGLTF loader;
    file_access access;
    configure(loader, access);
    tinygltf::Model gltf;
    std::string error, warning;
    unsigned const length = static_cast<unsigned>(size);
    bool const read = format == scene_format::glb
                          ? loader.LoadBinaryFromMemory(&gltf, &error, &warning, data, length)
                          : loader.LoadASCIIFromString(&gltf, &error, &warning,
                                                       reinterpret_cast<char const*>(data), length, "");
    if (!read)
        throw take_error(failure(error));
    return model_of(gltf);
}

} // namespace take_export
