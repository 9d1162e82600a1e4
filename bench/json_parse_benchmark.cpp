// Speed of take_export's JSON parser against nlohmann-json's event parser
// reading the same file from a std::ifstream, as take_export read takes
// before: both only count and sum the numbers, so that the parse is all
// that is timed. The runs alternate; the summary gives each parser's
// fastest run and the ratio, and refuses to give one if the two disagree.
//
//   json_parse_benchmark FILE [REPETITIONS]   (default 3)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/formats/json/json_event_parser.hpp"

namespace {

struct tally {
    std::uint64_t numbers = 0;
    double sum = 0;
    void add(double value) {
        ++numbers;
        sum += value;
    }
};

// Every event asked for, the numbers counted.
void own_parse(std::istream& in, tally& out) {
    using take_export::json_event;
    take_export::json_event_parser parser(in);
    for (json_event event; (event = parser.next()) != json_event::end_of_text;) {
        if (event == json_event::number_float)
            out.add(parser.floating());
        else if (event == json_event::number_integer)
            out.add(static_cast<double>(parser.integer()));
        else if (event == json_event::number_unsigned)
            out.add(static_cast<double>(parser.unsigned_integer()));
    }
}

class nlohmann_events final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit nlohmann_events(tally& out) : out_(out) {}
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t value) override {
        return out_.add(static_cast<double>(value)), true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        return out_.add(static_cast<double>(value)), true;
    }
    bool number_float(number_float_t value, string_t const&) override { return out_.add(value), true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override {
        return false;
    }

private:
    tally& out_;
};

// Seconds for one parse of the file, and what it counted.
double timed(std::string const& path, bool own, tally& counted) {
    std::ifstream in(path, std::ios::binary);
    auto const start = std::chrono::steady_clock::now();
    if (own) {
        own_parse(in, counted);
    } else {
        nlohmann_events events(counted);
        if (!nlohmann::json::sax_parse(in, &events))
            counted.numbers = 0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: json_parse_benchmark FILE [REPETITIONS]\n");
        return 2;
    }
    std::string const path = argv[1];
    int const repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    double fastest[2] = {1e300, 1e300};
    tally counted[2];
    char const* const names[2] = {"nlohmann-json", "take_export's own"};
    try {
        for (int run = 1; run <= repetitions; ++run)
            for (int own = 0; own < 2; ++own) {
                counted[own] = tally();
                double const seconds = timed(path, own == 1, counted[own]);
                std::printf("run %d %-18s %7.3f s, %llu numbers\n", run, names[own], seconds,
                            static_cast<unsigned long long>(counted[own].numbers));
                if (seconds < fastest[own])
                    fastest[own] = seconds;
            }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "json_parse_benchmark: %s: %s\n", path.c_str(), error.what());
        return 1;
    }
    if (counted[0].numbers == 0 || counted[0].numbers != counted[1].numbers ||
        counted[0].sum != counted[1].sum) {
        std::fprintf(stderr, "json_parse_benchmark: the parsers disagree on %s\n", path.c_str());
        return 1;
    }
    for (int own = 0; own < 2; ++own)
        std::printf("%-18s fastest %7.3f s\n", names[own], fastest[own]);
    std::printf("nlohmann-json / take_export's own: %.2f\n", fastest[0] / fastest[1]);
    return 0;
}
