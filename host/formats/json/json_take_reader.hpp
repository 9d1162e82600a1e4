// Reads a take from its JSON form (described in docs/take_export.md, "The
// JSON take format").
#ifndef TAKE_EXPORT_JSON_TAKE_READER_HPP
#define TAKE_EXPORT_JSON_TAKE_READER_HPP

#include <cstdint>
#include <istream>

#include "host/take/take_builder.hpp"

namespace take_export {

// Parses the text event by event: the joints, frame time and options go
// through a small document each, while the samples go straight into the
// take's series, so that a long take is held once (twice only for a moment
// when "frames" comes before "joints"). `text_size`, the text's size in
// bytes when known (0 otherwise), lets the series be sized once from the
// first frames. Throws take_error with what is wrong and where; the caller
// names the file.
built_take read_json_take(std::istream& json_text, std::uint64_t text_size = 0);

} // namespace take_export

#endif
