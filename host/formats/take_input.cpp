#include "host/formats/take_input.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "host/formats/bvh/bvh_input.hpp"
#include "host/formats/bvh/bvh_words.hpp"
#include "host/formats/json/json_take_reader.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Reads past a UTF-8 byte order mark and white space, counting lines and
// columns, and tells whether the first word starts like HIERARCHY (no
// JSON text starts with "H").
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
            return c == 'H';
        }
    }
    return false;
}

} // namespace

read_take read_take_file(std::string const& path) {
    // A directory opens like a file and fails only when read.
    struct stat opened {};
    if (::stat(path.c_str(), &opened) == 0 && S_ISDIR(opened.st_mode))
        throw input_error(path + ": is a directory, not a take file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw input_error(path + ": cannot be opened for reading: " + std::strerror(errno));
    read_take result;
    try {
        bvh_start start;
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            start.size = static_cast<std::uint64_t>(status.st_size);
        if (!starts_like_bvh(in, start)) {
            built_take json = read_json_take(in, start.size.value_or(0));
            result.take = std::move(json.take);
            result.forms = std::move(json.rotation_forms);
            return result;
        }
        bvh_take read = read_bvh(in, start);
        result.take = std::move(read.take);
        result.forms = std::move(read.forms);
        result.changes = read.changes.describe();
        result.listed_channels = std::move(read.listed_channels);
    } catch (take_error const& error) {
        throw input_error(path + ": " + error.what());
    } catch (std::ios_base::failure const& error) {
        // The stream buffer reports a failed read() this way. With the
        // classic std::string ABI the exception carries no error code, but
        // errno still holds the read's.
        int const read_error = errno;
        std::string const reason = error.code().value() != 0 ? error.code().message()
                                   : read_error != 0         ? std::strerror(read_error)
                                                             : "the read failed";
        throw input_error(path + ": cannot be read: " + reason);
    }
    return result;
}

} // namespace take_export
