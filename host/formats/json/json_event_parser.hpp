// A streaming JSON parser that reads the text in large blocks and reports
// each value, key and container boundary as an event, the way a take is
// read: one pass, no document, no recursion, memory bounded by the longest
// string or number and one byte per open container.
//
// It accepts and refuses exactly what nlohmann's parser does (a UTF-8 byte
// order mark at the start is skipped, a NUL byte ends the text, strings
// must be valid UTF-8 with JSON's escapes), classifies numbers the same
// way (integers that fit 64 bits signed when negative, unsigned otherwise,
// everything else a correctly rounded double), and reports an error at the
// same byte, counted as that parser counts: the bytes read up to and with
// the one at fault, the end of the text counting as one more.
#ifndef TAKE_EXPORT_JSON_EVENT_PARSER_HPP
#define TAKE_EXPORT_JSON_EVENT_PARSER_HPP

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "host/take/take_error.hpp"

namespace take_export {

// What the parser found, in text order. A handler stops the parse by
// throwing.
class json_events {
public:
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void number_integer(std::int64_t value) = 0;
    virtual void number_unsigned(std::uint64_t value) = 0;
    virtual void number_float(double value) = 0;
    // The decoded text; the handler may move it away.
    virtual void string(std::string& value) = 0;
    virtual void key(std::string& name) = 0;
    virtual void start_object() = 0;
    virtual void end_object() = 0;
    virtual void start_array() = 0;
    virtual void end_array() = 0;

protected:
    ~json_events() = default;
};

// "invalid JSON at byte N: parse error at line L, column C: what".
class json_text_error : public take_error {
public:
    json_text_error(std::uint64_t byte, std::string const& message) : take_error(message), byte_(byte) {}
    std::uint64_t byte() const { return byte_; }

private:
    std::uint64_t byte_;
};

// The first 19 significant digits of a number, gathered as it is read.
struct json_event_parser_digits {
    std::uint64_t mantissa = 0;
    int digits = 0; // significant digits in mantissa
    bool exact = true; // no non-zero digit left out of mantissa
    std::int64_t scale = 0; // mantissa * 10^scale is the number without its exponent
    void add(int c, bool fraction) {
        if (digits < 19) {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            digits += mantissa != 0;
            scale -= fraction;
        } else {
            exact &= c == '0';
            scale += !fraction;
        }
    }
};

class json_event_parser {
public:
    static constexpr std::size_t default_block = std::size_t(1) << 20;
    // After the text in the block: its NUL and room to read eight bytes
    // from any byte of the text.
    static constexpr std::size_t padding = 8;

    // Reads `text` from where it stands, `block` bytes at a time.
    json_event_parser(std::istream& text, json_events& events, std::size_t block = default_block);

    // One value and nothing after it but white space; throws
    // json_text_error on text that is not JSON.
    void parse();

    // Bytes read so far: during an event, the end of its token.
    std::uint64_t position() const { return base_ + next_; }

private:
    enum class token : unsigned char {
        uninitialized,
        literal_true,
        literal_false,
        literal_null,
        string,
        number_unsigned,
        number_integer,
        number_float,
        begin_array,
        begin_object,
        end_array,
        end_object,
        name_separator,
        value_separator,
        parse_error,
        end_of_input,
        literal_or_value,
    };
    static char const* token_name(token kind);

    bool more();
    int peek() { return next_ != end_ || more() ? static_cast<unsigned char>(block_[next_]) : -1; }
    int get() {
        int const c = peek();
        if (c < 0)
            past_end_ = true;
        else
            ++next_;
        return c;
    }

    void skip_bom();
    token scan();
    token scan_literal(char const* rest, token kind);
    token scan_string();
    bool scan_utf8(int lead);
    int scan_hex4();
    token scan_number();
    token scan_number_in_block();
    token number_value(bool negative, bool is_float, json_event_parser_digits const& number,
                       std::int64_t exponent);
    token lexer_error(char const* message);

    [[noreturn]] void fail(std::uint64_t byte, std::string const& what);
    [[noreturn]] void syntax_error(token last, token expected, char const* context);
    std::string held_token() const;

    std::istream& text_;
    json_events& events_;
    // The text read and not yet dropped, then NUL bytes (the padding): the
    // first ends every scan of a number or white space, the others make
    // reading eight bytes from any byte of the text safe. Not zeroed beyond,
    // so that a short text touches little of it.
    std::size_t block_size_;
    std::unique_ptr<char[]> block_;
    std::size_t next_ = 0, end_ = 0;
    // Start of a number or literal that must stay in the block while it is
    // read; npos when none.
    std::size_t keep_;
    std::uint64_t base_ = 0; // bytes of text before block_[0]
    bool at_end_ = false, past_end_ = false;
    // Line breaks read so far (outside strings they are white space, inside
    // an error), and the byte after the last, for messages.
    std::uint64_t lines_ = 0, line_start_ = 0;

    std::string string_;
    std::uint64_t unsigned_ = 0;
    std::int64_t integer_ = 0;
    double float_ = 0;
    char const* error_message_ = "";
    std::vector<unsigned char> open_; // 1 for an object, 0 for an array
};

} // namespace take_export

#endif
