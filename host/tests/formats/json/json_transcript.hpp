// What a JSON parser makes of a text, written down event by event, so that
// take_export's own parser can be compared with nlohmann's: the same events
// with the same values (numbers bit for bit, integers kept apart from
// doubles) and the same verdict, an error at the same byte.
#ifndef TAKE_EXPORT_TESTS_JSON_TRANSCRIPT_HPP
#define TAKE_EXPORT_TESTS_JSON_TRANSCRIPT_HPP

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/formats/json/json_event_parser.hpp"

namespace take_export_tests {

struct json_transcript {
    std::string events;
    bool accepted = false;
    std::uint64_t error_byte = 0;
    std::string message; // the error's, for a look when they differ

    void add(char const* kind, std::string const& text = {}) {
        events += kind;
        events += text;
        events += '\n';
    }
    static std::string hex(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char text[32];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
        return text;
    }
    // Strings may hold any byte; shown as hexadecimal.
    static std::string bytes(std::string const& text) {
        std::string shown;
        char pair[4];
        for (char c : text) {
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            shown += pair;
        }
        return shown;
    }
    std::string verdict() const {
        return accepted ? std::string("accepted") : "refused at byte " + std::to_string(error_byte);
    }
};

inline bool operator==(json_transcript const& a, json_transcript const& b) {
    return a.events == b.events && a.accepted == b.accepted && a.error_byte == b.error_byte;
}

// take_export's parser, reading `block` bytes at a time.
inline json_transcript own_transcript(std::string const& text,
                                      std::size_t block = take_export::json_event_parser::default_block) {
    using take_export::json_event;
    json_transcript result;
    std::istringstream in(text);
    try {
        take_export::json_event_parser parser(in, block);
        for (;;) {
            switch (parser.next()) {
            case json_event::null:
                result.add("null");
                continue;
            case json_event::boolean:
                result.add(parser.boolean() ? "true" : "false");
                continue;
            case json_event::number_integer:
                result.add("integer ", std::to_string(parser.integer()));
                continue;
            case json_event::number_unsigned:
                result.add("unsigned ", std::to_string(parser.unsigned_integer()));
                continue;
            case json_event::number_float:
                result.add("float ", json_transcript::hex(parser.floating()));
                continue;
            case json_event::string:
                result.add("string ", json_transcript::bytes(parser.text()));
                continue;
            case json_event::key:
                result.add("key ", json_transcript::bytes(parser.text()));
                continue;
            case json_event::start_object:
                result.add("{");
                continue;
            case json_event::end_object:
                result.add("}");
                continue;
            case json_event::start_array:
                result.add("[");
                continue;
            case json_event::end_array:
                result.add("]");
                continue;
            case json_event::end_of_text:
                break;
            }
            break;
        }
        result.accepted = true;
    } catch (take_export::json_text_error const& error) {
        result.error_byte = error.byte();
        result.message = error.what();
    }
    return result;
}

class transcript_sax final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit transcript_sax(json_transcript& out) : out_(out) {}
    bool null() override { return out_.add("null"), true; }
    bool boolean(bool value) override { return out_.add(value ? "true" : "false"), true; }
    bool number_integer(number_integer_t value) override {
        return out_.add("integer ", std::to_string(value)), true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        return out_.add("unsigned ", std::to_string(value)), true;
    }
    bool number_float(number_float_t value, string_t const&) override {
        return out_.add("float ", json_transcript::hex(value)), true;
    }
    bool string(string_t& value) override { return out_.add("string ", json_transcript::bytes(value)), true; }
    bool binary(binary_t&) override { return out_.add("binary"), true; }
    bool key(string_t& name) override { return out_.add("key ", json_transcript::bytes(name)), true; }
    bool start_object(std::size_t) override { return out_.add("{"), true; }
    bool end_object() override { return out_.add("}"), true; }
    bool start_array(std::size_t) override { return out_.add("["), true; }
    bool end_array() override { return out_.add("]"), true; }
    bool parse_error(std::size_t position, std::string const&,
                     nlohmann::detail::exception const& error) override {
        out_.error_byte = position;
        out_.message = error.what();
        return false;
    }

private:
    json_transcript& out_;
};

// nlohmann's parser on the same text, from a stream as take_export read
// takes before.
inline json_transcript nlohmann_transcript(std::string const& text) {
    json_transcript result;
    std::istringstream in(text);
    transcript_sax sax(result);
    result.accepted = nlohmann::json::sax_parse(in, &sax);
    return result;
}

// What take_export's parser must report: nlohmann's transcript, except
// that nlohmann ends the text at a NUL byte and accepts the value before
// it, where take_export's parser refuses the NUL at its byte.
inline json_transcript expected_transcript(std::string const& text) {
    json_transcript expected = nlohmann_transcript(text);
    std::size_t const nul = text.find('\0');
    if (expected.accepted && nul != std::string::npos) {
        expected.accepted = false;
        expected.error_byte = nul + 1;
    }
    return expected;
}

} // namespace take_export_tests

#endif
