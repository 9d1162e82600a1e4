#include "host/formats/take_input.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "host/formats/bvh/bvh_input.hpp"
#include "host/formats/bvh/bvh_words.hpp"
#include "host/formats/json/json_take_reader.hpp"
#include "host/formats/scene/scene_format.hpp"
#include "host/formats/scene/scene_reader.hpp"
#include "host/formats/take_source.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Reads past a UTF-8 byte order mark and white space, counting lines and
// columns, and tells whether the first word starts like HIERARCHY in any
// letter case (no JSON text starts with "H" or "h").
bool starts_like_bvh(std::istream& in, bvh_start& start) {
    std::streambuf& text = *in.rdbuf();
    if (text.sgetc() == 0xef) {
        if (text.snextc() != 0xbb || text.snextc() != 0xbf)
            return false;
        text.sbumpc();
        start.column = 4;
    }
    for (int c = text.sgetc(); c != std::char_traits<char>::eof(); c = text.snextc()) {
        if (c == '\n') {
            ++start.line;
            start.column = 1;
        } else if (bvh_words::is_blank(static_cast<char>(c))) {
            ++start.column;
        } else {
            return c == 'H' || c == 'h';
        }
    }
    return false;
}

// A name that says BVH: a broken file is then reported as BVH, whatever
// it starts with.
bool named_bvh(std::string const& path) {
    std::string const extension = std::filesystem::path(path).extension().string();
    return extension.size() == 4 && std::tolower(static_cast<unsigned char>(extension[1])) == 'b' &&
           std::tolower(static_cast<unsigned char>(extension[2])) == 'v' &&
           std::tolower(static_cast<unsigned char>(extension[3])) == 'h';
}

read_take read_scene(scene_model const& model, scene_format format, scene_request const& request) {
    scene_take scene = take_from_scene(model, request);
    read_take result;
    result.take = std::move(scene.take.take);
    result.forms = std::move(scene.take.rotation_forms);
    result.source = std::string(scene_format_name(format)) + ", " + scene.description;
    result.warnings = std::move(scene.warnings);
    return result;
}

} // namespace

bool is_scene_file(std::string const& path) {
    // Only a regular file is looked into ahead of its reader: from a pipe
    // the bytes would be gone.
    struct stat status {};
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    try {
        take_source const source(path, take_head_size);
        return scene_format_of(source.head()).has_value();
    } catch (input_error const&) {
        return false;
    }
}

std::vector<std::string> scene_animation_names(std::string const& path) {
    if (path == "-")
        return {};
    take_source const source(path, take_head_size);
    // What is not a file by name is read once, by its reader.
    auto const format = source.named_file() ? scene_format_of(source.head()) : std::nullopt;
    if (!format)
        return {};
    try {
        return animation_names(read_scene_model(path, *format));
    } catch (take_error const& error) {
        throw input_error(path + ": " + error.what());
    }
}

read_take read_take_file(std::string const& path, scene_request const& scene,
                         std::optional<double> frame_time) {
    take_source source(path, take_head_size);
    return read_take_from(source, scene, frame_time);
}

read_take read_take_from(take_source& source, scene_request const& scene, std::optional<double> frame_time) {
    std::string const& name = source.name();
    bool const from_standard_input = source.path() == "-";
    std::istream& in = source.stream();
    read_take result;
    try {
        bvh_start start;
        start.size = source.size();
        if (auto const format = scene_format_of(source.head())) {
            // A file by name is read by name, with the files beside it;
            // anything else from its bytes.
            if (source.named_file())
                return read_scene(read_scene_model(source.path(), *format), *format, scene);
            std::vector<unsigned char> const bytes = source.read_all();
            return read_scene(read_scene_model(bytes.data(), bytes.size(), *format), *format, scene);
        }
        bool const bvh = starts_like_bvh(in, start) || (!from_standard_input && named_bvh(source.path()));
        // Silently ignored they would mislead.
        if (scene.animation || scene.scale != 1)
            throw input_error(
                name + ": --animation and --scale apply to scene files (glTF, FBX, Collada); this is a " +
                (bvh ? "BVH file" : "JSON take"));
        if (!bvh) {
            built_take json = read_json_take(in, start.size.value_or(0));
            result.take = std::move(json.take);
            result.forms = std::move(json.rotation_forms);
            return result;
        }
        bvh_take read = read_bvh(in, start, frame_time);
        result.take = std::move(read.take);
        result.forms = std::move(read.forms);
        result.changes = read.changes.describe();
        result.listed_channels = std::move(read.listed_channels);
        result.warnings = std::move(read.warnings);
        result.bvh = true;
    } catch (take_error const& error) {
        throw input_error(name + ": " + error.what());
    } catch (std::ios_base::failure const& error) {
        throw input_error(name + ": cannot be read: " + read_failure(error));
    }
    return result;
}

} // namespace take_export
