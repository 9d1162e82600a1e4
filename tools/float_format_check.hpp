// Compares the plug-in's float and double formatters with the C library's
// printf for one bit pattern at one precision, and keeps a thread-safe
// record of the differences found.
#ifndef ZUV_TOOLS_FLOAT_FORMAT_CHECK_HPP
#define ZUV_TOOLS_FLOAT_FORMAT_CHECK_HPP

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "bvh/number_format.hpp"

namespace float_format_check {

inline float float_from_bits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The precision handed to snprintf. Above 800 glibc needs a work buffer as
// large as the precision (2^31 - 1 takes 25 s on x86-64 and fails on
// i386), while a float has at most 112 significant digits and a double at
// most 767, so every precision from 800 on prints the same text; 800
// stands in for them.
inline int reference_precision(long long precision) {
    return static_cast<int>(std::min<long long>(precision, ZUV::bvh::largest_useful_precision));
}

struct mismatch {
    // A float's pattern, or a double's when is_double.
    std::uint64_t bits;
    bool is_double;
    long long precision;
    std::string ours;
    std::string reference;
};

class mismatch_log {
public:
    static constexpr std::size_t kept = 10;

    void add(mismatch found) {
        count_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> const lock(mutex_);
        if (first_.size() < kept)
            first_.push_back(std::move(found));
    }

    std::uint64_t count() const { return count_.load(); }

    void print(std::ostream& out) const {
        std::lock_guard<std::mutex> const lock(mutex_);
        for (auto const& found : first_) {
            char bits[24];
            std::snprintf(bits, sizeof bits, found.is_double ? "%016llx" : "%08llx",
                          static_cast<unsigned long long>(found.bits));
            out << "  mismatch: bits 0x" << bits << " precision " << found.precision << ": ours \""
                << found.ours << "\", printf \"" << found.reference << "\"\n";
        }
    }

private:
    std::atomic<std::uint64_t> count_{0};
    mutable std::mutex mutex_;
    std::vector<mismatch> first_;
};

// True when format_general gives exactly what printf("%.*g") gives for the
// float widened to double.
inline bool check(std::uint32_t bits, long long precision, mismatch_log& log) {
    float const value = float_from_bits(bits);
    char ours[ZUV::bvh::float_buffer_size];
    char* const end = ZUV::bvh::format_general(ours, value, static_cast<std::streamsize>(precision));
    char reference[ZUV::bvh::number_buffer_size];
    int const length = std::snprintf(reference, sizeof reference, "%.*g", reference_precision(precision),
                                     static_cast<double>(value));
    auto const our_length = end - ours;
    if (length == our_length && std::memcmp(ours, reference, static_cast<std::size_t>(length)) == 0)
        return true;
    log.add({bits, false, precision,
             std::string(ours, static_cast<std::size_t>(std::max<long>(our_length, 0))),
             std::string(reference, static_cast<std::size_t>(std::max(length, 0)))});
    return false;
}

// The same for a double and the formatter of the hierarchy's numbers.
inline bool check_double(std::uint64_t bits, long long precision, mismatch_log& log) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    char ours[ZUV::bvh::number_buffer_size];
    char* const end = ZUV::bvh::format_general(ours, value, static_cast<std::streamsize>(precision));
    char reference[ZUV::bvh::number_buffer_size];
    int const length =
        std::snprintf(reference, sizeof reference, "%.*g", reference_precision(precision), value);
    auto const our_length = end - ours;
    if (length == our_length && std::memcmp(ours, reference, static_cast<std::size_t>(length)) == 0)
        return true;
    log.add({bits, true, precision,
             std::string(ours, static_cast<std::size_t>(std::max<long>(our_length, 0))),
             std::string(reference, static_cast<std::size_t>(std::max(length, 0)))});
    return false;
}

} // namespace float_format_check

#endif
