/*
 * Scans a stream for words through one buffer that refill slides along the text. A caller
 * alternates start_line, which crosses line feeds and counts them, with next_word until that
 * returns false at the line's end. Positions are kept as offsets in the stream, so lines and
 * columns stay right when the buffer's bytes move.
 */
#include "host/formats/bvh/bvh_words.hpp"

#include <cstring>

#include "host/take/take_error.hpp"

namespace take_export {

namespace {

constexpr std::size_t block_size = 256 * 1024;

} // namespace

std::string at_line(std::uint64_t line) { return "line " + std::to_string(line) + ": "; }

std::string at_word(bvh_word const& word) {
    return "line " + std::to_string(word.line) + ", column " + std::to_string(word.column) + ": ";
}

// The buffer has room for a whole block behind the longest word kept, so refill never asks for
// zero bytes. With column 5, buffer_start_ is 4 and the first byte gets column 4 + 0 - 0 + 1 = 5.
bvh_words::bvh_words(std::istream& in, std::uint64_t line, std::uint64_t column)
    : in_(in), buffer_(block_size + longest_bvh_word), line_(line), buffer_start_(column - 1) {}

bool bvh_words::refill(std::size_t keep) {
    std::size_t const kept = end_ - keep;
    std::memmove(buffer_.data(), buffer_.data() + keep, kept);
    buffer_start_ += keep;
    position_ -= keep;
    end_ = kept;
    // Tested only after the move, because next_word_across_blocks counts from 0 whatever the
    // result.
    if (at_end_)
        return false;
    in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
    std::size_t const got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad())
        throw take_error(at_line(line_) + "reading failed");
    end_ += got;
    if (got == 0)
        at_end_ = true;
    return got != 0;
}

// Words left unread on the current line are not skipped: the scanner stops at them and returns
// true.
bool bvh_words::start_line() {
    for (;;) {
        if (position_ == end_ && !refill(position_))
            return false;
        char const c = buffer_[position_];
        if (c == '\n') {
            ++position_;
            ++line_;
            line_start_ = buffer_start_ + position_;
        } else if (is_blank(c)) {
            ++position_;
        } else {
            return true;
        }
    }
}

bool bvh_words::next_word_across_blocks(bvh_word& word) {
    for (;;) {
        if (position_ == end_ && !refill(position_))
            return false;
        char const c = buffer_[position_];
        // The line feed stays unread, so that start_line counts it.
        if (c == '\n')
            return false;
        if (!is_blank(c))
            break;
        ++position_;
    }
    std::size_t start = position_;
    word.line = line_;
    word.column = buffer_start_ + start - line_start_ + 1;
    for (;;) {
        if (position_ == end_) {
            // The word so far moves to the front, whether or not more comes.
            bool const more = refill(start);
            start = 0;
            if (!more)
                break;
            continue;
        }
        if (ends_word(buffer_[position_]))
            break;
        // A word of exactly 4096 bytes passes; one more byte throws.
        if (position_ - start == longest_bvh_word)
            throw take_error(at_word(word) + "a word longer than " + std::to_string(longest_bvh_word) +
                             " bytes");
        ++position_;
    }
    word.text = std::string_view(buffer_.data() + start, position_ - start);
    return true;
}

} // namespace take_export
