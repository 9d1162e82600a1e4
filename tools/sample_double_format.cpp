// The double formatter (offsets, frame time, and every float above
// precision 9 once widened) against snprintf: random bit patterns across
// precisions, plus the classes of doubles where formatters go wrong.
// Quick enough for every CI run.
//
//   sample_double_format [--random N] [--seed S] [--threads N]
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

typedef std::vector<std::uint64_t> patterns;

using sample_format::add_with_neighbours;
using sample_format::bits_of;
using sample_format::random_bits;

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;

patterns special_values() {
    patterns out = {0,
                    sign_bit,
                    0x7ff0000000000000u,
                    0xfff0000000000000u,
                    0x7ff8000000000000u,
                    0xfff8000000000000u,
                    0x7ff0000000000001u,
                    0xffffffffffffffffu};
    add_with_neighbours(out, bits_of(DBL_MAX), 32);
    add_with_neighbours(out, bits_of(DBL_MIN), 32);
    add_with_neighbours(out, 1, 32);
    return out;
}

patterns subnormals(random_bits& random) {
    patterns out;
    for (int i = 0; i < 2000; ++i)
        out.push_back(random.next() & 0x800fffffffffffffu);
    for (int bit = 0; bit < 52; ++bit)
        add_with_neighbours(out, std::uint64_t{1} << bit, 1);
    return out;
}

patterns powers_of_ten_and_two() {
    patterns out;
    for (int exponent = -324; exponent <= 308; ++exponent) {
        double const power = std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr);
        if (std::isfinite(power) && power != 0)
            add_with_neighbours(out, bits_of(power), 2);
    }
    for (int exponent = -1074; exponent <= 1023; ++exponent)
        add_with_neighbours(out, bits_of(std::ldexp(1.0, exponent)), 1);
    return out;
}

// Short binary expansions: small odd numbers scaled by powers of two, and
// the integers a take's counts and offsets often are.
patterns short_significands() {
    patterns out;
    for (std::uint64_t m = 1; m < 512; m += 2)
        for (int exponent = -70; exponent <= 70; exponent += 3)
            out.push_back(bits_of(std::ldexp(static_cast<double>(m), exponent)));
    for (std::uint64_t n = 0; n <= 20000; ++n)
        out.push_back(bits_of(static_cast<double>(n)));
    return out;
}

// Doubles next to d.dd..d5 * 10^x (precision + 1 digits), where rounding
// to precision digits changes.
patterns rounding_boundaries(int precision, random_bits& random) {
    patterns out;
    std::string lowest = "1" + std::string(static_cast<std::size_t>(precision - 1), '0');
    for (int exponent = -320; exponent <= 308; exponent += 7) {
        std::string digits = lowest;
        for (std::size_t i = 1; i < digits.size(); ++i)
            digits[i] = static_cast<char>('0' + random.between(0, 9));
        digits[0] = static_cast<char>('1' + random.between(0, 8));
        std::string const text = digits + "5e" + std::to_string(exponent - precision);
        double const boundary = std::strtod(text.c_str(), nullptr);
        if (std::isfinite(boundary) && boundary != 0)
            add_with_neighbours(out, bits_of(boundary), 2);
    }
    return out;
}

// Exact ties between two precision-digit decimals: (2n + 1) * 5^s * 2^(s-1)
// for s >= 0, and j / 2^(1-s) with 2n + 1 = j * 5^-s for s < 0, wherever
// that is a double.
patterns exact_ties(int precision, random_bits& random) {
    patterns out;
    if (precision > 16)
        return out;
    std::uint64_t const lowest_odd = 2 * static_cast<std::uint64_t>(std::pow(10.0, precision - 1)) + 1;
    std::uint64_t const highest_odd = 2 * static_cast<std::uint64_t>(std::pow(10.0, precision)) - 1;
    std::uint64_t const significand_limit = std::uint64_t{1} << 53;
    auto add_some = [&](std::uint64_t first, std::uint64_t last, std::uint64_t factor, int exponent) {
        first |= 1;
        if (first > last)
            return;
        std::uint64_t const odd_count = (last - first) / 2 + 1;
        for (int i = 0; i < 16; ++i) {
            std::uint64_t const odd = first + 2 * random.between(0, odd_count - 1);
            add_with_neighbours(out, bits_of(std::ldexp(static_cast<double>(odd * factor), exponent)), 1);
        }
    };
    std::uint64_t five_power = 1;
    for (int s = 0; lowest_odd < significand_limit / five_power; ++s, five_power *= 5)
        add_some(lowest_odd, std::min(highest_odd, (significand_limit - 1) / five_power), five_power, s - 1);
    five_power = 5;
    for (int u = 1; five_power <= highest_odd; ++u, five_power *= 5)
        add_some((lowest_odd + five_power - 1) / five_power,
                 std::min(highest_odd / five_power, significand_limit - 1), 1, -(u + 1));
    return out;
}

// Offsets, positions and angles of the size a take holds, and frame times.
patterns everyday_values(random_bits& random, int count) {
    patterns out;
    for (int i = 0; i < count; ++i) {
        double const unit = static_cast<double>(random.next() >> 11) / 9007199254740992.0;
        out.push_back(bits_of((unit - 0.5) * 720.0));
        out.push_back(bits_of(1.0 / static_cast<double>(random.between(1, 1000))));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    sample_format::options o{100'000, 20261224};
    if (!sample_format::read_options(argc, argv, "sample_double_format", o))
        return 2;

    random_bits random{o.seed};
    std::vector<patterns> const classes = {special_values(), subnormals(random), powers_of_ten_and_two(),
                                           short_significands(), everyday_values(random, 20000)};
    std::vector<patterns> boundaries, ties;
    for (int precision = 1; precision <= 17; ++precision) {
        boundaries.push_back(rounding_boundaries(precision, random));
        ties.push_back(exact_ties(precision, random));
    }

    std::vector<long long> precisions;
    for (long long precision = 1; precision <= 20; ++precision)
        precisions.push_back(precision);
    for (long long const large :
         {25LL, 40LL, 100LL, 400LL, 766LL, 767LL, 800LL, 801LL, static_cast<long long>(INT_MAX)})
        precisions.push_back(large);

    // Long texts cost snprintf as much as us: the long precisions get a
    // tenth of the random patterns.
    std::vector<sample_format::job<std::uint64_t>> jobs;
    for (long long const precision : precisions) {
        std::uint64_t const count = precision <= 20 ? o.random_per_precision : o.random_per_precision / 10;
        sample_format::add_jobs(jobs, precision, count, 20'000, random, classes, boundaries, ties);
    }
    return sample_format::run(
        jobs, o,
        "(double, precision) pairs at precisions 1-20, 25, 40, 100, 400, 766, 767, 800, "
        "801, " +
            std::to_string(INT_MAX),
        float_format_check::check_double, [](random_bits& r) { return r.next(); });
}
