// Angles frame after frame: slow spins through several turns and random
// smooth motion at 120 fps give curves without jumps, whose changes are no
// larger than the rotation's own change allows, and a smooth path of angles
// comes back as it was, through +-180 and through +-90 of the middle angle.
#include <algorithm>
#include <array>
#include <cmath>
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
using take_export::axis_rotation;
using take_export::xyz_angles;
using take_export::xyz_closest_to;

// Converts a motion frame by frame and checks every step against the
// rotation's own change d (in degrees): with w the angular velocity,
// w = dx X + dy Rx(x) Y + dz Rx(x) Ry(y) Z, so |dy| <= d and |dx|, |dz| <=
// d (1 + 1 / cos y) over the step. Returns the angles.
std::vector<xyz_angles> follow(std::vector<quaternion> const& motion, std::string const& what) {
    std::vector<xyz_angles> angles;
    xyz_angles previous{};
    for (std::size_t frame = 0; frame < motion.size(); ++frame) {
        xyz_angles const now = xyz_closest_to(motion[frame], previous);
        std::string const where = what + " frame " + std::to_string(frame);
        EXPECT_LE(angle_between(rotation_of(now), motion[frame]), exact) << where;
        if (frame > 0) {
            double const turned = angle_between(motion[frame - 1], motion[frame]) / radian;
            // Over the step the middle angle stays within `turned` of both
            // ends, so it comes no nearer a lock (+-90) than this.
            auto from_lock = [](double y) { return 90 - std::fabs(std::remainder(y, 180.0)); };
            double const nearest_lock = std::min(from_lock(now.y), from_lock(previous.y)) - turned;
            double const lowest_cos = std::sin(std::max(0.0, nearest_lock) * radian);
            double const tolerance = 1e-9;
            // Nearer a lock the nearest triple may be the other family, which
            // trades y for x and z; there the steps are the nearest ones
            // (closest_triple in continuous_xyz_test) and bounded only by a
            // half turn.
            double const bound = lowest_cos > 0.1 ? turned * (1 + 1 / lowest_cos) * 1.0001 + tolerance : 180;
            bool const within =
                std::fabs(now.x - previous.x) <= bound && std::fabs(now.z - previous.z) <= bound &&
                std::fabs(now.y - previous.y) <= (lowest_cos > 0.1 ? turned * 1.0001 + tolerance : 180);
            if (!within) {
                ADD_FAILURE() << where << ": turned " << turned << " degrees, angles moved by "
                              << now.x - previous.x << ", " << now.y - previous.y << ", "
                              << now.z - previous.z << " (at y " << now.y << ")";
                return angles;
            }
        }
        angles.push_back(now);
        previous = now;
    }
    return angles;
}

struct spin_case {
    std::size_t axis;
    double start;
};

void PrintTo(spin_case const& c, std::ostream* out) { *out << "axis " << c.axis << " from " << c.start; }

class SlowSpin : public ::testing::TestWithParam<spin_case> {};

TEST_P(SlowSpin, TurnsOneAngleSteadilyThroughFiveTurns) {
    auto const [axis, start] = GetParam();
    double const step = 0.75;
    std::vector<quaternion> motion;
    for (int frame = 0; frame <= 5 * 480; ++frame)
        motion.push_back(axis_rotation(axis, start + step * frame));
    auto const angles = follow(motion, "axis " + std::to_string(axis));
    ASSERT_EQ(angles.size(), motion.size());
    for (std::size_t frame = 0; frame < angles.size(); ++frame) {
        std::array<double, 3> const got{angles[frame].x, angles[frame].y, angles[frame].z};
        for (std::size_t other = 0; other < 3; ++other)
            ASSERT_NEAR(got[other], other == axis ? start + step * static_cast<double>(frame) : 0.0, 1e-9)
                << "axis " << axis << " frame " << frame << " angle " << other;
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, SlowSpin,
                         ::testing::Values(spin_case{0, 0}, spin_case{1, 0}, spin_case{2, 0},
                                           spin_case{0, -170}, spin_case{1, 170}, spin_case{1, -95},
                                           spin_case{2, 179.5}));

TEST(DiagonalSpin, HasNoJumpThroughThreeTurns) {
    for (std::array<double, 3> const axis :
         {std::array<double, 3>{1, 1, 1}, {1, -1, 0}, {0, 1, 1}, {-1, 2, 0.5}}) {
        double const length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        std::vector<quaternion> motion;
        for (int frame = 0; frame <= 3 * 720; ++frame) {
            double const half = 0.5 * frame / 2 * radian;
            double const s = std::sin(half) / length;
            motion.push_back({std::cos(half), s * axis[0], s * axis[1], s * axis[2]});
        }
        EXPECT_EQ(follow(motion, "diagonal").size(), motion.size());
    }
}

// Angular velocity in the joint's frame, a sum of slow waves, integrated at
// 120 frames per second for a minute.
std::vector<quaternion> smooth_motion(unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> amplitude(-3, 3), frequency(0.05, 2), phase(0, 6.3);
    std::array<std::array<double, 3>, 9> waves; // per axis: amplitude, frequency, phase, three waves each
    for (auto& wave : waves)
        wave = {amplitude(random), frequency(random), phase(random)};
    std::vector<quaternion> motion{random_rotation(random)};
    double const dt = 1.0 / 120;
    for (int frame = 1; frame < 120 * 60; ++frame) {
        double const t = frame * dt;
        std::array<double, 3> omega{};
        for (std::size_t k = 0; k < waves.size(); ++k)
            omega[k % 3] += waves[k][0] * std::sin(2 * pi * waves[k][1] * t + waves[k][2]);
        double const rate = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
        double const half = rate * dt / 2, s = rate > 0 ? std::sin(half) / rate : 0;
        motion.push_back(
            normalized(motion.back() * quaternion{std::cos(half), s * omega[0], s * omega[1], s * omega[2]}));
    }
    return motion;
}

TEST(RandomSmoothMotion, ChangesTheAnglesNoMoreThanTheRotationChanged) {
    for (unsigned seed = 1; seed <= 8; ++seed)
        EXPECT_EQ(follow(smooth_motion(seed), "seed " + std::to_string(seed)).size(), 120u * 60) << seed;
}

TEST(SmoothAnglePath, ComesBackUnchangedThroughBothSingularPlaces) {
    // x and z run through several turns (crossing +-180 many times), y
    // swings to +-135 and so through both gimbal locks.
    std::vector<xyz_angles> path;
    std::vector<quaternion> motion;
    for (int frame = 0; frame < 120 * 30; ++frame) {
        double const t = frame / 120.0;
        path.push_back({400 * std::sin(0.3 * t) + 90 * t, 135 * std::sin(0.7 * t + 0.2),
                        -700 * std::sin(0.11 * t) + 20 * std::cos(3 * t)});
        motion.push_back(rotation_of(path.back()));
    }
    auto const angles = follow(motion, "path");
    ASSERT_EQ(angles.size(), path.size());
    for (std::size_t frame = 0; frame < path.size(); ++frame) {
        ASSERT_NEAR(angles[frame].x, path[frame].x, 1e-8) << frame;
        ASSERT_NEAR(angles[frame].y, path[frame].y, 1e-8) << frame;
        ASSERT_NEAR(angles[frame].z, path[frame].z, 1e-8) << frame;
    }
}

} // namespace
