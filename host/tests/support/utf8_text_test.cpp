// code_point_at reads well-formed UTF-8 and nothing else: at each edge of
// Unicode's table of well-formed byte sequences, the first code point in
// and the first byte out; an ill-formed sequence is one invalid byte.
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "host/support/utf8_text.hpp"

namespace {

using take_export::code_point_at;

struct sequence_case {
    std::string text;
    bool valid;
    std::uint32_t value; // the code point, or the first byte when not valid
};

// The bytes in hex, for the failure message.
void PrintTo(sequence_case const& c, std::ostream* out) {
    char const* gap = "";
    for (char const byte : c.text) {
        *out << gap << std::hex << std::setw(2) << std::setfill('0')
             << unsigned{static_cast<unsigned char>(byte)};
        gap = " ";
    }
}

class CodePointAt : public ::testing::TestWithParam<sequence_case> {};

TEST_P(CodePointAt, ReadsWellFormedSequencesOnly) {
    sequence_case const& c = GetParam();
    take_export::code_point const point = code_point_at(c.text, 0);
    EXPECT_EQ(point.valid, c.valid);
    EXPECT_EQ(point.value, c.value);
    EXPECT_EQ(point.length, c.valid ? c.text.size() : std::size_t{1});
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CodePointAt,
    ::testing::Values(
        sequence_case{"A", true, 0x41}, sequence_case{"\x7f", true, 0x7f},
        // A continuation byte alone, and the leads of overlong two-byte forms.
        sequence_case{"\x80", false, 0x80}, sequence_case{"\xc0\x80", false, 0xc0},
        sequence_case{"\xc1\xbf", false, 0xc1}, sequence_case{"\xc2\x80", true, 0x80},
        sequence_case{"\xdf\xbf", true, 0x7ff}, sequence_case{"\xc2\x7f", false, 0xc2},
        sequence_case{"\xc2\xc0", false, 0xc2},
        // Three bytes: overlong below U+0800, surrogates U+D800 to U+DFFF.
        sequence_case{"\xe0\x9f\xbf", false, 0xe0}, sequence_case{"\xe0\xa0\x80", true, 0x800},
        sequence_case{"\xed\x9f\xbf", true, 0xd7ff}, sequence_case{"\xed\xa0\x80", false, 0xed},
        sequence_case{"\xed\xbf\xbf", false, 0xed}, sequence_case{"\xee\x80\x80", true, 0xe000},
        sequence_case{"\xef\xbf\xbf", true, 0xffff}, sequence_case{"\xe1\x80\x7f", false, 0xe1},
        // Four bytes: overlong below U+10000, nothing beyond U+10FFFF.
        sequence_case{"\xf0\x8f\xbf\xbf", false, 0xf0}, sequence_case{"\xf0\x90\x80\x80", true, 0x10000},
        sequence_case{"\xf3\xbf\xbf\xbf", true, 0xfffff}, sequence_case{"\xf4\x8f\xbf\xbf", true, 0x10ffff},
        sequence_case{"\xf4\x90\x80\x80", false, 0xf4}, sequence_case{"\xf4\x8f\xbf\xc0", false, 0xf4},
        sequence_case{"\xf5\x80\x80\x80", false, 0xf5}, sequence_case{"\xff", false, 0xff},
        // Cut short by the end of the text.
        sequence_case{"\xe2\x82", false, 0xe2}, sequence_case{"\xf0\x9f\x98", false, 0xf0}));

TEST(CodePointAt, ReadsFromTheGivenByteAndNoFurther) {
    std::string_view const text = "a\xc3\xa9\xe2\x82\xac";
    EXPECT_EQ(code_point_at(text, 1).value, 0xe9u);
    EXPECT_EQ(code_point_at(text, 3).value, 0x20acu);
    // The euro sign's bytes less its last are not a character.
    EXPECT_FALSE(code_point_at(text.substr(0, 5), 3).valid);
}

} // namespace
