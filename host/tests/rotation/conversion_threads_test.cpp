// conversion_threads gives a short take one thread and a long one a few,
// never more than the cores it is offered.
#include <cstdint>
#include <tuple>

#include <gtest/gtest.h>

#include "host/rotation/conversion_threads.hpp"

namespace {

// Checks the thread count chosen for a number of offered cores and an amount of work in joint
// frames, that is, frames times joints. Each tuple holds the cores, the work and the expected
// count, in that order.
class ConversionThreads : public ::testing::TestWithParam<std::tuple<unsigned, std::uint64_t, unsigned>> {};

TEST_P(ConversionThreads, AreWorthTheirStartAndBounded) {
    auto const [available, joint_frames, expected] = GetParam();
    EXPECT_EQ(take_export::conversion_threads(available, joint_frames), expected);
}

// The second thread comes at exactly 400000 joint frames. The long take has 432000 * 21 = 9072000:
// it gets 8 of 16 cores, all 3 of 3, and still one thread when 0 cores are reported.
INSTANTIATE_TEST_SUITE_P(Takes, ConversionThreads,
                         ::testing::Values(std::make_tuple(16u, std::uint64_t{0}, 1u),
                                           std::make_tuple(16u, std::uint64_t{240 * 21}, 1u),
                                           std::make_tuple(16u, std::uint64_t{399999}, 1u),
                                           std::make_tuple(16u, std::uint64_t{400000}, 2u),
                                           std::make_tuple(16u, std::uint64_t{432000} * 21, 8u),
                                           std::make_tuple(3u, std::uint64_t{432000} * 21, 3u),
                                           std::make_tuple(1u, std::uint64_t{432000} * 21, 1u),
                                           std::make_tuple(0u, std::uint64_t{432000} * 21, 1u)));

// The count depends on the machine, so only its lower bound can be tested.
TEST(ConversionThreads, AvailableCoresAreAtLeastOne) { EXPECT_GE(take_export::available_cores(), 1u); }

} // namespace
