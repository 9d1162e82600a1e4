// The parts of a JSON take that are read as small documents: the joints,
// the frame time and the options. Each checks its own schema and throws
// take_error naming the key or joint at fault.
#ifndef TAKE_EXPORT_JSON_TAKE_PARTS_HPP
#define TAKE_EXPORT_JSON_TAKE_PARTS_HPP

#include <map>
#include <string>
#include <vector>

#include "host/formats/json/json_document.hpp"
#include "host/take/take_builder.hpp"

namespace take_export {

// "joints": an array of {name, parent, offset, channels}.
std::vector<joint_declaration> read_joints(json const& joints);

// "frame_time" or "fps" (named by `key`): a number above 0.
double read_positive_number(json const& value, std::string const& key);

// "options": an object of named numbers.
std::map<std::string, double> read_options(json const& options);

} // namespace take_export

#endif
