// libFuzzer target: take_export's JSON parser against nlohmann's on
// arbitrary bytes (but for a NUL byte after the value, which only
// take_export's refuses: expected_transcript). Both must accept or refuse
// alike, refuse at the same
// byte, and report the same events with the same values (numbers bit for
// bit, integers apart from doubles), also when the text comes in blocks of
// a few bytes, so that every token is cut somewhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_property.hpp"
#include "host/tests/formats/json/json_transcript.hpp"

using namespace take_export_tests;

namespace {

void compare(std::string const& text, json_transcript const& expected, std::size_t block) {
    json_transcript const own = own_transcript(text, block);
    if (own == expected)
        return;
    std::fprintf(stderr, "block %zu\nown: %s\n%s%s\nnlohmann: %s\n%s%s\n", block, own.verdict().c_str(),
                 own.events.c_str(), own.message.c_str(), expected.verdict().c_str(), expected.events.c_str(),
                 expected.message.c_str());
    fuzz_property::violated("take_export's JSON parser and nlohmann's differ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    json_transcript const expected = expected_transcript(text);
    compare(text, expected, take_export::json_event_parser::default_block);
    compare(text, expected, 1 + size % 5);
    return 0;
}
