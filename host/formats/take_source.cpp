/*
 * Opens a path or standard input, reads the first bytes so that the format can be told from them,
 * and then offers one stream that still begins with those bytes. A regular file opened by name is
 * rewound for this; other input goes through a buffer that replays the head before reading on. The
 * stream only points at buffers owned by the same object, so it must not be used after that object
 * is gone. Read failures met here are rethrown with the input's name in front.
 */
#include "host/formats/take_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/formats/take_input.hpp"
#include "host/take/memory_budget.hpp"

namespace take_export {

namespace {

// What the rest is read in after the head.
std::size_t const block_size = 1 << 16;

} // namespace

// The buffer keeps its own copy of the head but only a reference to the source, which must outlive
// it. The head becomes the first readable area, so the source is not touched until it is used up.
head_then_rest::head_then_rest(std::string head, std::streambuf& source)
    : head_(std::move(head)), source_(source) {
    setg(head_.data(), head_.data(), head_.data() + head_.size());
}

// Makes the next byte available without consuming it. Once the head is used up, each refill
// replaces the contents of the block.
head_then_rest::int_type head_then_rest::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    block_.resize(block_size);
    std::streamsize const got = source_.sgetn(block_.data(), static_cast<std::streamsize>(block_.size()));
    if (got <= 0)
        return traits_type::eof();
    // Only the bytes received are exposed; a short read leaves old data in the rest of the block.
    setg(block_.data(), block_.data(), block_.data() + got);
    return traits_type::to_int_type(*gptr());
}

// Copies what is held first, then reads directly or refills the block, until the count is met or
// the source ends. With 100 bytes held and 70,000 wanted, 100 are copied and 69,900 read directly;
// with 65,536 wanted, the remaining 65,436 are less than a block and come through it. A short
// result therefore means the end, which read_all relies on.
std::streamsize head_then_rest::xsgetn(char* to, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        std::streamsize const held = egptr() - gptr();
        if (held > 0) {
            std::streamsize const n = std::min(held, count - done);
            std::memcpy(to + done, gptr(), static_cast<std::size_t>(n));
            gbump(static_cast<int>(n));
            done += n;
        } else if (count - done >= static_cast<std::streamsize>(block_size)) {
            // A large read goes straight to the source, not through the block.
            std::streamsize const got = source_.sgetn(to + done, count - done);
            if (got <= 0)
                break;
            done += got;
        } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
    }
    return done;
}

std::string read_failure(std::ios_base::failure const& error) {
    // With the classic std::string ABI the exception carries no error
    // code, but errno still holds the read's.
    int const read_error = errno;
    // The exception's own code comes first, then errno, then a fixed text when neither says
    // anything.
    return error.code().value() != 0 ? error.code().message()
           : read_error != 0         ? std::strerror(read_error)
                                     : "the read failed";
}

take_source::take_source(std::string const& path, std::size_t head_size)
    : path_(path), name_(path == "-" ? "standard input" : path), stream_(nullptr) {
    bool const from_standard_input = path == "-";
    struct stat status {};
    // A failed stat is not reported here: the size stays unknown, and opening the file gives the
    // reason.
    bool const known =
        from_standard_input ? ::fstat(STDIN_FILENO, &status) == 0 : ::stat(path.c_str(), &status) == 0;
    // A directory opens like a file and fails only when read.
    if (!from_standard_input && known && S_ISDIR(status.st_mode))
        throw input_error(path + ": is a directory, not a take file");
    std::streambuf* source = nullptr;
    if (from_standard_input) {
        // A descriptor of its own, closed with the buffer.
        int const descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0)
            throw input_error(name_ + ": cannot be read: " + std::strerror(errno));
        descriptor_ =
            std::make_unique<__gnu_cxx::stdio_filebuf<char>>(descriptor, std::ios::in | std::ios::binary);
        source = descriptor_.get();
    } else {
        file_.open(path, std::ios::binary);
        if (!file_)
            throw input_error(path + ": cannot be opened for reading: " + std::strerror(errno));
        source = file_.rdbuf();
    }
    if (known && S_ISREG(status.st_mode)) {
        // Standard input redirected from a file may already be partly read, so only the rest
        // counts: 1000 bytes at offset 200 leave 800. This has to come before the head is read,
        // which moves the offset. Pipes and devices get no size.
        off_t const at = from_standard_input ? ::lseek(STDIN_FILENO, 0, SEEK_CUR) : 0;
        size_ = static_cast<std::uint64_t>(status.st_size - std::max<off_t>(at, 0));
    }
    // Standard input does not count as named even when it is a regular file, since there is no
    // path by which a reader could open it again.
    named_file_ = !from_standard_input && known && S_ISREG(status.st_mode);
    head_.resize(head_size);
    try {
        // The head shrinks to what was there, so a short input has a short head and an empty one
        // none.
        head_.resize(static_cast<std::size_t>(std::max<std::streamsize>(
            0, source->sgetn(head_.data(), static_cast<std::streamsize>(head_size)))));
    } catch (std::ios_base::failure const& error) {
        throw input_error(name_ + ": cannot be read: " + read_failure(error));
    }
    // If the seek fails, the file is handled like a pipe below, and the head is not lost.
    if (named_file_ && source->pubseekpos(0, std::ios::in) == std::streampos(0)) {
        // A regular file is read again from its start, as it is.
        stream_.rdbuf(source);
        return;
    }
    // Anything else cannot be rewound: its head is handed out again first.
    joined_ = std::make_unique<head_then_rest>(head_, *source);
    // Setting the buffer also clears the error state that the stream had from being constructed
    // without one.
    stream_.rdbuf(joined_.get());
}

take_source::~take_source() = default;

std::vector<unsigned char> take_source::read_all() {
    std::uint64_t const most = usable_memory();
    std::vector<unsigned char> bytes;
    // One allocation when the size is known: the last block read finds
    // the end.
    if (size_ && *size_ < most - block_size)
        bytes.reserve(static_cast<std::size_t>(*size_) + block_size);
    // The buffer is read directly because a read through the stream would catch the exception and
    // only set a flag, losing the reason.
    std::streambuf& from = *stream_.rdbuf();
    try {
        for (;;) {
            std::size_t const at = bytes.size();
            // Checked before each growth; the first test keeps the subtraction from wrapping
            // around.
            if (at >= most || most - at < block_size)
                throw input_error(name_ + ": is larger than this machine's memory can hold");
            bytes.resize(at + block_size);
            std::streamsize const got = from.sgetn(reinterpret_cast<char*>(bytes.data() + at),
                                                   static_cast<std::streamsize>(block_size));
            bytes.resize(at + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
            // A block that is not filled is the last one. 100,000 bytes come as 65,536 and 34,464;
            // exactly 65,536 need a second read that returns nothing.
            if (got < static_cast<std::streamsize>(block_size))
                break;
        }
    } catch (std::ios_base::failure const& error) {
        throw input_error(name_ + ": cannot be read: " + read_failure(error));
    }
    return bytes;
}

} // namespace take_export
