// The sampled form of verify_float_format, quick enough for every CI run:
// random bit patterns across precisions, plus the classes of floats where
// formatters go wrong, each checked against snprintf.
//
//   sample_float_format [--random N] [--seed S] [--threads N]
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sample_format_harness.hpp"

namespace {

typedef std::vector<std::uint32_t> patterns;

using sample_format::add_with_neighbours;
using sample_format::bits_of;
using sample_format::random_bits;

patterns zeros_infinities_and_nans() {
    return {0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u,
            0x7f800001u, 0xff800001u, 0x7fbfffffu, 0xffbfffffu, 0x7fffffffu, 0xffffffffu};
}

patterns largest_and_smallest_magnitudes() {
    patterns out;
    add_with_neighbours(out, bits_of(FLT_MAX), 64);
    add_with_neighbours(out, bits_of(FLT_MIN), 64);
    add_with_neighbours(out, 1u, 64);
    return out;
}

patterns subnormals(random_bits& random) {
    patterns out;
    for (std::uint32_t m = 1; m < 0x800000u; m += 4099)
        out.push_back(m);
    for (int i = 0; i < 4096; ++i)
        out.push_back(random.next32() & 0x807fffffu);
    for (std::uint32_t m = 1; m <= 24; ++m)
        add_with_neighbours(out, std::uint32_t{1} << (m - 1), 2);
    return out;
}

patterns powers_of_ten_and_two() {
    patterns out;
    for (int exponent = -46; exponent <= 39; ++exponent) {
        float const power = std::strtof(("1e" + std::to_string(exponent)).c_str(), nullptr);
        if (std::isfinite(power) && power != 0)
            add_with_neighbours(out, bits_of(power), 4);
    }
    for (int exponent = -149; exponent <= 127; ++exponent)
        add_with_neighbours(out, bits_of(std::ldexp(1.0f, exponent)), 1);
    return out;
}

// Floats with few significant bits, whose decimal expansions are short:
// integers, halves, quarters and their like.
patterns short_significands() {
    patterns out;
    for (std::uint32_t m = 1; m < 1024; m += 2)
        for (int exponent = -40; exponent <= 30; ++exponent) {
            out.push_back(bits_of(std::ldexp(static_cast<float>(m), exponent)));
            out.push_back(bits_of(-std::ldexp(static_cast<float>(m), exponent)));
        }
    for (std::uint32_t n = 0; n <= 100000; ++n)
        out.push_back(bits_of(static_cast<float>(n)));
    return out;
}

// Floats close to where rounding to precision digits changes: the decimal
// d.dd..d5 (precision + 1 digits) times each power of ten, read as the
// nearest float, with neighbours. Some are exact ties, most lie just below
// or just above the boundary.
patterns rounding_boundaries(int precision, random_bits& random) {
    patterns out;
    auto const lowest = static_cast<std::uint64_t>(std::pow(10.0, precision - 1));
    auto const highest = lowest * 10 - 1;
    for (int exponent = -46; exponent <= 39; ++exponent) {
        std::uint64_t leading[] = {lowest, highest, random.between(lowest, highest),
                                   random.between(lowest, highest)};
        for (std::uint64_t const digits : leading) {
            std::string const text = std::to_string(digits) + "5e" + std::to_string(exponent - precision);
            float const boundary = std::strtof(text.c_str(), nullptr);
            if (std::isfinite(boundary) && boundary != 0)
                add_with_neighbours(out, bits_of(boundary), 3);
        }
    }
    return out;
}

// Floats that lie exactly halfway between two precision-digit decimals,
// (2n + 1)/2 * 10^s for n of precision digits. For s >= 0 that is
// (2n + 1) * 5^s * 2^(s-1), a float while (2n + 1) * 5^s < 2^24; for
// s < 0 it is j / 2^(1-s) with 2n + 1 = j * 5^-s.
patterns exact_ties(int precision, random_bits& random) {
    patterns out;
    std::uint64_t const lowest_odd = 2 * static_cast<std::uint64_t>(std::pow(10.0, precision - 1)) + 1;
    std::uint64_t const highest_odd = 2 * static_cast<std::uint64_t>(std::pow(10.0, precision)) - 1;
    std::uint64_t const significand_limit = std::uint64_t{1} << 24;
    auto add_odd_range = [&](std::uint64_t first, std::uint64_t last, std::uint64_t factor, int exponent) {
        first |= 1;
        if (first > last)
            return;
        std::uint64_t const odd_count = (last - first) / 2 + 1;
        auto add = [&](std::uint64_t odd) {
            float const tie = std::ldexp(static_cast<float>(odd * factor), exponent);
            add_with_neighbours(out, bits_of(tie), 1);
        };
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(odd_count, 48); ++i) {
            add(first + 2 * i);
            add(first + 2 * (odd_count - 1 - i));
            add(first + 2 * random.between(0, odd_count - 1));
        }
    };
    std::uint64_t five_power = 1;
    for (int s = 0; lowest_odd * five_power < significand_limit; ++s, five_power *= 5)
        add_odd_range(lowest_odd, std::min(highest_odd, (significand_limit - 1) / five_power), five_power,
                      s - 1);
    five_power = 5;
    for (int u = 1; five_power <= highest_odd; ++u, five_power *= 5)
        add_odd_range((lowest_odd + five_power - 1) / five_power,
                      std::min(highest_odd / five_power, significand_limit - 1), 1, -(u + 1));
    return out;
}

// Angles and positions of the size a take holds.
patterns everyday_values(random_bits& random, int count) {
    patterns out;
    for (int i = 0; i < count; ++i) {
        double const unit = static_cast<double>(random.next() >> 11) / 9007199254740992.0;
        out.push_back(bits_of(static_cast<float>((unit - 0.5) * 720.0)));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    sample_format::options o{2'500'000, 20261222};
    if (!sample_format::read_options(argc, argv, "sample_float_format", o))
        return 2;

    random_bits random{o.seed};
    std::vector<patterns> const classes = {zeros_infinities_and_nans(), largest_and_smallest_magnitudes(),
                                           subnormals(random),          powers_of_ten_and_two(),
                                           short_significands(),        everyday_values(random, 200000)};
    std::vector<patterns> boundaries, ties;
    for (int precision = 1; precision <= 17; ++precision) {
        boundaries.push_back(rounding_boundaries(precision, random));
        ties.push_back(exact_ties(precision, random));
    }

    std::vector<long long> precisions;
    for (long long precision = 1; precision <= 17; ++precision)
        precisions.push_back(precision);
    for (long long const large : {100LL, 800LL, 801LL, static_cast<long long>(INT_MAX)})
        precisions.push_back(large);

    // The fast path (precisions 1 to 9) gets the most random patterns, the
    // library path a tenth, the slow long-text precisions a fiftieth.
    std::vector<sample_format::job<std::uint32_t>> jobs;
    for (long long const precision : precisions) {
        std::uint64_t const count = precision <= 9    ? o.random_per_precision
                                    : precision <= 17 ? o.random_per_precision / 10
                                                      : o.random_per_precision / 50;
        sample_format::add_jobs(jobs, precision, count, 250'000, random, classes, boundaries, ties);
    }
    return sample_format::run(
        jobs, o, "(pattern, precision) pairs at precisions 1-17, 100, 800, 801, " + std::to_string(INT_MAX),
        float_format_check::check, [](random_bits& r) { return r.next32(); });
}
