#include "host/formats/take_input.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/formats/bvh/bvh_input.hpp"
#include "host/formats/bvh/bvh_words.hpp"
#include "host/formats/json/json_take_reader.hpp"
#include "host/formats/scene/scene_format.hpp"
#include "host/formats/scene/scene_reader.hpp"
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

// The format of a scene file by its first bytes; the stream is rewound.
std::optional<scene_format> sniff_scene(std::istream& in) {
    std::string head(scene_head_size, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(0);
    return scene_format_of(head);
}

read_take read_scene(std::string const& path, scene_format format, scene_request const& request) {
    scene_take scene = take_from_scene(read_scene_model(path, format), request);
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
    std::ifstream in(path, std::ios::binary);
    return in && sniff_scene(in).has_value();
}

std::vector<std::string> scene_animation_names(std::string const& path) {
    if (path == "-")
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw input_error(path + ": cannot be opened for reading: " + std::strerror(errno));
    auto const format = sniff_scene(in);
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
    bool const from_standard_input = path == "-";
    std::string const name = from_standard_input ? "standard input" : path;
    // A directory opens like a file and fails only when read.
    struct stat opened {};
    if (!from_standard_input && ::stat(path.c_str(), &opened) == 0 && S_ISDIR(opened.st_mode))
        throw input_error(path + ": is a directory, not a take file");
    std::ifstream file;
    // Standard input through a descriptor of its own, closed with the
    // buffer.
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> standard_input;
    if (from_standard_input) {
        int const descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0)
            throw input_error(name + ": cannot be read: " + std::strerror(errno));
        standard_input =
            std::make_unique<__gnu_cxx::stdio_filebuf<char>>(descriptor, std::ios::in | std::ios::binary);
    } else {
        file.open(path, std::ios::binary);
        if (!file)
            throw input_error(path + ": cannot be opened for reading: " + std::strerror(errno));
    }
    std::istream in(from_standard_input ? static_cast<std::streambuf*>(standard_input.get()) : file.rdbuf());
    read_take result;
    try {
        bvh_start start;
        struct stat status {};
        if (from_standard_input ? ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)
                                : ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            off_t const at = from_standard_input ? ::lseek(STDIN_FILENO, 0, SEEK_CUR) : 0;
            start.size = static_cast<std::uint64_t>(status.st_size - std::max<off_t>(at, 0));
        }
        // Scene files are read by name, and only a regular file can be
        // looked into and rewound.
        if (!from_standard_input && S_ISREG(status.st_mode)) {
            if (auto const format = sniff_scene(in)) {
                file.close();
                return read_scene(path, *format, scene);
            }
        }
        bool const bvh = starts_like_bvh(in, start) || (!from_standard_input && named_bvh(path));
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
        // The stream buffer reports a failed read() this way. With the
        // classic std::string ABI the exception carries no error code, but
        // errno still holds the read's.
        int const read_error = errno;
        std::string const reason = error.code().value() != 0 ? error.code().message()
                                   : read_error != 0         ? std::strerror(read_error)
                                                             : "the read failed";
        throw input_error(name + ": cannot be read: " + reason);
    }
    return result;
}

} // namespace take_export
