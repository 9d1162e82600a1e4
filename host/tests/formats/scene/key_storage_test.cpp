// Keys held compactly read back as given, bit for bit: floats while every
// value is one exactly, doubles from the first that is not, floats left
// in a shared buffer until changed; key times shared by copies.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/scene/key_storage.hpp"
#include "host/formats/scene/scene_transform.hpp"

namespace {

using namespace take_export;

std::uint64_t bits(double value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

void expect_same(key_values<vec3> const& held, std::vector<vec3> const& given) {
    ASSERT_EQ(held.size(), given.size());
    for (std::size_t k = 0; k < given.size(); ++k)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(bits(held[k][c]), bits(given[k][c])) << "key " << k << " component " << c;
}

TEST(KeyStorage, ValuesReadBackBitForBit) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct value_case {
        char const* what;
        vec3 value;
        bool single; // stays in floats
    };
    value_case const cases[] = {
        {"floats", {0.5, -1.25f, 0.1f}, true},
        {"a negative zero", {-0.0, 0, 1}, true},
        {"the largest float and the smallest subnormal one", {FLT_MAX, FLT_TRUE_MIN, -FLT_MAX}, true},
        {"a double a float does not hold", {0.1, 0, 0}, false},
        {"a normalized short", {12345 / 32767.0, 0, 0}, false},
        {"beyond a float's range", {1e300, 0, 0}, false},
        {"an infinity", {std::numeric_limits<double>::infinity(), 0, 0}, false},
        {"a double below a float's smallest", {1e-50, 0, 0}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // After float keys, so that the turn to doubles keeps those too.
        std::vector<vec3> const given{{1, 2, 3}, {0.25f, 0.3f, -7}, c.value, {4, 5, 6}};
        key_values<vec3> const held(given);
        EXPECT_EQ(held.in_single_precision(), c.single);
        expect_same(held, given);
    }
    // Floats as the file keeps them, then NaN: the track turns to doubles
    // and keeps every bit.
    key_values<vec3> held;
    held.push_back_floats({1, 2, 3.1f});
    held.push_back({nan, 0, 0});
    EXPECT_FALSE(held.in_single_precision());
    EXPECT_EQ(bits(held[1][0]), bits(nan));
    EXPECT_EQ(bits(held[0][2]), bits(3.1f));
    held.push_back_floats({0.7f, 0, 0});
    EXPECT_EQ(bits(held[2][0]), bits(0.7f));
}

TEST(KeyStorage, ChangedValuesAreHeldAsGiven) {
    key_values<vec3> held{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    held.set(1, {0.5, 0.5, 0.5});
    EXPECT_TRUE(held.in_single_precision());
    held.set(2, {0.1, 0.2, 0.3});
    EXPECT_FALSE(held.in_single_precision());
    held.pop_back();
    expect_same(held, {{1, 2, 3}, {0.5, 0.5, 0.5}});
    held.assign(2, {0.25, 0, 0});
    EXPECT_TRUE(held.in_single_precision());
    expect_same(held, {{0.25, 0, 0}, {0.25, 0, 0}});
}

TEST(KeyStorage, BorrowedFloatsReadInPlaceUntilChanged) {
    // Two quaternions kept x, y, z, w, with a float that is no short
    // decimal and a negative zero among them.
    std::vector<float> const file{0.1f, -0.0f, 0.3f, 0.9f, -0.5f, 0.5f, 0.25f, 0.625f};
    auto const buffer = std::make_shared<std::vector<unsigned char>>(file.size() * sizeof(float) + 1);
    // One byte in, so that the floats lie off their alignment.
    std::memcpy(buffer->data() + 1, file.data(), file.size() * sizeof(float));
    key_values<quat> held = key_values<quat>::borrowed(buffer, buffer->data() + 1, 2, true);
    ASSERT_TRUE(held.is_borrowed());
    EXPECT_TRUE(held.in_single_precision());
    ASSERT_EQ(held.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(bits(held[k][c]), bits(file[4 * k + (c + 3) % 4])) << "key " << k << " component " << c;
    quat block[2];
    held.read(0, 2, block);
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(bits(block[k][c]), bits(held[k][c]));
    // A copy shares the buffer; a change makes the changed one its own.
    key_values<quat> const copy = held;
    held.set(1, {1, 0, 0, 0});
    EXPECT_FALSE(held.is_borrowed());
    EXPECT_TRUE(copy.is_borrowed());
    EXPECT_EQ(bits(held[0][1]), bits(0.1f));
    EXPECT_EQ(bits(held[0][2]), bits(-0.0f));
    EXPECT_EQ(held[1], (quat{1, 0, 0, 0}));
    EXPECT_EQ(bits(copy[1][0]), bits(0.625f));
    // Vectors keep their order.
    key_values<vec3> const points = key_values<vec3>::borrowed(buffer, buffer->data() + 1, 2, false);
    EXPECT_EQ(bits(points[1][0]), bits(file[3]));
    EXPECT_EQ(bits(points[1][2]), bits(file[5]));
}

TEST(KeyStorage, CopiedTimesAreSharedAndEqual) {
    key_times const times{0, 0.5, 1};
    key_times const copy = times;
    EXPECT_EQ(&copy.list(), &times.list());
    EXPECT_EQ(copy.list(), (std::vector<double>{0, 0.5, 1}));
    EXPECT_TRUE(key_times().empty());
    EXPECT_EQ(key_times().size(), 0u);
}

} // namespace
