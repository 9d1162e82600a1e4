// Writes a take in the JSON form that read_json_take reads, joints first
// and samples per channel, streaming the numbers so that no document is
// built.
#ifndef TAKE_EXPORT_TAKE_JSON_WRITER_HPP
#define TAKE_EXPORT_TAKE_JSON_WRITER_HPP

#include <ostream>

#include "host/take/take_builder.hpp"

namespace take_export {

// Numbers are written in their shortest form that reads back exactly.
void write_take_json(take_type const& take, std::ostream& out);

} // namespace take_export

#endif
