// Splits BVH text into words, line by line, reading the stream in blocks so
// that a text of any length is scanned in a fixed amount of memory. Each
// word keeps its line and column for messages.
#ifndef TAKE_EXPORT_BVH_WORDS_HPP
#define TAKE_EXPORT_BVH_WORDS_HPP

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace take_export {

// Longest word accepted. Names and numbers are far shorter; the bound keeps
// a word inside the buffer whatever the input.
inline constexpr std::size_t longest_bvh_word = 4096;

struct bvh_word {
    // Valid until the next call on the scanner.
    std::string_view text;
    std::uint64_t line;
    std::uint64_t column; // in bytes, from 1
};

// "line 12, column 5: " or "line 12: ", the start of a message.
std::string at_line(std::uint64_t line);
std::string at_word(bvh_word const& word);

class bvh_words {
public:
    // `line` and `column` are where the stream stands in the text, when the
    // caller has read past some white space already.
    explicit bvh_words(std::istream& in, std::uint64_t line = 1, std::uint64_t column = 1);

    // Skips white space and blank lines to the first word of the next line
    // that has one; false at the end of the text.
    bool start_line();
    // The next word on the current line; false at the end of the line.
    bool next_word(bvh_word& word) {
        // Inline for the common case, a word that ends inside the buffer.
        char const* const data = buffer_.data();
        std::size_t start = position_;
        while (start != end_ && is_blank(data[start]))
            ++start;
        if (start != end_) {
            if (data[start] == '\n') {
                position_ = start;
                return false;
            }
            std::size_t stop = start;
            while (stop != end_ && !ends_word(data[stop]))
                ++stop;
            if (stop != end_ && stop - start <= longest_bvh_word) {
                word.text = std::string_view(data + start, stop - start);
                word.line = line_;
                word.column = buffer_start_ + start - line_start_ + 1;
                position_ = stop;
                return true;
            }
        }
        return next_word_across_blocks(word);
    }

    // The line the scanner is on.
    std::uint64_t line() const { return line_; }

    static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    // A blank or a line feed: where a word ends.
    static bool ends_word(char c) {
        return static_cast<unsigned char>(c) <= ' ' && (c == '\n' || is_blank(c));
    }

private:
    // next_word where the buffer runs out before the word ends.
    bool next_word_across_blocks(bvh_word& word);
    // Moves the bytes from `keep` on to the front (position_ with them) and
    // appends what the stream has next; false when it has nothing more.
    bool refill(std::size_t keep);

    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    std::uint64_t line_ = 1;
    std::uint64_t buffer_start_ = 0; // offset in the stream of buffer_[0]
    std::uint64_t line_start_ = 0; // offset in the stream of the line's first byte
};

} // namespace take_export

#endif
