// take_export's JSON parser against nlohmann's on the texts where parsers
// go wrong: the same events, values bit for bit, the same verdict at the
// same byte, whatever the size of the blocks it reads. Its numbers against
// strtod, which rounds correctly, over many random and boundary inputs.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/json/json_event_parser.hpp"
#include "host/tests/formats/json/json_transcript.hpp"

namespace {

using take_export_tests::expected_transcript;
using take_export_tests::json_transcript;
using take_export_tests::own_transcript;

std::string const deep(100000, '[');

std::vector<std::string> const texts{
    // Numbers: forms, signs, zeros, exponents, limits, rounding.
    "0",
    "-0",
    "0.0",
    "-0.0",
    "-0e5",
    "0e-999999999999",
    "1",
    "-1",
    "1.5",
    "-1.5e3",
    "1E5",
    "1e+5",
    "1e-5",
    "1.0e-22",
    "1e22",
    "1e23",
    "9007199254740992",
    "9007199254740993",
    "9007199254740993.0",
    "9007199254740993.0000000001",
    "18446744073709551615",
    "18446744073709551616",
    "9223372036854775807",
    "-9223372036854775808",
    "-9223372036854775809",
    "123456789012345678901234567890",
    "0.1000000000000000055511151231257827021181583404541015625",
    "1.00000000000000011102230246251565404236316680908203125",
    "1.00000000000000011102230246251565404236316680908203126",
    "0.000000000000000000000000000001234567",
    "1e400",
    "-1e400",
    "1e-400",
    "-1e-400",
    "4.9406564584124654e-324",
    "2.4703282292062327e-324",
    "2.4703282292062328e-324",
    "2.2250738585072011e-308",
    "2.2250738585072014e-308",
    "1.7976931348623157e308",
    "1.7976931348623158e308",
    "1.7976931348623159e308",
    "0.990818072",
    "-4.40371095e-18",
    "1e99999999999",
    // Rounded twice through x87's extended precision by a multiplication.
    "-15106402.1079e21",
    "-313999081081.61e18",
    "48027969.3276911e18",
    // Not numbers in JSON.
    "00",
    "01",
    "-01",
    "-",
    "-a",
    "+1",
    ".5",
    "1.",
    "1.e5",
    "1e",
    "1e+",
    "1e-x",
    "0x10",
    "1.5.5",
    "--1",
    "1e5e5",
    "[-",
    "[1.",
    "[1e",
    "[1e+",
    "[-]",
    "[1.]",
    // Literals.
    "true",
    "false",
    "null",
    " true ",
    "tru",
    "nul",
    "fals",
    "truex",
    "nan",
    "NaN",
    "Infinity",
    "-Infinity",
    "[true,false,null]",
    "[t]",
    // Strings: escapes, surrogate pairs, UTF-8, control characters.
    R"("")",
    R"("abc")",
    R"("\"\\\/\b\f\n\r\t")",
    R"("\u0041\u00e9\u4e2d\uFFFF")",
    R"("\u0000")",
    R"("\ud83d\ude00")",
    R"("\uD83D\uDE00")",
    R"("\ud83d")",
    R"("\ude00")",
    R"("\ud83dx")",
    R"("\ud83d\u0041")",
    R"("\ud83d\ud83d")",
    R"("\ud83d\")",
    R"("\u12")",
    R"("\uZZZZ")",
    R"("\x")",
    R"("\)",
    "\"a\x01z\"",
    "\"a\nz\"",
    "\"a\tz\"",
    std::string("\"a\0z\"", 5),
    "\"\x7f\"",
    "\"\xc3\xa9\"",
    "\"\xe4\xb8\xad\"",
    "\"\xf0\x9f\x98\x80\"",
    "\"\xf4\x8f\xbf\xbf\"",
    "\"\xc0\x80\"",
    "\"\xc1\xbf\"",
    "\"\xe0\x80\xaf\"",
    "\"\xed\xa0\x80\"",
    "\"\xf0\x80\x80\x80\"",
    "\"\xf4\x90\x80\x80\"",
    "\"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf3\xbf\xbf\xbf\"",
    "\"\xe0\x9f\xbf\"",
    "\"\xed\xbf\xbf\"",
    "\"\xf0\x8f\xbf\xbf\"",
    "\"\xf4\x8f\xbf\xc0\"",
    "\"\xc2\x7f\"",
    "\"\xf5\x80\x80\x80\"",
    "\"\xe2\x82\"",
    "\"\x80\"",
    "\"\xff\"",
    "\"\xc3",
    "\"abc",
    "\"",
    "[\"ab",
    "{\"a",
    "\"" + std::string(5000, 'x') + "\"",
    // Structure.
    "{}",
    "[]",
    "[1,2,3]",
    "[1,]",
    "[,1]",
    "[1 2]",
    "[1,,2]",
    "{\"a\":1}",
    "{\"a\":1,}",
    "{\"a\"}",
    "{\"a\" 1}",
    "{1:2}",
    "{\"a\":1 \"b\":2}",
    "{\"a\":1,\"a\":2}",
    "{\"a\":{\"b\":[{}, [], [[1]]]}}",
    "  [1]  ",
    "[1]x",
    "[1] [2]",
    "]",
    "}",
    ":",
    ",",
    "",
    " ",
    "\n\n",
    "\t\r\n [\r\n1\t]\n",
    "[1,\n2,\n]",
    "{\"a\":\n\n  }",
    deep + std::string(100000, ']'),
    deep,
    "{\"fps\": 30,\n \"joints\": [}",
    // A byte order mark, whole or not; a NUL byte inside the value ends the
    // text (after it, see NothingButWhiteSpaceFollowsTheValue).
    "\xef\xbb\xbf[1]",
    "\xef\xbb[1]",
    "\xef[1]",
    "\xef",
    std::string("[1]\0garbage", 11),
    std::string("\0", 1),
    std::string("[1,\0]", 5),
    // Numbers of every length, cut by the end of a block wherever it falls,
    // with digits of earlier blocks left behind it.
    "[123456789,1,22,333,4444,55555,666666,7777777,88888888,999999999,-1,-22.5,3e3,1234567890123456789]",
    "{\"fps\": 30, \"samples\": {\"B\": {\"position\": [[1], [2], [3]]}}, \"joints\": [{\"name\": \"B\"}]}",
    // Truncated.
    "[1, 2",
    "{\"a\":",
    "{\"a\"",
    "[",
    "{",
    "[[1]",
    "{\"a\":[1]",
};

TEST(JsonEventParser, ReadsEveryTextAsNlohmannDoesWhateverTheBlockSize) {
    for (std::string const& text : texts) {
        json_transcript const expected = expected_transcript(text);
        for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7),
                                  std::size_t(64), take_export::json_event_parser::default_block}) {
            json_transcript const own = own_transcript(text, block);
            EXPECT_EQ(own.events, expected.events) << "text: " << text.substr(0, 100) << ", block " << block;
            EXPECT_EQ(own.verdict(), expected.verdict())
                << "text: " << text.substr(0, 100) << ", block " << block << "\nown: " << own.message
                << "\nnlohmann: " << expected.message;
        }
    }
}

// The NUL byte after the value is refused at its byte, with what follows
// or not, whatever block it falls in, and the message says what it is.
TEST(JsonEventParser, NothingButWhiteSpaceFollowsTheValue) {
    struct trailed {
        std::string text;
        std::uint64_t byte;
    };
    for (auto const& [text, byte] : std::vector<trailed>{{std::string("[1]\0garbage", 11), 4},
                                                         {std::string("{} \n\0", 5), 5},
                                                         {std::string("[1]\0", 4), 4},
                                                         {std::string("7\0\0", 3), 2}})
        for (std::size_t block :
             {std::size_t(1), std::size_t(3), take_export::json_event_parser::default_block}) {
            json_transcript const own = own_transcript(text, block);
            EXPECT_FALSE(own.accepted) << "block " << block;
            EXPECT_EQ(own.error_byte, byte) << own.message;
            EXPECT_NE(own.message.find("unexpected NUL byte after the value"), std::string::npos)
                << own.message;
        }
    EXPECT_TRUE(own_transcript("[1] \t\r\n").accepted);
}

// Where the error is in lines and columns, as nlohmann counts them.
TEST(JsonEventParser, NamesTheLineAndColumnOfAnError) {
    struct located {
        std::string text;
        char const* where;
    };
    for (auto const& [text, where] : std::vector<located>{
             {"{\"fps\": 30,\n \"joints\": [}", "invalid JSON at byte 25: parse error at line 2, column 13: "
                                                "syntax error while parsing value - unexpected '}'; expected "
                                                "'[', '{', or a literal"},
             {"[1,\n2,\n]", "at byte 8: parse error at line 3, column 1: "},
             {"\"a\nz\"",
              "at byte 3: parse error at line 2, column 0: syntax error while parsing value - invalid "
              "string: a control character"},
             {"[1,\n\n", "at byte 6: parse error at line 3, column 1: syntax error while parsing value - "
                         "unexpected end of input"},
             {"[tru]",
              "at byte 5: parse error at line 1, column 5: syntax error while parsing value - invalid "
              "literal; last read: 'tru]'"},
             {"[1e999]", "at byte 6: parse error at line 1, column 6: number overflow parsing '1e999'"},
         }) {
        json_transcript const own = own_transcript(text, 2);
        EXPECT_NE(own.message.find(where), std::string::npos) << own.message;
    }
}

// One document of many numbers: each must read as strtod reads it.
void expect_numbers_as_strtod(std::vector<std::string> const& numbers) {
    std::string text = "[";
    std::vector<std::string> finite;
    for (std::string const& number : numbers)
        if (std::isfinite(std::strtod(number.c_str(), nullptr))) {
            text += number + ",";
            finite.push_back(number);
        }
    text.back() = ']';

    std::vector<double> values;
    for (std::size_t block : {std::size_t(5), take_export::json_event_parser::default_block}) {
        values.clear();
        std::istringstream in(text);
        take_export::json_event_parser parser(in, block);
        for (take_export::json_event event;
             (event = parser.next()) != take_export::json_event::end_of_text;) {
            if (event == take_export::json_event::number_float)
                values.push_back(parser.floating());
            else if (event != take_export::json_event::start_array &&
                     event != take_export::json_event::end_array)
                ADD_FAILURE() << "event " << static_cast<int>(event) << " in an array of floats";
        }
        ASSERT_EQ(values.size(), finite.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < finite.size(); ++i) {
            double const expected = std::strtod(finite[i].c_str(), nullptr);
            if (std::memcmp(&expected, &values[i], sizeof expected) != 0 && ++wrong <= 10)
                ADD_FAILURE() << finite[i] << " read as " << json_transcript::hex(values[i])
                              << ", strtod gives " << json_transcript::hex(expected);
        }
        EXPECT_EQ(wrong, 0u) << "of " << finite.size();
    }
}

// A float's text, never an integer's.
std::string printed(char const* format, int digits, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, digits, value);
    return std::string(text) + (std::strpbrk(text, ".e") ? "" : ".0");
}

// Shortest forms, 9 and 17 digits (single and double precision written
// out), and numbers next to the midpoint between two doubles, where a sloppy
// conversion rounds the wrong way.
TEST(JsonEventParser, NumbersReadAsStrtodReadsThem) {
    std::mt19937_64 random(12);
    std::vector<std::string> numbers;
    std::uniform_int_distribution<int> exponent_of_two(-1074, 1023);
    std::uniform_real_distribution<double> unit(1, 2);
    for (int i = 0; i < 25000; ++i) {
        // Every scale, and many where the work is done: around 1.
        int const exponent = i % 2 ? exponent_of_two(random) : exponent_of_two(random) % 40;
        double const value = (random() % 2 ? -1 : 1) * std::ldexp(unit(random), exponent);
        if (!std::isfinite(value) || value == 0)
            continue;
        numbers.push_back(printed("%.*g", 9, value));
        numbers.push_back(printed("%.*g", 17, value));
        numbers.push_back(printed("%.*e", static_cast<int>(random() % 25), value));
        double const next = std::nextafter(value, 2 * value);
        if (!std::isfinite(next))
            continue;
        long double const midpoint = (static_cast<long double>(value) + static_cast<long double>(next)) / 2;
        char text[80];
        std::snprintf(text, sizeof text, "%.*Le", 17 + static_cast<int>(random() % 12), midpoint);
        numbers.push_back(text);
    }
    // Up to 17 digits times a power of ten up to 10^22 either way: where one
    // multiplication or division of exact doubles can give the answer, and
    // where x87's extended precision rounds it twice (about one in two
    // thousand) unless the conversion avoids it. Some with more digits.
    for (int i = 0; i < 60000; ++i) {
        std::string number = random() % 2 ? "-" : "";
        int const digits = 1 + static_cast<int>(random() % (i % 4 ? 17 : 22));
        int const point = static_cast<int>(random() % static_cast<unsigned>(digits));
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                number += d == 0 ? "0." : ".";
            // No leading zero before the point.
            bool const leading = d == 0 && point != 0;
            number += static_cast<char>(leading ? '1' + random() % 9 : '0' + random() % 10);
        }
        if (number.find('.') == std::string::npos)
            number += ".0";
        if (random() % 4)
            number += "e" + std::to_string(static_cast<int>(random() % 45) - 22);
        numbers.push_back(number);
    }
    // The limits: denormals, the smallest normal, the largest double.
    for (double const limit : {DBL_TRUE_MIN, DBL_MIN, DBL_MAX, 1.0, 0.1})
        for (int step = -3; step <= 3; ++step) {
            double value = limit;
            for (int s = 0; s < std::abs(step); ++s)
                value = std::nextafter(value, step < 0 ? 0.0 : HUGE_VAL);
            if (std::isfinite(value)) {
                numbers.push_back(printed("%.*g", 17, value));
                numbers.push_back(printed("%.*e", 40, value));
            }
        }
    expect_numbers_as_strtod(numbers);
}

} // namespace
