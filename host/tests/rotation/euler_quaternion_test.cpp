// Euler angles of every order into quaternions: the listed order of
// composition, and exact quarter and half turns however large the angle.
#include <array>
#include <cstddef>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

#include "host/rotation/euler_quaternion.hpp"
#include "host/tests/rotation/rotation_checks.hpp"

namespace {

using namespace rotation_checks;
using take_export::half_angle_of_degrees;
using take_export::quaternion_from_euler_degrees;
using take_export::rotation_form;

struct order_case {
    rotation_form form;
    std::array<std::size_t, 3> axes; // in the order the form lists them
};

void PrintTo(order_case const& c, std::ostream* out) { *out << take_export::rotation_form_name_of(c.form); }

class EulerOrder : public ::testing::TestWithParam<order_case> {};

TEST_P(EulerOrder, ComposesTheAxesInTheListedOrder) {
    auto const& c = GetParam();
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> angle(-400, 400);
    for (int sample = 0; sample < 2000; ++sample) {
        double const first = angle(random), second = angle(random), third = angle(random);
        matrix const expected =
            multiply(multiply(axis_matrix(c.axes[0], first), axis_matrix(c.axes[1], second)),
                     axis_matrix(c.axes[2], third));
        auto const q = quaternion_from_euler_degrees(c.form, first, second, third);
        ASSERT_NEAR(take_export::dot(q, q), 1.0, 1e-15);
        ASSERT_LT(largest_difference(matrix_of(q), expected), 1e-14)
            << first << " " << second << " " << third;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EulerOrder,
    ::testing::Values(order_case{rotation_form::xyz, {0, 1, 2}}, order_case{rotation_form::xzy, {0, 2, 1}},
                      order_case{rotation_form::yxz, {1, 0, 2}}, order_case{rotation_form::yzx, {1, 2, 0}},
                      order_case{rotation_form::zxy, {2, 0, 1}}, order_case{rotation_form::zyx, {2, 1, 0}}));

TEST(EulerOrderByHand, IsNotTheReverseOrder) {
    // By hand, apart from the matrix helpers: Rz(90) Rx(90) takes Y to Z
    // (Rx(90) turns Y into Z, which Rz keeps); Rx(90) Rz(90) would take it
    // to -X.
    auto const m = matrix_of(quaternion_from_euler_degrees(rotation_form::zxy, 90, 90, 0));
    EXPECT_NEAR(m[1], 0, 1e-15);
    EXPECT_NEAR(m[4], 0, 1e-15);
    EXPECT_NEAR(m[7], 1, 1e-15);
}

struct half_angle_case {
    double degrees, sine, cosine;
};

TEST(HalfAngleOfDegrees, IsExactAtHalfTurnsOfTheHalfAngle) {
    for (auto const& c :
         {half_angle_case{0, 0, 1}, half_angle_case{180, 1, 0}, half_angle_case{-180, -1, 0},
          half_angle_case{360, 0, -1}, half_angle_case{540, -1, 0}, half_angle_case{720, 0, 1},
          half_angle_case{-900, -1, 0}, half_angle_case{360e9 + 180, 1, 0}}) {
        auto const half = half_angle_of_degrees(c.degrees);
        EXPECT_EQ(half.sine, c.sine) << c.degrees;
        EXPECT_EQ(half.cosine, c.cosine) << c.degrees;
    }
}

TEST(HalfAngleOfDegrees, LosesNothingToWholeTurns) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> angle(-180, 180);
    for (int sample = 0; sample < 1000; ++sample) {
        // Whole degrees plus a binary fraction, so that adding turns is exact.
        double const degrees = std::round(angle(random)) + 0.125 * (sample % 8);
        auto const near = half_angle_of_degrees(degrees);
        auto const far = half_angle_of_degrees(degrees + 360.0 * 1e9);
        // The half angle moves by 5e8 whole turns.
        EXPECT_EQ(near.sine, far.sine) << degrees;
        EXPECT_EQ(near.cosine, far.cosine) << degrees;
        EXPECT_NEAR(near.sine, std::sin(degrees / 2 * radian), 3e-16) << degrees;
        EXPECT_NEAR(near.cosine, std::cos(degrees / 2 * radian), 3e-16) << degrees;
    }
}

} // namespace
