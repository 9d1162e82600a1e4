// The built-in walk, looked at the way a reader shows it: world positions
// of its joints by forward kinematics, frame by frame, at several frame
// rates. A foot lands ahead of the body and stays where it landed while the
// body passes over it, nothing goes through the floor, the feet take turns.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/demo/demo_take.hpp"
#include "host/demo/walk_cycle.hpp"
#include "host/rotation/forward_kinematics.hpp"

namespace {

using take_export::forward_kinematics;
using take_export::joint_pose;
using take_export::point3;

double const leg_length = 82; // hip to ankle, straight
double const floor_contact = 0.05; // cm above the floor that count as touching it
// The sole, from the ankle in the foot's frame: the back of the heel (the
// skeleton ends at the ball of the foot, the Toe joint).
point3 const ankle_to_heel{0, -7, -5};

struct foot_points {
    point3 ankle, ball, heel;
};

struct side_track {
    std::string side;
    std::vector<foot_points> feet; // by frame
    std::vector<bool> on_floor;
    // X channels (degrees), by frame: the legs' turn forward (negative) and
    // back, the knee's bend, the foot's turn down (positive) against the
    // shank, and the upper arm's turn back.
    std::vector<double> hip, knee, ankle, arm;
};

struct walk_track {
    double fps = 0;
    std::vector<point3> hips;
    std::array<side_track, 2> sides;
};

std::size_t index_of(forward_kinematics const& kinematics, std::string const& name) {
    for (std::size_t joint = 0; joint < kinematics.joint_count(); ++joint)
        if (kinematics.name(joint) == name)
            return joint;
    ADD_FAILURE() << "no joint " << name;
    return 0;
}

point3 add(point3 const& a, point3 const& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
point3 turned(take_export::rotation3 const& m, point3 const& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
double ground_distance(point3 const& a, point3 const& b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }
double lowest(foot_points const& foot) { return std::min({foot.ankle[1], foot.ball[1], foot.heel[1]}); }

walk_track track_demo(double fps, std::uint32_t frames) {
    auto const take = take_export::demo_take(frames, fps);
    forward_kinematics const kinematics(take);
    walk_track track;
    track.fps = fps;
    std::size_t const hips = index_of(kinematics, "Hips");
    std::array<std::string, 2> const sides{"Left", "Right"};
    std::vector<joint_pose> poses;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        kinematics.pose(frame, poses);
        track.hips.push_back(poses[hips].position);
        for (std::size_t s = 0; s < 2; ++s) {
            side_track& side = track.sides[s];
            side.side = sides[s];
            joint_pose const& foot = poses[index_of(kinematics, sides[s] + "Foot")];
            joint_pose const& ball = poses[index_of(kinematics, sides[s] + "Toe")];
            foot_points const points{foot.position, ball.position,
                                     add(foot.position, turned(foot.rotation, ankle_to_heel))};
            side.feet.push_back(points);
            side.on_floor.push_back(std::min(points.ball[1], points.heel[1]) < floor_contact);
            auto const x_channel = [&](char const* joint) {
                return take.nodes[index_of(kinematics, sides[s] + joint)]->rotation[0][frame];
            };
            side.hip.push_back(x_channel("UpLeg"));
            side.knee.push_back(x_channel("Leg"));
            side.ankle.push_back(x_channel("Foot"));
            side.arm.push_back(x_channel("Arm"));
        }
    }
    return track;
}

struct interval {
    std::size_t first, last; // frames, inclusive
};

// Runs of frames with the foot on the floor; `complete` leaves out those
// cut by the start or the end of the take.
std::vector<interval> contacts(side_track const& side, bool complete) {
    std::vector<interval> runs;
    std::size_t const count = side.on_floor.size();
    for (std::size_t frame = 0; frame < count; ++frame) {
        if (!side.on_floor[frame] || (frame > 0 && side.on_floor[frame - 1]))
            continue;
        std::size_t last = frame;
        while (last + 1 < count && side.on_floor[last + 1])
            ++last;
        if (!complete || (frame > 0 && last + 1 < count))
            runs.push_back({frame, last});
    }
    return runs;
}

class DemoWalk : public ::testing::TestWithParam<double> {
protected:
    // Three strides.
    static walk_track const& track() {
        static std::vector<walk_track> tracks;
        for (auto const& known : tracks)
            if (known.fps == GetParam())
                return known;
        tracks.push_back(track_demo(GetParam(), static_cast<std::uint32_t>(3 * GetParam())));
        return tracks.back();
    }
    static double seconds(std::size_t frames) { return static_cast<double>(frames) / GetParam(); }
};

TEST_P(DemoWalk, EachHeelStrikesWellAheadOfTheHips) {
    for (auto const& side : track().sides) {
        auto const landings = contacts(side, true);
        ASSERT_GE(landings.size(), 2u) << side.side;
        for (auto const& landing : landings) {
            double const ahead = side.feet[landing.first].ankle[2] - track().hips[landing.first][2];
            EXPECT_GT(ahead, 0.2 * leg_length) << side.side << " foot lands at frame " << landing.first;
            // Heel first: the ball comes down later.
            EXPECT_LT(side.feet[landing.first].heel[1], side.feet[landing.first].ball[1]) << side.side;
        }
    }
}

TEST_P(DemoWalk, EachFootPushesOffFromTheBallBehindTheHips) {
    for (auto const& side : track().sides) {
        for (auto const& stance : contacts(side, true)) {
            foot_points const& last = side.feet[stance.last];
            EXPECT_LT(last.ball[1], floor_contact) << side.side << " stance from frame " << stance.first;
            EXPECT_GT(last.heel[1], 5.0) << side.side << " heel still low at toe-off, frame " << stance.last;
            EXPECT_LT(last.ankle[2] - track().hips[stance.last][2], -0.2 * leg_length) << side.side;
        }
    }
}

TEST_P(DemoWalk, AFootOnTheFloorStaysWhereItIs) {
    for (auto const& side : track().sides) {
        for (auto const& contact : contacts(side, false)) {
            // Where the heel and the ball first touched in this contact.
            point3 heel_spot{}, ball_spot{};
            bool heel_down = false, ball_down = false;
            double travel = 0;
            for (std::size_t frame = contact.first; frame <= contact.last; ++frame) {
                foot_points const& foot = side.feet[frame];
                if (foot.heel[1] < floor_contact) {
                    if (!heel_down)
                        heel_spot = foot.heel;
                    heel_down = true;
                    travel = std::max(travel, ground_distance(foot.heel, heel_spot));
                }
                if (foot.ball[1] < floor_contact) {
                    if (!ball_down)
                        ball_spot = foot.ball;
                    ball_down = true;
                    travel = std::max(travel, ground_distance(foot.ball, ball_spot));
                }
            }
            EXPECT_LT(travel, 0.01 * leg_length) << side.side << " foot from frame " << contact.first;
            // The body moves on meanwhile: this is a stance, not a stop.
            if (contact.first > 0 && contact.last + 1 < side.feet.size()) {
                EXPECT_GT(track().hips[contact.last][2] - track().hips[contact.first][2], 0.7 * leg_length);
            }
        }
    }
}

TEST_P(DemoWalk, NoPointOfAFootGoesBelowTheFloor) {
    for (auto const& side : track().sides)
        for (std::size_t frame = 0; frame < side.feet.size(); ++frame)
            EXPECT_GE(lowest(side.feet[frame]), -1e-6) << side.side << " foot at frame " << frame;
}

TEST_P(DemoWalk, TheSwingingFootClearsTheFloor) {
    for (auto const& side : track().sides) {
        auto const stances = contacts(side, false);
        ASSERT_GE(stances.size(), 2u);
        for (std::size_t k = 0; k + 1 < stances.size(); ++k) {
            std::size_t const off = stances[k].last + 1, on = stances[k + 1].first;
            ASSERT_GT(on, off);
            // Mid-swing, away from the toe-off and the landing.
            double clearance = 1e9, peak = 0;
            for (std::size_t frame = off + (on - off) / 4; frame < on - (on - off) / 4; ++frame)
                clearance = std::min(clearance, lowest(side.feet[frame]));
            for (std::size_t frame = off; frame < on; ++frame)
                peak = std::max(peak, lowest(side.feet[frame]));
            EXPECT_GT(clearance, 1.0) << side.side << " swing from frame " << off;
            EXPECT_GT(peak, 3.0) << side.side << " swing from frame " << off;
            // A swing takes about 40% of the stride.
            EXPECT_NEAR(seconds(on - off), 0.4, 0.05) << side.side;
        }
    }
}

TEST_P(DemoWalk, StancesAlternateWithAShortDoubleSupport) {
    auto const& left = track().sides[0];
    auto const& right = track().sides[1];
    std::vector<std::size_t> double_supports; // frames in each run of both feet down
    for (std::size_t frame = 0; frame < left.on_floor.size(); ++frame) {
        EXPECT_TRUE(left.on_floor[frame] || right.on_floor[frame])
            << "both feet in the air at frame " << frame;
        bool const both = left.on_floor[frame] && right.on_floor[frame];
        bool const continues = frame > 0 && left.on_floor[frame - 1] && right.on_floor[frame - 1];
        if (both && !continues)
            double_supports.push_back(0);
        if (both)
            ++double_supports.back();
    }
    // Two double supports a stride, of about a tenth of it each; a run of
    // n frames lasts from n - 1 to n + 1 frame times.
    EXPECT_GE(double_supports.size(), 5u);
    for (std::size_t frames : double_supports) {
        EXPECT_GE(seconds(frames + 1), 0.07);
        EXPECT_LE(seconds(frames - 1), 0.13);
    }

    // Heel strikes left, right, left..., half a stride apart, one stride a
    // second on each side.
    std::vector<std::pair<std::size_t, std::size_t>> strikes; // frame, side
    for (std::size_t s = 0; s < 2; ++s)
        for (auto const& contact : contacts(track().sides[s], true))
            strikes.push_back({contact.first, s});
    std::sort(strikes.begin(), strikes.end());
    ASSERT_GE(strikes.size(), 4u);
    double const frame_time = 1 / GetParam();
    for (std::size_t k = 1; k < strikes.size(); ++k) {
        EXPECT_NE(strikes[k].second, strikes[k - 1].second)
            << "two strikes in a row at frame " << strikes[k].first;
        EXPECT_NEAR(seconds(strikes[k].first - strikes[k - 1].first), 0.5, 1.01 * frame_time);
    }
}

TEST_P(DemoWalk, WalksAtAboutOnePointTwoMetresASecondWithABobbingPelvis) {
    auto const& hips = track().hips;
    std::size_t const stride = static_cast<std::size_t>(GetParam());
    EXPECT_NEAR(hips[stride][2] - hips[0][2], 120, 0.5);
    double low = 1e9, high = -1e9;
    for (std::size_t frame = 0; frame < stride; ++frame) {
        low = std::min(low, hips[frame][1]);
        high = std::max(high, hips[frame][1]);
        // Up and down twice a stride: the same at each step.
        if (stride % 2 == 0) {
            EXPECT_NEAR(hips[frame + stride / 2][1], hips[frame][1], 1e-6) << frame;
        }
    }
    EXPECT_GT(high - low, 1.5);
    EXPECT_LT(high - low, 6.0);
}

TEST_P(DemoWalk, LegsMoveHalfAStrideApart) {
    auto const& left = track().sides[0].hip;
    auto const& right = track().sides[1].hip;
    std::size_t const half = static_cast<std::size_t>(GetParam() / 2);
    for (std::size_t frame = 0; frame + half < left.size(); ++frame)
        EXPECT_NEAR(right[frame + half], left[frame], 1e-6) << frame;
}

double extreme(std::vector<double> const& values, std::size_t first, std::size_t end, bool highest) {
    auto const range = std::minmax_element(values.begin() + static_cast<std::ptrdiff_t>(first),
                                           values.begin() + static_cast<std::ptrdiff_t>(end));
    return highest ? *range.second : *range.first;
}

// The shapes of normal gait curves at their landmarks (sign: BVH X
// channels, negative hip = flexion, positive knee = flexion, negative ankle
// = dorsiflexion).
TEST_P(DemoWalk, LegAnglesFollowNormalGaitCurves) {
    std::size_t const stride = static_cast<std::size_t>(GetParam());
    std::size_t const loading = stride / 5;
    for (auto const& side : track().sides) {
        auto const stances = contacts(side, true);
        ASSERT_GE(stances.size(), 2u);
        for (std::size_t k = 0; k + 1 < stances.size(); ++k) {
            std::size_t const strike = stances[k].first, off = stances[k].last + 1,
                              next = stances[k + 1].first;
            SCOPED_TRACE(side.side + " stride from frame " + std::to_string(strike));
            struct landmark {
                char const* what;
                double value, low, high;
            } const landmarks[] = {
                {"hip at heel strike", side.hip[strike], -30, -24},
                {"hip's furthest back in stance", extreme(side.hip, strike, off, true), 9, 16},
                {"knee at heel strike", side.knee[strike], 0, 8},
                {"knee while taking the weight", extreme(side.knee, strike, strike + loading, true), 12, 25},
                {"knee's most bent in the swing", extreme(side.knee, off, next, true), 55, 68},
                {"ankle at heel strike", side.ankle[strike], -8, 8},
                {"ankle's most dorsiflexed in stance", extreme(side.ankle, strike, off, false), -20, -5},
                {"ankle at push-off", extreme(side.ankle, off - loading / 2, off + loading / 2, true), 10,
                 25},
            };
            for (auto const& mark : landmarks) {
                EXPECT_GE(mark.value, mark.low) << mark.what;
                EXPECT_LE(mark.value, mark.high) << mark.what;
            }
        }
    }
}

TEST_P(DemoWalk, ArmsSwingAgainstTheLegs) {
    for (auto const& side : track().sides) {
        // Correlation of the arm's and the same side's thigh's swing.
        std::size_t const count = side.hip.size();
        double mean_hip = 0, mean_arm = 0;
        for (std::size_t frame = 0; frame < count; ++frame) {
            mean_hip += side.hip[frame] / static_cast<double>(count);
            mean_arm += side.arm[frame] / static_cast<double>(count);
        }
        double both = 0, hip = 0, arm = 0;
        for (std::size_t frame = 0; frame < count; ++frame) {
            both += (side.hip[frame] - mean_hip) * (side.arm[frame] - mean_arm);
            hip += (side.hip[frame] - mean_hip) * (side.hip[frame] - mean_hip);
            arm += (side.arm[frame] - mean_arm) * (side.arm[frame] - mean_arm);
        }
        EXPECT_LT(both / std::sqrt(hip * arm), -0.8) << side.side;
        EXPECT_GT(std::sqrt(arm / static_cast<double>(count)), 5.0) << side.side << " arm hardly swings";
    }
}

// An hour into the walk, the pose is the one of the first stride, one
// hour's travel further on: long takes do not drift or lose precision.
TEST(WalkCycle, RepeatsEveryStrideAnHourOn) {
    take_export::walk_cycle const walk;
    for (double seconds : {0.0, 0.137, 0.5, 0.731}) {
        auto const first = walk.at(seconds);
        auto const later = walk.at(3600 + seconds);
        EXPECT_NEAR(later.hips_position[2] - first.hips_position[2], 120 * 3600, 1e-6);
        std::vector<take_export::math::vec3> a{first.hips, first.spine, first.head},
            b{later.hips, later.spine, later.head};
        for (std::size_t side = 0; side < 2; ++side) {
            for (auto const* pose : {&first, &later}) {
                auto& into = pose == &first ? a : b;
                into.insert(into.end(),
                            {pose->legs[side].up_leg, pose->legs[side].leg, pose->legs[side].foot,
                             pose->legs[side].toe, pose->arms[side].arm, pose->arms[side].fore_arm});
            }
        }
        for (std::size_t k = 0; k < a.size(); ++k)
            for (std::size_t axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(b[k][axis], a[k][axis], 1e-6)
                    << "at " << seconds << " s, angle " << k << "/" << axis;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, DemoWalk, ::testing::Values(30.0, 120.0, 24.0), [](auto const& rate) {
    return "At" + std::to_string(static_cast<int>(rate.param)) + "Fps";
});

} // namespace
