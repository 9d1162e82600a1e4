// X, Y, Z angles of single rotations: they give back the rotation to double
// precision, they are the triple nearest the previous frame's, and at and
// near gimbal lock they stay finite and keep the previous frame's split.
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/euler_quaternion.hpp"
#include "host/tests/rotation/rotation_checks.hpp"

namespace {

using namespace rotation_checks;
using take_export::xyz_angles;
using take_export::xyz_closest_to;

double distance_squared(xyz_angles const& a, xyz_angles const& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

void expect_finite_and_close(xyz_angles const& a, xyz_angles const& previous, std::string const& what) {
    ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z)) << what;
    // Some triple lies within 180 of the previous one in each angle.
    EXPECT_LE(std::fabs(a.x - previous.x), 180 + 1e-9) << what;
    EXPECT_LE(std::fabs(a.y - previous.y), 180 + 1e-9) << what;
    EXPECT_LE(std::fabs(a.z - previous.z), 180 + 1e-9) << what;
}

struct rotation_family {
    char const* label;
    std::function<quaternion(std::mt19937_64&)> draw;
    bool ties = false;
};

// By name: GoogleTest would otherwise print the bytes, padding included.
void PrintTo(rotation_family const& family, std::ostream* out) { *out << family.label; }

class RoundTrip : public ::testing::TestWithParam<rotation_family> {};

TEST_P(RoundTrip, GivesBackTheRotationFromQAndFromMinusQ) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> far(-1000, 1000);
    for (int sample = 0; sample < 20000; ++sample) {
        quaternion const q = GetParam().draw(random);
        xyz_angles const previous =
            sample % 2 ? xyz_angles{far(random), far(random), far(random)} : xyz_angles{};
        xyz_angles const angles = xyz_closest_to(q, previous);
        std::string const what = "sample " + std::to_string(sample);
        expect_finite_and_close(angles, previous, what);
        ASSERT_LE(angle_between(rotation_of(angles), q), exact) << what;
        xyz_angles const negated = xyz_closest_to({-q.w, -q.x, -q.y, -q.z}, previous);
        if (GetParam().ties) {
            // A half turn from zero has two nearest triples.
            ASSERT_LE(angle_between(rotation_of(negated), q), exact) << what;
            ASSERT_NEAR(distance_squared(negated, previous), distance_squared(angles, previous), 1e-6)
                << what;
        } else {
            ASSERT_NEAR(negated.x, angles.x, 1e-9) << what;
            ASSERT_NEAR(negated.y, angles.y, 1e-9) << what;
            ASSERT_NEAR(negated.z, angles.z, 1e-9) << what;
        }
    }
}

quaternion near_lock(std::mt19937_64& random, double margin) {
    std::uniform_real_distribution<double> angle(-180, 180), hair(0, margin);
    bool const up = random() % 2;
    double const y = up ? 90 - hair(random) : -90 + hair(random);
    return rotation_of({angle(random), random() % 3 ? y : (up ? 90 : -90), angle(random)});
}

// Quarter and half turns about the axes and about diagonals, the identity.
quaternion special(std::mt19937_64& random) {
    static std::vector<std::array<double, 3>> const axes{
        {1, 0, 0},  {0, 1, 0},  {0, 0, 1}, {1, 1, 0},  {1, 0, 1},  {0, 1, 1}, {1, -1, 0},
        {1, 0, -1}, {0, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};
    static std::vector<double> const turns{0, 90, 180, -90, -180, 270, 360};
    auto const& axis = axes[static_cast<std::size_t>(random() % axes.size())];
    double const degrees = turns[static_cast<std::size_t>(random() % turns.size())];
    double const length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double const s = std::sin(degrees / 2 * radian) / length;
    return {std::cos(degrees / 2 * radian), s * axis[0], s * axis[1], s * axis[2]};
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, RoundTrip,
    ::testing::Values(rotation_family{"Random", random_rotation},
                      rotation_family{"WithinANanodegreeOfLock",
                                      [](std::mt19937_64& r) { return near_lock(r, 1e-9); }},
                      rotation_family{"WithinATenThousandthDegreeOfLock",
                                      [](std::mt19937_64& r) { return near_lock(r, 1e-4); }},
                      rotation_family{"QuarterAndHalfTurnsAndIdentity", special, true}),
    [](auto const& instance) { return std::string(instance.param.label); });

TEST(ClosestTriple, IsTheNearestOfAllEquivalentTriples) {
    // The reference: angles from the rotation matrix the textbook way, both
    // families, each angle moved by the whole turns nearest the previous one.
    // Away from the lock, where that reference is well conditioned.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> far(-2000, 2000);
    auto nearest = [](double value, double target) {
        return value + 360 * std::round((target - value) / 360);
    };
    int compared = 0;
    while (compared < 20000) {
        quaternion const q = random_rotation(random);
        matrix const m = matrix_of(q);
        double const y = std::asin(m[2]) / radian;
        if (std::fabs(y) > 85)
            continue;
        double const x = std::atan2(-m[5], m[8]) / radian, z = std::atan2(-m[1], m[0]) / radian;
        xyz_angles const previous{far(random), far(random), far(random)};
        xyz_angles best{};
        double best_distance = INFINITY;
        for (xyz_angles const& family : {xyz_angles{x, y, z}, xyz_angles{x + 180, 180 - y, z + 180}}) {
            xyz_angles const moved{nearest(family.x, previous.x), nearest(family.y, previous.y),
                                   nearest(family.z, previous.z)};
            if (distance_squared(moved, previous) < best_distance) {
                best_distance = distance_squared(moved, previous);
                best = moved;
            }
        }
        xyz_angles const angles = xyz_closest_to(q, previous);
        ASSERT_NEAR(angles.x, best.x, 1e-9) << compared;
        ASSERT_NEAR(angles.y, best.y, 1e-9) << compared;
        ASSERT_NEAR(angles.z, best.z, 1e-9) << compared;
        ++compared;
    }
}

struct lock_case {
    double y; // the middle angle of the rotation
    double split_x; // the sign of x in the combination the rotation leaves free
};

TEST(GimbalLock, KeepsThePreviousSplitAndTheFixedCombination) {
    // At y = 90 the rotation fixes x + z only, at y = -90 only x - z: the
    // other combination comes from the previous frame, and x + z (x - z)
    // takes the whole turn nearest to it.
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> angle(-180, 180), far(-1000, 1000);
    for (lock_case const c : {lock_case{90, 1}, lock_case{-90, -1}, lock_case{450, 1}, lock_case{270, -1}}) {
        for (int sample = 0; sample < 2000; ++sample) {
            xyz_angles const given{angle(random), c.y, 0};
            xyz_angles const previous{far(random), far(random) / 100 + c.y, far(random)};
            xyz_angles const angles = xyz_closest_to(rotation_of(given), previous);
            std::string const what = "y " + std::to_string(c.y) + " sample " + std::to_string(sample);
            expect_finite_and_close(angles, previous, what);
            ASSERT_LE(angle_between(rotation_of(angles), rotation_of(given)), exact) << what;
            // The free combination: x - z at +90, x + z at -90.
            double const free_now = angles.x - c.split_x * angles.z;
            double const free_before = previous.x - c.split_x * previous.z;
            ASSERT_NEAR(free_now, free_before, 1e-9) << what;
            // The fixed one, x + z at +90 (x - z at -90), is within half a
            // turn of the previous frame's.
            double const fixed_now = angles.x + c.split_x * angles.z;
            double const fixed_before = previous.x + c.split_x * previous.z;
            ASSERT_LE(std::fabs(fixed_now - fixed_before), 180 + 1e-9) << what;
        }
    }
}

TEST(GimbalLock, RoundingNoiseNearItDoesNotMoveTheSplit) {
    // The same pose, frame after frame, with a few units in the last place
    // of noise, at, and within a hair of, the lock: without care the weakly
    // fixed split would wander by thousandths of a degree with the noise.
    std::mt19937_64 random(13);
    std::uniform_int_distribution<int> ulps(-2, 2);
    auto jitter = [&](double v) {
        return v + ulps(random) * std::ldexp(std::numeric_limits<double>::epsilon(), -1);
    };
    for (double const hair : {0.0, 1e-12, 1e-10, 1e-9}) {
        for (double const y : {90 - hair, -90 + hair}) {
            quaternion const pose = rotation_of({37.5, y, -121.25});
            xyz_angles previous = xyz_closest_to(pose, {});
            xyz_angles const first = previous;
            for (int frame = 0; frame < 500; ++frame) {
                quaternion const noisy =
                    normalized({jitter(pose.w), jitter(pose.x), jitter(pose.y), jitter(pose.z)});
                xyz_angles const angles = xyz_closest_to(noisy, previous);
                std::string const what = "y " + std::to_string(y) + " frame " + std::to_string(frame);
                ASSERT_LE(angle_between(rotation_of(angles), noisy), exact) << what;
                ASSERT_NEAR(angles.x, first.x, 1e-9) << what;
                ASSERT_NEAR(angles.y, first.y, 1e-9) << what;
                ASSERT_NEAR(angles.z, first.z, 1e-9) << what;
                previous = angles;
            }
        }
    }
}

} // namespace
