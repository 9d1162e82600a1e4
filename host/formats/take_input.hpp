// Reads a take from a file in any format take_export knows, told apart by
// content: a scene (glTF, FBX or Collada, see scene_format); BVH when the
// first word starts like HIERARCHY (in any letter case) or the file is
// named *.bvh; JSON otherwise. The take comes as the file holds it:
// rotations in their own forms.
#ifndef TAKE_EXPORT_TAKE_INPUT_HPP
#define TAKE_EXPORT_TAKE_INPUT_HPP

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/formats/scene/scene_format.hpp"
#include "host/formats/scene/scene_take.hpp"
#include "host/formats/take_source.hpp"
#include "host/take/rotation_form.hpp"
#include "host/take/take_builder.hpp"

namespace take_export {

// What is wrong with an input file, starting with its name.
class input_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct read_take {
    take_type take;
    // forms[i] is the form of take.nodes[i]'s rotation group.
    std::vector<rotation_form> forms;
    // What the take differs in from the file's layout, in words; empty
    // when nothing changed.
    std::string changes;
    // listed_channels[i] names take.nodes[i]'s channels as the file lists
    // them, for a format that lists them (BVH); empty otherwise.
    std::vector<std::vector<std::string>> listed_channels;
    // Of a scene file: which animation, how sampled, the unit; empty for
    // the other formats.
    std::string source;
    // For the user, one line each, without the file name: what the file
    // has that its format does not allow but readers take, what a scene
    // reader chose or changed.
    std::vector<std::string> warnings;
    // Read as BVH.
    bool bvh = false;
};

// The bytes an opened take file's format is told from.
inline constexpr std::size_t take_head_size = scene_head_size;

// "-" is standard input; it, pipes and devices are told apart by content
// too. `scene` says what to take from a scene file; `frame_time` is for a
// BVH file that gives none. Throws input_error, naming the file ("standard
// input" for "-").
read_take read_take_file(std::string const& path, scene_request const& scene = {},
                         std::optional<double> frame_time = std::nullopt);

// The same from a file opened already, whose head was looked at (by a
// caller that tells sensor files apart first): read from its start.
read_take read_take_from(take_source& source, scene_request const& scene = {},
                         std::optional<double> frame_time = std::nullopt);

// Whether the file starts as a scene file (glTF, FBX, Collada) does; false
// for a file that cannot be read (read_take_file says why) and for "-".
bool is_scene_file(std::string const& path);

// The names of the animations in a scene file, for one output each; none
// for a file of another format. Throws input_error.
std::vector<std::string> scene_animation_names(std::string const& path);

} // namespace take_export

#endif
