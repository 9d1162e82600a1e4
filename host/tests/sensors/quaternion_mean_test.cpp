// The mean of orientations: whatever the samples' signs, the centre of a
// symmetric spread, and the middle of two turns about one axis.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "host/rotation/euler_quaternion.hpp"
#include "host/sensors/quaternion_mean.hpp"
#include "host/sensors/quaternion_slerp.hpp"
#include "host/sensors/sensor_axes.hpp"

namespace {

double const degree = 3.14159265358979323846 / 180;

using take_export::axis_rotation;
using take_export::quaternion;
using take_export::quaternion_mean;

quaternion negated(quaternion const& q) { return {-q.w, -q.x, -q.y, -q.z}; }

// How far two orientations are apart, as the shorter of |a - b| and
// |a + b| (half the angle between them, for small angles). Finer than the
// angle by acos, which cannot tell anything below 3e-8 from 1.
double apart(quaternion const& a, quaternion const& b) {
    auto const length = [](double w, double x, double y, double z) {
        return std::sqrt(w * w + x * x + y * y + z * z);
    };
    return std::min(length(a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z),
                    length(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z));
}

TEST(QuaternionMean, FindsTheCentreOfASymmetricSpreadWhateverTheSigns) {
    quaternion const centre = axis_rotation(2, 70) * axis_rotation(0, -35) * axis_rotation(1, 120);
    for (double spread : {1.0, 5.0, 30.0}) {
        quaternion_mean mean;
        int sample = 0;
        for (std::size_t axis = 0; axis < 3; ++axis)
            for (double sign : {-1.0, 1.0}) {
                quaternion const q = centre * axis_rotation(axis, sign * spread);
                mean.add(sample++ % 2 == 0 ? q : negated(q));
            }
        EXPECT_LT(apart(mean.mean(), centre), 1e-9) << "spread " << spread;
    }
}

TEST(QuaternionMean, IsTheOrientationWhereAComponentAverageVanishes) {
    // q and -q are one orientation; their component average is zero.
    quaternion const q = axis_rotation(1, 100);
    quaternion_mean mean;
    mean.add(q);
    mean.add(negated(q));
    quaternion const m = mean.mean();
    EXPECT_LT(apart(m, q), 1e-12);
    EXPECT_GE(m.w, 0);
    EXPECT_NEAR(take_export::dot(m, m), 1, 1e-12);
}

TEST(QuaternionMean, LiesHalfWayBetweenTwoTurnsAboutOneAxis) {
    quaternion_mean mean;
    mean.add(axis_rotation(0, 10));
    mean.add(negated(axis_rotation(0, 90)));
    EXPECT_LT(apart(mean.mean(), axis_rotation(0, 50)), 1e-12);
}

TEST(QuaternionSlerp, MovesAtAnEvenSpeedTheShorterWay) {
    quaternion const a = axis_rotation(2, 10), b = negated(axis_rotation(2, 70));
    for (double u : {0.0, 0.25, 0.5, 1.0})
        EXPECT_LT(apart(take_export::slerp(a, b, u), axis_rotation(2, 10 + 60 * u)), 1e-12) << u;
    // Close samples too, a quarter of the way.
    EXPECT_LT(apart(take_export::slerp(a, axis_rotation(2, 10.1), 0.25), axis_rotation(2, 10.025)), 1e-15);
    // The angle of a turn, also where acos would lose it.
    EXPECT_NEAR(take_export::turn_angle(a, negated(axis_rotation(2, 10 + 1e-7))), 1e-7 * degree, 1e-15);
    EXPECT_NEAR(take_export::turn_angle(a, axis_rotation(2, 130)), 120 * degree, 1e-14);
}

TEST(SensorAxes, TurnTheZUpWorldIntoTheYUpOne) {
    // A quarter turn about the sensors' Z (up) is one about the file's Y.
    quaternion const change = take_export::z_up_to_y_up();
    quaternion const yaw = change * axis_rotation(2, 90) * take_export::conjugate(change);
    EXPECT_LT(apart(yaw, axis_rotation(1, 90)), 1e-12);
    // x stays x; y becomes -z.
    EXPECT_LT(apart(change * axis_rotation(0, 30) * take_export::conjugate(change), axis_rotation(0, 30)),
              1e-12);
    EXPECT_LT(apart(change * axis_rotation(1, 30) * take_export::conjugate(change), axis_rotation(2, -30)),
              1e-12);
}

} // namespace
