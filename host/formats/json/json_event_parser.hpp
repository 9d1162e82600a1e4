// A streaming JSON parser that reads the text in large blocks and hands out
// each value, key and container boundary as an event when asked for the
// next, the way a take is read: one pass, no document, no recursion, memory
// bounded by the longest string or number and one byte per open container.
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

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "host/take/take_error.hpp"

namespace take_export {

// What the parser found next, in text order. After start_object come keys,
// each followed by its value, and then end_object; after start_array come
// values and then end_array; end_of_text follows the one value of the text.
enum class json_event : unsigned char {
    null,
    boolean,
    number_integer,
    number_unsigned,
    number_float,
    string,
    key,
    start_object,
    end_object,
    start_array,
    end_array,
    end_of_text,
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
    explicit json_event_parser(std::istream& text, std::size_t block = default_block);

    // The next event of one value with nothing after it but white space;
    // throws json_text_error where the text stops being JSON. Not called
    // again after end_of_text.
    json_event next() {
        // Most of a take: in an array, a comma and a number right after it.
        if (step_ == step::after_element && block_[next_] == ',') {
            char const c = block_[next_ + 1];
            if (static_cast<unsigned>(c - '0') < 10 || c == '-') {
                keep_ = next_ + 1;
                next_ += 2;
                // A finite double or an integer needs nothing more; value()
                // takes the rest.
                switch (token const number = scan_number_in_block()) {
                case token::number_float:
                    if (std::isfinite(float_))
                        return json_event::number_float;
                    return value(number);
                case token::number_unsigned:
                    return json_event::number_unsigned;
                case token::number_integer:
                    return json_event::number_integer;
                default:
                    return value(number);
                }
            }
        }
        return next_event();
    }

    // The last event's value: boolean, the numbers, and string and key
    // (the decoded text, which the caller may move away).
    bool boolean() const { return boolean_; }
    std::int64_t integer() const { return integer_; }
    std::uint64_t unsigned_integer() const { return unsigned_; }
    double floating() const { return float_; }
    std::string& text() { return string_; }

    // Bytes read so far: after an event, the end of its token.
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

    // What next() reads when it is called again.
    enum class step : unsigned char {
        first_value, // the text's value, after a byte order mark if any
        first_key, // a key or the end, just after '{'
        key_value, // ':' and the value, after a key
        first_element, // a value or the end, just after '['
        after_element, // ',' and a value, or the end, after a value in an array
        after_member, // ',' and a key, or the end, after a value in an object
        after_text, // the end of the text, after its value
    };
    json_event next_event();
    json_event value(token last);
    void open(bool object);
    json_event close(json_event end);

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
    step step_ = step::first_value;
    step after_value_ = step::after_text; // what follows a value where it stands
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
    bool boolean_ = false;
    char const* error_message_ = "";
    std::vector<unsigned char> open_; // 1 for an object, 0 for an array
};

} // namespace take_export

#endif
