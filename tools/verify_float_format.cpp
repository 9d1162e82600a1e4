// Checks the plug-in's float formatter against snprintf for every one of
// the 2^32 float bit patterns at the precisions given on the command line,
// on all cores.
//
//   verify_float_format [--threads N] PRECISION...
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "float_format_check.hpp"

namespace {

// Patterns are handed out in blocks so that threads rarely touch the
// shared counter.
constexpr std::uint64_t block_size = std::uint64_t{1} << 20;
// One past the last pattern, 0xffffffff, so it needs 64 bits; at 2^20 patterns a block it makes
// 4096 whole blocks.
constexpr std::uint64_t pattern_count = std::uint64_t{1} << 32;

// Body of each worker thread: it claims blocks until none are left, sharing next_block and log
// with the other workers.
void check_blocks(long long precision, std::atomic<std::uint64_t>& next_block,
                  float_format_check::mismatch_log& log) {
    for (;;) {
        // The atomic add gives each block to one thread only. Block 4095 starts at 4293918720 and
        // is the last; a draw of 4096 or more ends the thread.
        std::uint64_t const first = next_block.fetch_add(1) * block_size;
        if (first >= pattern_count)
            return;
        // The counter is 64 bits wide because the last block ends at 2^32, which a 32-bit counter
        // would never reach: it would wrap to 0 and loop forever.
        for (std::uint64_t bits = first; bits < first + block_size; ++bits)
            float_format_check::check(static_cast<std::uint32_t>(bits), precision, log);
    }
}

int usage() {
    std::cerr << "usage: verify_float_format [--threads N] PRECISION...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // hardware_concurrency() may return 0 when the count is unknown.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<long long> precisions;
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        // A trailing --threads without a value falls through to the usage message.
        if (argument == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
        else if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos)
            precisions.push_back(std::strtoll(argument.c_str(), nullptr, 10));
        else
            return usage();
    }
    if (precisions.empty())
        return usage();

    std::uint64_t total_mismatches = 0;
    for (long long const precision : precisions) {
        // Log and counter start afresh for each precision; a used counter is already past the last
        // block, so new workers would stop at once.
        float_format_check::mismatch_log log;
        std::atomic<std::uint64_t> next_block{0};
        auto const start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back(check_blocks, precision, std::ref(next_block), std::ref(log));
        for (auto& worker : workers)
            worker.join();
        std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
        std::cout << "precision " << precision << ": " << pattern_count << " patterns, mismatches "
                  << log.count() << ", " << elapsed.count() << " s, " << threads << " threads, "
                  << sizeof(void*) * 8 << "-bit build\n";
        log.print(std::cout);
        std::cout.flush();
        total_mismatches += log.count();
    }
    // The total is reduced to 0 or 1 because systems that keep only eight bits of the status would
    // show 256 mismatches as success.
    return total_mismatches == 0 ? 0 : 1;
}
