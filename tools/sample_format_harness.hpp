// What the sampled checks of the float and the double formatter share: the
// random sequence, patterns around a value, the jobs (listed patterns or
// random ones at one precision), their command line, and running them on
// threads against snprintf with a one-line report.
#ifndef ZUV_TOOLS_SAMPLE_FORMAT_HARNESS_HPP
#define ZUV_TOOLS_SAMPLE_FORMAT_HARNESS_HPP

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "float_format_check.hpp"

namespace sample_format {

inline std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// splitmix64: small, fast, and the same sequence in every build.
struct random_bits {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    std::uint32_t next32() { return static_cast<std::uint32_t>(next() >> 32); }
    // Uniform enough in [low, high] for picking test cases.
    std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + next() % (high - low + 1); }
};

// The pattern and its neighbours up to distance steps away on both sides,
// in both signs, staying within the finite values up to largest_finite.
template <class Bits>
void add_with_neighbours_up_to(std::vector<Bits>& out, Bits bits, Bits steps, Bits largest_finite) {
    Bits const sign_bit = Bits{1} << (8 * sizeof(Bits) - 1);
    Bits const magnitude = bits & ~sign_bit;
    Bits const low = magnitude > steps ? magnitude - steps : 0;
    Bits const high = std::min<Bits>(magnitude + steps, largest_finite);
    for (Bits m = low; m <= high; ++m) {
        out.push_back(m);
        out.push_back(m | sign_bit);
    }
}

inline void add_with_neighbours(std::vector<std::uint32_t>& out, std::uint32_t bits, std::uint32_t steps) {
    add_with_neighbours_up_to<std::uint32_t>(out, bits, steps, 0x7f7fffffu);
}

inline void add_with_neighbours(std::vector<std::uint64_t>& out, std::uint64_t bits, std::uint64_t steps) {
    add_with_neighbours_up_to<std::uint64_t>(out, bits, steps, 0x7fefffffffffffffu);
}

struct options {
    std::uint64_t random_per_precision;
    std::uint64_t seed;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
};

// Reads --random N, --seed S and --threads N over the defaults in o; false,
// after the usage line, for anything else.
inline bool read_options(int argc, char** argv, char const* program, options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string const option = argv[i];
        std::uint64_t const value = std::strtoull(argv[i + 1], nullptr, 10);
        if (option == "--random")
            o.random_per_precision = value;
        else if (option == "--seed")
            o.seed = value;
        else if (option == "--threads")
            o.threads = static_cast<unsigned>(std::max<std::uint64_t>(1, value));
        else {
            std::cerr << "usage: " << program << " [--random N] [--seed S] [--threads N]\n";
            return false;
        }
    }
    return true;
}

// One unit of work: a list of patterns, or random_count random patterns
// from a seed, checked at one precision.
template <class Bits>
struct job {
    long long precision;
    std::vector<Bits> const* listed;
    std::uint64_t random_count;
    std::uint64_t seed;
};

// The jobs of one precision: random_count random patterns in slices (so
// that the threads share them evenly), every class, and the rounding
// boundaries and exact ties (indexed by precision - 1) of the precision
// and the ones beside it.
template <class Bits>
void add_jobs(std::vector<job<Bits>>& jobs, long long precision, std::uint64_t random_count,
              std::uint64_t slice, random_bits& random, std::vector<std::vector<Bits>> const& classes,
              std::vector<std::vector<Bits>> const& boundaries, std::vector<std::vector<Bits>> const& ties) {
    for (std::uint64_t done = 0; done < random_count; done += slice)
        jobs.push_back({precision, nullptr, std::min(slice, random_count - done), random.next()});
    for (auto const& listed : classes)
        jobs.push_back({precision, &listed, 0, 0});
    auto const last = static_cast<long long>(boundaries.size());
    for (long long own = std::max(1LL, precision - 1); own <= std::min(last, precision + 1); ++own) {
        jobs.push_back({precision, &boundaries[static_cast<std::size_t>(own - 1)], 0, 0});
        jobs.push_back({precision, &ties[static_cast<std::size_t>(own - 1)], 0, 0});
    }
}

// Runs the jobs on o.threads threads: check(bits, precision, log) for each
// pattern, draw(random) making the random ones. Prints "checked N <what>;
// mismatches M; ..." and the first mismatches; returns the exit status.
template <class Bits, class Check, class Draw>
int run(std::vector<job<Bits>> const& jobs, options const& o, std::string const& what, Check check,
        Draw draw) {
    float_format_check::mismatch_log log;
    std::atomic<std::size_t> next_job{0};
    std::atomic<std::uint64_t> checked{0};
    auto const work = [&] {
        for (std::size_t index; (index = next_job.fetch_add(1)) < jobs.size();) {
            job<Bits> const& next = jobs[index];
            if (next.listed) {
                for (Bits const bits : *next.listed)
                    check(bits, next.precision, log);
                checked.fetch_add(next.listed->size());
            } else {
                random_bits random{next.seed};
                for (std::uint64_t i = 0; i < next.random_count; ++i)
                    check(draw(random), next.precision, log);
                checked.fetch_add(next.random_count);
            }
        }
    };
    auto const start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < o.threads; ++t)
        workers.emplace_back(work);
    for (auto& worker : workers)
        worker.join();
    std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;

    std::cout << "checked " << checked.load() << " " << what << "; mismatches " << log.count() << "; seed "
              << o.seed << "; " << elapsed.count() << " s, " << o.threads << " threads, " << sizeof(void*) * 8
              << "-bit build\n";
    log.print(std::cout);
    return log.count() == 0 ? 0 : 1;
}

} // namespace sample_format

#endif
