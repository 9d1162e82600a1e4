// The conversion's own arc tangent: the C library's answers where they are
// exact, and within three units in the last place everywhere else, also next
// to the edges of its table where the reduced argument is largest.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "host/rotation/arc_tangent.hpp"

namespace {

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The error in units in the last place of the true angle; the reference is
// the long double atan2 (64 significant bits on x86).
double ulps_off(double y, double x) {
    long double const reference = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
    double const rounded = static_cast<double>(reference);
    double const ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
    double const angle = take_export::arc_tangent(y, x);
    return static_cast<double>(std::fabs(static_cast<long double>(angle) - reference)) / ulp;
}

struct exact_case {
    double y, x;
};

TEST(ArcTangent, GivesTheCLibrarysAnswerBitForBitWhereItIsExact) {
    double const z = 0.0;
    for (exact_case const c :
         {exact_case{z, z}, {-z, z},     {z, -z}, {-z, -z}, {1, z},      {-1, z},    {1, -z},
          {-1, -z},         {z, 1},      {-z, 1}, {z, -1},  {-z, -1},    {1, 1},     {-1, 1},
          {1e-300, 0},      {0, 1e-300}, {2, 0},  {0, -3},  {5e-324, 1}, {1, 5e-324}}) {
        double const ours = take_export::arc_tangent(c.y, c.x);
        double const theirs = std::atan2(c.y, c.x);
        EXPECT_EQ(bits_of(ours), bits_of(theirs)) << c.y << ", " << c.x << ": " << ours << " vs " << theirs;
    }
}

TEST(ArcTangent, IsWithinThreeUnitsInTheLastPlace) {
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> unit(-1, 1), exponent(-40, 40);
    for (int sample = 0; sample < 200000; ++sample) {
        double y = unit(random), x = unit(random);
        // Ratios far from 1 as well, both ways.
        if (sample % 3 == 1)
            y *= std::exp2(exponent(random));
        if (sample % 3 == 2)
            x *= std::exp2(exponent(random));
        ASSERT_LE(ulps_off(y, x), 3.0) << y << ", " << x;
    }
}

TEST(ArcTangent, IsWithinThreeUnitsInTheLastPlaceAtTheEdgesOfItsTable) {
    // y / x near an odd sixteenth is where the table entry changes and
    // the reduced argument is at its largest, on either side of it.
    std::mt19937_64 random(22);
    std::uniform_real_distribution<double> scale(0.5, 2), hair(-1e-6, 1e-6);
    for (int sixteenth = 1; sixteenth < 16; sixteenth += 2)
        for (int sample = 0; sample < 2000; ++sample) {
            double const x = scale(random);
            double const y = x * (sixteenth / 16.0 + hair(random));
            std::string const what = std::to_string(sixteenth) + "/16, " + std::to_string(sample);
            ASSERT_LE(ulps_off(y, x), 3.0) << what;
            ASSERT_LE(ulps_off(x, -y), 3.0) << what; // swapped, in the other quadrant
            ASSERT_LE(ulps_off(-y, -x), 3.0) << what;
        }
}

} // namespace
