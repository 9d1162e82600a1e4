// Reads a take from a file in either format take_export knows, told apart
// by content: BVH when the first word starts like HIERARCHY (in any letter
// case) or the file is named *.bvh, JSON otherwise. The
// take comes as the file holds it: rotations in their own forms.
#ifndef TAKE_EXPORT_TAKE_INPUT_HPP
#define TAKE_EXPORT_TAKE_INPUT_HPP

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    // What the file has that its format does not allow but readers take,
    // one line per kind, without the file name.
    std::vector<std::string> warnings;
    // Read as BVH (else JSON).
    bool bvh = false;
};

// "-" is standard input. `frame_time` is for a BVH file that gives none.
// Throws input_error, naming the file ("standard input" for "-").
read_take read_take_file(std::string const& path, std::optional<double> frame_time = std::nullopt);

} // namespace take_export

#endif
