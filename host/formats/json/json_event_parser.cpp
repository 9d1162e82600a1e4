/*
 * Turns JSON text into one event per call and checks the grammar on the way. next_event chooses by
 * step_ what may come, scan reads a token, and value makes it an event and sets the next step,
 * while open_ records which enclosing containers are objects. The text passes through one block
 * that more() refills: base_ is the block's offset in the text, next_ the read position, and keep_
 * the start of bytes a refill must hold on to. Decoded strings and numbers stay in members until a
 * later token overwrites them. Errors end in fail, which throws.
 */
#include "host/formats/json/json_event_parser.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "host/support/c_locale_strtod.hpp"
#include "host/support/decimal_overflow.hpp"
#include "host/support/quoted_text.hpp"
#include "host/support/utf8_text.hpp"

namespace take_export {

#if FLT_EVAL_METHOD != 0 && defined(__i386__) && defined(__GNUC__)
// Not in the anonymous namespace: a local function with SSE2 enabled would
// take its arguments in SSE registers, which its x87 callers cannot pass.
__attribute__((target("sse2,fpmath=sse"))) double json_sse2_rounded_once(double a, double b, bool divide) {
    return divide ? a / b : a * b;
}
#endif

namespace {

// As the value of keep_, says that no token is held and a refill may drop everything already read.
constexpr std::size_t npos = std::size_t(-1);

// One comparison does for both bounds: anything below '0', including the -1 for the end of the
// text, wraps to a huge unsigned number.
bool is_digit(int c) { return static_cast<unsigned>(c - '0') < 10; }

int hex_value(int c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes code points up to U+10FFFF; scan_string has joined or refused surrogates before. U+20AC
// takes the third branch: 0xe0 | 2, 0x80 | 2 and 0x80 | 0x2c give the bytes e2 82 ac.
void append_utf8(std::string& text, unsigned code) {
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xc0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xe0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
        text.push_back(static_cast<char>(0xf0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
}

// Past the digits from `p` on, eight bytes at a time where the machine
// allows: a byte is a digit when it is at most 9 after '0' is taken off,
// found without carries from byte to byte. The block's NUL and padding
// make reading eight bytes safe.
char const* skip_digits(char const* p) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (;; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // A digit becomes 0 to 9 here. Adding 0x76 then leaves the top bit clear up to 9 (0x7f)
        // and sets it from 10 on (0x80); the OR with offset catches bytes that had the top bit set
        // already.
        std::uint64_t const offset = word ^ 0x3030303030303030;
        std::uint64_t const not_digits =
            (((offset & 0x7f7f7f7f7f7f7f7f) + 0x7676767676767676) | offset) & 0x8080808080808080;
        // The first character is the lowest byte, so the lowest marked bit belongs to the first
        // byte that is no digit. In "12,45678" that is bit 23, and 23 >> 3 = 2 digits are skipped.
        if (not_digits)
            return p + (__builtin_ctzll(not_digits) >> 3);
    }
#else
    while (is_digit(*p))
        ++p;
    return p;
#endif
}

// `value` followed by the digits [first, last), eight at a time where it
// can: the eight bytes as one little-endian word, pairs, fours, then all
// eight combined with three multiplications.
std::uint64_t digits_value(std::uint64_t value, char const* first, char const* last) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; last - first >= 8; first += 8) {
        std::uint64_t word;
        std::memcpy(&word, first, 8);
        word -= 0x3030303030303030;
        // Each even byte now holds a pair of digits, at most 99, so nothing carries into its
        // neighbour: "12345678" leaves 12, 34, 56 and 78 in bytes 0, 2, 4 and 6.
        word = word * 10 + (word >> 8);
        // The sum builds up in the upper 32 bits: 12 * 1000000 + 56 * 100 from the first product
        // and 34 * 10000 + 78 * 1 from the second make 12345678. The lower halves stay too small
        // to carry into it.
        word = ((word & 0x000000ff000000ff) * 0x000f424000000064 +
                ((word >> 16) & 0x000000ff000000ff) * 0x0000271000000001) >>
               32;
        // Wraps beyond 64 bits without notice, so the caller has to limit the digits;
        // scan_number_in_block passes at most 19 in all.
        value = value * 100000000 + word;
    }
#endif
    for (; first != last; ++first)
        value = value * 10 + static_cast<unsigned>(*first - '0');
    return value;
}

// One multiplication or division of two doubles, rounded once to the
// nearest. x87 arithmetic rounds to extended precision first and then to
// double, which misses the nearest double about once in two thousand;
// SSE2, where the processor has it, rounds once.
#if FLT_EVAL_METHOD == 0
bool rounds_once() { return true; }
double rounded_once(double a, double b, bool divide) { return divide ? a / b : a * b; }
#elif defined(__i386__) && defined(__GNUC__)
bool rounds_once() {
    // The processor is asked once, on the first call; later calls reuse the answer.
    static bool const sse2 = (__builtin_cpu_init(), __builtin_cpu_supports("sse2") != 0);
    return sse2;
}
double rounded_once(double a, double b, bool divide) { return json_sse2_rounded_once(a, b, divide); }
#else
bool rounds_once() { return false; }
double rounded_once(double a, double b, bool divide) { return divide ? a / b : a * b; }
#endif

// The number when its digits and the power of ten are both exact doubles
// and one operation rounds correctly; false otherwise.
inline bool exact_value(bool negative, json_event_parser_digits const& number, std::int64_t exponent,
                        double& value) {
    // 1e22 is the last power of ten a double holds exactly, which is why the range below ends at
    // 22.
    static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // 12.5e3 arrives as mantissa 125, scale -1 and exponent 3, so power is 2 and the result 125 *
    // 100 = 12500.
    std::int64_t const power = number.scale + exponent;
    // Integers up to 2^53 convert to double without rounding. The test of power also keeps the
    // table index in range.
    if (number.mantissa > (std::uint64_t(1) << 53) || power < -22 || power > 22 || !rounds_once())
        return false;
    // A negative power divides by the positive one, as 0.01 is no exact double while 100 is: 0.25
    // is 25 / 100, with a single rounding.
    double const result = rounded_once(static_cast<double>(number.mantissa),
                                       powers_of_ten[power < 0 ? -power : power], power < 0);
    // The sign goes on last, so that -0.0 keeps it although its mantissa is 0.
    value = negative ? -result : result;
    return true;
}

// The longest part of a number or literal quoted in a message.
constexpr std::size_t longest_quoted_token = 40;

} // namespace

// The padding comes on top of the requested size, and a request of 0 still gets one byte for text,
// so each refill has something to fill.
json_event_parser::json_event_parser(std::istream& text, std::size_t block)
    : text_(text), block_size_(std::max<std::size_t>(block, 1) + padding), block_(new char[block_size_]),
      keep_(npos) {
    std::memset(block_.get(), 0, padding);
}

char const* json_event_parser::token_name(token kind) {
    switch (kind) {
    case token::uninitialized:
        return "<uninitialized>";
    case token::literal_true:
        return "true literal";
    case token::literal_false:
        return "false literal";
    case token::literal_null:
        return "null literal";
    case token::string:
        return "string literal";
    case token::number_unsigned:
    case token::number_integer:
    case token::number_float:
        return "number literal";
    case token::begin_array:
        return "'['";
    case token::begin_object:
        return "'{'";
    case token::end_array:
        return "']'";
    case token::end_object:
        return "'}'";
    case token::name_separator:
        return "':'";
    case token::value_separator:
        return "','";
    case token::parse_error:
        return "<parse error>";
    case token::end_of_input:
        return "end of input";
    // scan never returns this one; value() passes it as the expected token.
    case token::literal_or_value:
        return "'[', '{', or a literal";
    }
    return "<unknown>";
}

// Moves what is still needed to the front of the block and reads after it.
// The block grows only for a number or literal longer than itself.
bool json_event_parser::more() {
    if (at_end_)
        return false;
    // With a token held, the bytes from its first one on survive the refill; otherwise only the
    // unread ones do. Offsets from the block's start are therefore stale after this call, except
    // through next_ and keep_.
    std::size_t const drop = keep_ == npos ? next_ : keep_;
    std::memmove(block_.get(), block_.get() + drop, end_ - drop);
    // base_ grows by what next_ loses, so base_ + next_ still names the same byte of the text.
    base_ += drop;
    end_ -= drop;
    next_ -= drop;
    if (keep_ != npos)
        keep_ = 0;
    // The held token fills the whole block. Without growth, sgetn would be asked for zero bytes
    // and its 0 taken for the end of the text.
    if (end_ + padding == block_size_) {
        // Doubles the room for text and leaves the padding as it is: 100 + padding becomes 200 +
        // padding.
        std::size_t const larger_size = 2 * block_size_ - padding;
        std::unique_ptr<char[]> larger(new char[larger_size]);
        std::memcpy(larger.get(), block_.get(), end_);
        block_ = std::move(larger);
        block_size_ = larger_size;
    }
    // Reads from the stream buffer directly, so the stream's state flags are neither consulted nor
    // set. A short read is not yet the end; only a read that yields nothing is.
    std::streamsize const got =
        text_.rdbuf()->sgetn(block_.get() + end_, static_cast<std::streamsize>(block_size_ - padding - end_));
    if (got > 0)
        end_ += static_cast<std::size_t>(got);
    else
        at_end_ = true;
    // The NULs must follow the new end_ after every read, because skip_digits and
    // scan_number_in_block rely on them to stop.
    std::memset(block_.get() + end_, 0, padding);
    return got > 0;
}

void json_event_parser::fail(std::uint64_t byte, std::string const& what) {
    // A line break in a string ends the string with an error here, uncounted.
    std::uint64_t lines = lines_, line_start = line_start_;
    if (byte > base_ && byte - base_ <= end_ && block_[static_cast<std::size_t>(byte - base_ - 1)] == '\n' &&
        line_start != byte) {
        ++lines;
        line_start = byte;
    }
    throw json_text_error(byte,
                          "invalid JSON at byte " + std::to_string(byte) + ": " +
                              shown_text("parse error at line " + std::to_string(lines + 1) + ", column " +
                                             std::to_string(byte - line_start) + ": " + what,
                                         300));
}

std::string json_event_parser::held_token() const {
    // Strings are not held, so an error inside one is reported without "last read".
    if (keep_ == npos)
        return {};
    std::size_t const length = std::min(next_ - keep_, longest_quoted_token);
    return std::string(block_.get() + keep_, length) + (next_ - keep_ > length ? "..." : "");
}

void json_event_parser::syntax_error(token last, token expected, char const* context) {
    std::string what = std::string("syntax error while parsing ") + context + " - ";
    if (last == token::parse_error) {
        what += error_message_;
        std::string const held = held_token();
        if (!held.empty())
            what += "; last read: '" + held + "'";
    } else {
        what += std::string("unexpected ") + token_name(last);
    }
    // token::uninitialized as the expected token means that there is nothing to name.
    if (expected != token::uninitialized)
        what += std::string("; expected ") + token_name(expected);
    // Reading past the end consumes no byte, so the fault is put one byte after the last.
    fail(position() + (past_end_ ? 1 : 0), what);
}

json_event_parser::token json_event_parser::lexer_error(char const* message) {
    // Nothing is thrown yet: the token goes back to next_event or value, and syntax_error joins
    // this message with what was being parsed.
    error_message_ = message;
    return token::parse_error;
}

// A container opens or closes: what follows a value changes with it.
void json_event_parser::open(bool object) {
    // Only the step after a complete value is set here; value() itself sets the step for the
    // container's first key or element.
    open_.push_back(object);
    after_value_ = object ? step::after_member : step::after_element;
}

json_event json_event_parser::close(json_event end) {
    open_.pop_back();
    // The closed container is itself a value of the one around it, which decides what follows. In
    // [[1],2] the inner ] uncovers the outer array, so a comma or ] comes next; with nothing left
    // open, only the end of the text may.
    after_value_ = open_.empty() ? step::after_text : open_.back() ? step::after_member : step::after_element;
    step_ = after_value_;
    return end;
}

// Everything but a number after a comma in an array, which next() reads.
json_event json_event_parser::next_event() {
    token last;
    switch (step_) {
    case step::first_value:
        // Holds the text from its first byte, so that a broken byte order mark can be quoted in
        // the message.
        keep_ = 0;
        if (peek() == 0xef) {
            get();
            if (get() != 0xbb || get() != 0xbf)
                return value(lexer_error("invalid BOM; must be 0xEF 0xBB 0xBF if given"));
        }
        return value(scan());
    case step::first_key:
        // An object may close without a member only here. After a comma, step::after_member
        // insists on a string, so {"a":1,} is refused.
        if ((last = scan()) == token::end_object)
            return close(json_event::end_object);
        if (last != token::string)
            syntax_error(last, token::string, "object key");
        // The key is in string_ now and has to be taken before the next call, since a string value
        // overwrites it.
        step_ = step::key_value;
        return json_event::key;
    case step::key_value:
        if ((last = scan()) != token::name_separator)
            syntax_error(last, token::name_separator, "object separator");
        return value(scan());
    case step::first_element:
        // The token already read is either the closing bracket or the start of the first element,
        // so it is handed on instead of scanning again.
        if ((last = scan()) == token::end_array)
            return close(json_event::end_array);
        return value(last);
    case step::after_element:
        // A ] straight after the comma reaches value(), which has no case for it and reports an
        // error, so [1,] is refused.
        if ((last = scan()) == token::value_separator)
            return value(scan());
        if (last != token::end_array)
            syntax_error(last, token::end_array, "array");
        return close(json_event::end_array);
    case step::after_member:
        if ((last = scan()) == token::value_separator) {
            if ((last = scan()) != token::string)
                syntax_error(last, token::string, "object key");
            step_ = step::key_value;
            return json_event::key;
        }
        if (last != token::end_object)
            syntax_error(last, token::end_object, "object");
        return close(json_event::end_object);
    case step::after_text:
        break;
    }
    last = scan();
    // The lexer ends the text at a NUL byte, as the library checked against
    // does; after the value it is a byte like any other, and nothing but
    // white space may follow the value.
    if (last == token::end_of_input && !past_end_)
        fail(position(), "syntax error while parsing value - unexpected NUL byte after the value; expected "
                         "end of input");
    if (last != token::end_of_input)
        syntax_error(last, token::end_of_input, "value");
    return json_event::end_of_text;
}

// The event of a value whose first token is `last`.
json_event json_event_parser::value(token last) {
    // Set first, as for a plain value; the two cases that open a container then replace it with
    // the step for their first entry.
    step_ = after_value_;
    switch (last) {
    case token::begin_object:
        open(true);
        step_ = step::first_key;
        return json_event::start_object;
    case token::begin_array:
        open(false);
        step_ = step::first_element;
        return json_event::start_array;
    case token::number_float:
        // A number too large for a double, such as 1e400, arrives as infinity and is refused.
        // keep_ still marks its start, so it can be quoted.
        if (!std::isfinite(float_))
            fail(position(), "number overflow parsing '" + held_token() + "'");
        return json_event::number_float;
    case token::number_integer:
        return json_event::number_integer;
    case token::number_unsigned:
        return json_event::number_unsigned;
    case token::string:
        return json_event::string;
    case token::literal_true:
    case token::literal_false:
        boolean_ = last == token::literal_true;
        return json_event::boolean;
    case token::literal_null:
        return json_event::null;
    case token::parse_error:
        // syntax_error ends in fail, which always throws, so control never runs on into the next
        // case.
        syntax_error(last, token::uninitialized, "value");
    case token::end_of_input:
        // True for a text without any byte (0 read, plus 1 for passing the end) and for one that
        // begins with NUL (1 read). A text of one space gives 2 and gets the general message.
        if (position() + (past_end_ ? 1 : 0) == 1)
            fail(1, "attempting to parse an empty input; check that your input string or stream "
                    "contains the expected JSON");
        syntax_error(last, token::literal_or_value, "value");
    default:
        syntax_error(last, token::literal_or_value, "value");
    }
}

json_event_parser::token json_event_parser::scan() {
    for (;;) {
        if (next_ == end_ && !more())
            break;
        char const c = block_[next_];
        if (c == '\n') {
            // Line breaks are counted only here, between tokens; fail allows for one that breaks
            // off a string.
            ++lines_;
            line_start_ = base_ + next_ + 1;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            break;
        }
        ++next_;
    }
    // Holds the token from its first byte: number_value converts these bytes again when its
    // shortcuts don't apply, and held_token quotes them.
    keep_ = next_;
    switch (get()) {
    case '[':
        return token::begin_array;
    case ']':
        return token::end_array;
    case '{':
        return token::begin_object;
    case '}':
        return token::end_object;
    case ':':
        return token::name_separator;
    case ',':
        return token::value_separator;
    case 't':
        return scan_literal("rue", token::literal_true);
    case 'f':
        return scan_literal("alse", token::literal_false);
    case 'n':
        return scan_literal("ull", token::literal_null);
    case '"':
        return scan_string();
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return scan_number_in_block();
    // A NUL byte ends the text as its end does.
    case 0:
    case -1:
        return token::end_of_input;
    default:
        return lexer_error("invalid literal");
    }
}

json_event_parser::token json_event_parser::scan_literal(char const* rest, token kind) {
    // What follows the literal isn't looked at: in "truex" the x is left for the next scan, which
    // refuses it.
    for (; *rest; ++rest)
        if (get() != *rest)
            return lexer_error("invalid literal");
    return kind;
}

int json_event_parser::scan_hex4() {
    int code = 0;
    for (int i = 0; i < 4; ++i) {
        int const digit = hex_value(get());
        // Covers the end of the text as well as a wrong character. -1 can't be mistaken for a
        // result, as four digits give 0 to 65535: "00e9" is 14 * 16 + 9 = 233.
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

// The continuation bytes of a character whose first byte is `lead`.
bool json_event_parser::scan_utf8(int lead) {
    utf8_sequence const sequence = utf8_sequence_after(static_cast<unsigned char>(lead));
    if (sequence.continuations == 0)
        return false;
    string_.push_back(static_cast<char>(lead));
    // The position i goes along with each byte, since in UTF-8 the range allowed for the second
    // byte depends on the lead byte.
    for (unsigned i = 0; i < sequence.continuations; ++i) {
        int const c = get();
        if (!sequence.allows(i, c))
            return false;
        string_.push_back(static_cast<char>(c));
    }
    return true;
}

json_event_parser::token json_event_parser::scan_string() {
    // A string may be long; only what is left of it stays in the block.
    keep_ = npos;
    string_.clear();
    for (;;) {
        // Plain ASCII is copied in whole runs. The run stops at a byte that needs a closer look or
        // at the block's end, and get() below takes the next byte in either case.
        std::size_t run = next_;
        while (run != end_) {
            auto const c = static_cast<unsigned char>(block_[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                break;
            ++run;
        }
        string_.append(block_.get() + next_, run - next_);
        next_ = run;

        int const c = get();
        if (c == '"')
            return token::string;
        // Has to come before the test for control characters, which -1 would pass too.
        if (c < 0)
            return lexer_error("invalid string: missing closing quote");
        if (c == '\\') {
            // The end of the text after a backslash lands in the default case, like an unknown
            // escape.
            switch (get()) {
            case '"':
                string_.push_back('"');
                break;
            case '\\':
                string_.push_back('\\');
                break;
            case '/':
                string_.push_back('/');
                break;
            case 'b':
                string_.push_back('\b');
                break;
            case 'f':
                string_.push_back('\f');
                break;
            case 'n':
                string_.push_back('\n');
                break;
            case 'r':
                string_.push_back('\r');
                break;
            case 't':
                string_.push_back('\t');
                break;
            case 'u': {
                int code = scan_hex4();
                if (code < 0)
                    return lexer_error("invalid string: '\\u' must be followed by 4 hex digits");
                if (code >= 0xd800 && code <= 0xdbff) {
                    if (get() != '\\' || get() != 'u')
                        return lexer_error(
                            "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                    int const low = scan_hex4();
                    if (low < 0)
                        return lexer_error("invalid string: '\\u' must be followed by 4 hex digits");
                    if (low < 0xdc00 || low > 0xdfff)
                        return lexer_error(
                            "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                } else if (code >= 0xdc00 && code <= 0xdfff) {
                    // A low half on its own has no valid UTF-8 form, so it must not reach
                    // append_utf8.
                    return lexer_error("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
                }
                append_utf8(string_, static_cast<unsigned>(code));
                break;
            }
            default:
                return lexer_error("invalid string: forbidden character after backslash");
            }
        } else if (c < 0x20) {
            // NUL falls in here as well: inside a string it is an error, not the end of the text.
            return lexer_error("invalid string: a control character (U+0000 to U+001F) must be escaped");
        } else if (c >= 0x80) {
            if (!scan_utf8(c))
                return lexer_error("invalid string: ill-formed UTF-8 byte");
        } else {
            // Reached when the run ended with the block and get() fetched the next one, whose
            // first byte is an ordinary character.
            string_.push_back(static_cast<char>(c));
        }
    }
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, its first byte read, when
// the number lies within the block; the NUL after the block stops every
// loop. Anything else (a number cut by the block's end, or not a number)
// goes to scan_number, which reads on and finds the error.
json_event_parser::token json_event_parser::scan_number_in_block() {
    char const* const stop = block_.get() + end_;
    // Works on a pointer of its own and moves next_ only once the number is accepted, so that
    // scan_number can start over from the same first byte.
    char const* p = block_.get() + next_ - 1;
    bool const negative = *p == '-';
    p += negative;
    char const* const integer_begin = p;
    // A leading zero stands alone: for 01 the number is 0, and the 1 is left over for the next
    // token, where the grammar refuses it.
    if (*p == '0')
        ++p;
    else if (!is_digit(*p))
        return scan_number();
    else
        p = skip_digits(p);
    char const* const integer_end = p;
    // Both ends equal when there is no fraction, which makes fraction_digits 0 below.
    char const *fraction_begin = p, *fraction_end = p;
    bool is_float = false;
    if (*p == '.') {
        fraction_begin = ++p;
        if (!is_digit(*p))
            return scan_number();
        is_float = true;
        fraction_end = p = skip_digits(p);
    }
    std::int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        bool negative_exponent = false;
        if (*++p == '+' || *p == '-')
            negative_exponent = *p++ == '-';
        if (!is_digit(*p))
            return scan_number();
        is_float = true;
        // All digits are consumed, but the value stops growing once it has reached 100000000. It
        // thus stays below 10^9 and cannot overflow.
        for (; is_digit(*p); ++p)
            if (exponent < 100000000)
                exponent = exponent * 10 + (*p - '0');
        if (negative_exponent)
            exponent = -exponent;
    }
    // Digits up to the block's last byte may go on in the next block: "12" here could be the start
    // of 125. Once the stream has ended, the NUL is the true end.
    if (p == stop && !at_end_)
        return scan_number();
    next_ = static_cast<std::size_t>(p - block_.get());

    json_event_parser_digits number;
    auto const integer_digits = integer_end - integer_begin, fraction_digits = fraction_end - fraction_begin;
    // The digits run on as one integer across the point: 12.5 gives mantissa 125, 3 digits and
    // scale -1. Leading zeros count towards the 19 as well.
    if (integer_digits + fraction_digits <= 19) {
        // Below 10^19: no digit is left out and nothing overflows.
        number.mantissa =
            digits_value(digits_value(0, integer_begin, integer_end), fraction_begin, fraction_end);
        number.digits = static_cast<int>(integer_digits + fraction_digits);
        number.scale = -fraction_digits;
    } else {
        for (char const* digit = integer_begin; digit != integer_end; ++digit)
            number.add(*digit, false);
        for (char const* digit = fraction_begin; digit != fraction_end; ++digit)
            number.add(*digit, true);
    }
    // Integers without fraction or exponent skip this, since number_value has to give them an
    // integer token where they fit.
    if (is_float && exact_value(negative, number, exponent, float_))
        return token::number_float;
    return number_value(negative, is_float, number, exponent);
}

// The same, reading past the block's end as needed, and the errors.
json_event_parser::token json_event_parser::scan_number() {
    // The number is held through keep_, so get() and peek() may refill or enlarge the block on the
    // way; hence indices here and no pointers into it.
    char const first = block_[next_ - 1];
    bool const negative = first == '-';
    json_event_parser_digits number;
    int c = negative ? get() : first;
    // Only a minus sign without a digit fails here, since scan sends nothing but '-' and digits
    // this way.
    if (!is_digit(c))
        return lexer_error("invalid number; expected digit after '-'");
    number.add(c, false);
    if (c != '0')
        while (is_digit(peek()))
            number.add(get(), false);
    bool is_float = false;
    if (peek() == '.') {
        get();
        is_float = true;
        if (!is_digit(c = get()))
            return lexer_error("invalid number; expected digit after '.'");
        number.add(c, true);
        while (is_digit(peek()))
            number.add(get(), true);
    }
    std::int64_t exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
        get();
        is_float = true;
        bool negative_exponent = false;
        c = get();
        if (c == '+' || c == '-') {
            negative_exponent = c == '-';
            if (!is_digit(c = get()))
                return lexer_error("invalid number; expected digit after exponent sign");
        } else if (!is_digit(c)) {
            return lexer_error("invalid number; expected '+', '-', or digit after exponent");
        }
        // c is the first digit of the exponent on either path, with or without a sign.
        exponent = c - '0';
        while (is_digit(peek())) {
            int const d = get() - '0';
            if (exponent < 100000000)
                exponent = exponent * 10 + d;
        }
        if (negative_exponent)
            exponent = -exponent;
    }

    return number_value(negative, is_float, number, exponent);
}

// The value of the number in block_[keep_, next_), from its digits as
// gathered by the scan.
json_event_parser::token json_event_parser::number_value(bool negative, bool is_float,
                                                         json_event_parser_digits const& number,
                                                         std::int64_t exponent) {
    std::uint64_t const mantissa = number.mantissa;
    int const digits = number.digits;
    bool const exact = number.exact;
    std::int64_t const scale = number.scale;
    char const* const text = block_.get() + keep_;
    char const* const text_end = block_.get() + next_;
    if (!is_float) {
        if (negative) {
            // Eighteen digits stay below 2^63, so the negation can't overflow. The smallest value,
            // -9223372036854775808, has nineteen and is left to from_chars.
            if (digits <= 18 && exact && scale == 0) {
                integer_ = -static_cast<std::int64_t>(mantissa);
                return token::number_integer;
            }
            if (std::from_chars(text, text_end, integer_).ec == std::errc())
                return token::number_integer;
        } else {
            // Nineteen digits stay below 10^19, which is less than 2^64.
            if (digits <= 19 && exact && scale == 0) {
                unsigned_ = mantissa;
                return token::number_unsigned;
            }
            // Of the twenty-digit numbers, 18446744073709551615 still fits. One more is out of
            // range, and the number goes on to become a double.
            if (std::from_chars(text, text_end, unsigned_).ec == std::errc())
                return token::number_unsigned;
        }
    }

    if (is_float && exact_value(negative, number, exponent, float_))
        return token::number_float;
#if FLT_EVAL_METHOD == 0
    double value = 0;
    // Reads the number again from its held text, sign included, and rounds correctly whatever the
    // locale.
    auto const [end, error] = std::from_chars(text, text_end, value, std::chars_format::general);
    (void)end;
    // from_chars leaves value alone when out of range, so overflow and underflow are told apart
    // here: -1e-400 becomes -0.0, while 1e400 becomes an infinity that value() refuses. The
    // infinity needs no sign for that.
    if (error == std::errc::result_out_of_range)
        value = overflows(text, text_end) ? std::numeric_limits<double>::infinity() : negative ? -0.0 : 0.0;
    float_ = value;
#else
    float_ = c_locale_strtod(text, text_end);
#endif
    // Also the token for an integer too large for 64 bits, so a caller may get a floating-point
    // event for a number without point or exponent.
    return token::number_float;
}

} // namespace take_export
