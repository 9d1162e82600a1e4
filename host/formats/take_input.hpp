// Reads a take from a file in either format take_export knows, told apart
// by content: BVH when the first word is HIERARCHY, JSON otherwise.
#ifndef TAKE_EXPORT_TAKE_INPUT_HPP
#define TAKE_EXPORT_TAKE_INPUT_HPP

#include <stdexcept>
#include <string>
#include <vector>

#include "host/rotation/rotation_conversion.hpp"
#include "host/take/take_builder.hpp"

namespace take_export {

// What is wrong with an input file, starting with its name.
class input_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct loaded_take {
    take_type take;
    // What the take differs in from the file's layout, in words; empty
    // when nothing changed.
    std::string changes;
    // How far the angles of the joints whose rotations were converted go.
    std::vector<angle_reach> reaches;
};

// `cores` is how many cores the rotation conversion may use (see
// conversion_threads).
loaded_take read_take_file(std::string const& path, unsigned cores = 1);

} // namespace take_export

#endif
