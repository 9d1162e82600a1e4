// convert_rotations over whole takes: every form, mixed in one skeleton,
// gives the world orientations and positions the input implies; XYZ joints
// keep their values bit for bit; the samples are converted where they lie;
// bad quaternions and angles are refused with the joint and the frame.
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "host/rotation/forward_kinematics.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/take/take_error.hpp"
#include "host/tests/rotation/rotation_checks.hpp"
#include "support/takes.hpp"

namespace {

using namespace rotation_checks;
using take_export::convert_rotations;
using take_export::rotation_form;
using test_support::make_joint;

// Hips -> Spine (no channels) -> Chest -> Arm, and Hips -> Leg; the order
// of take.nodes (and of the forms) is the file's: Hips, Spine, Chest, Arm, Leg.
std::size_t const joints = 5;
std::vector<int> const parent_of{-1, 0, 1, 2, 0};
std::vector<std::array<double, 3>> const offsets{
    {0, 90, 0}, {0, 10, 0}, {0, 15, 0}, {-20, 5, 0}, {10, -5, 0}};
std::uint32_t const frames = 240;

// The axes of an Euler form in its listed order.
std::array<std::size_t, 3> axes_of(rotation_form form) {
    switch (form) {
    case rotation_form::xzy:
        return {0, 2, 1};
    case rotation_form::yxz:
        return {1, 0, 2};
    case rotation_form::yzx:
        return {1, 2, 0};
    case rotation_form::zxy:
        return {2, 0, 1};
    case rotation_form::zyx:
        return {2, 1, 0};
    default:
        return {0, 1, 2};
    }
}

// Each joint's angles at a frame, in the order of its form (X, Y, Z for the
// quaternion forms): several turns of the first angle, the middle one
// sweeping to +-120 so that every joint passes its form's gimbal locks.
// Frame 0 is the triple nearest to zero, as the conversion's first frame.
std::array<double, 3> angles_at(std::size_t joint, std::uint32_t frame) {
    double const t = frame / 120.0, k = static_cast<double>(joint) + 1;
    return {200 * t * k, 120 * std::sin((1.5 + 0.4 * k) * t), 60 * std::sin(1.7 * t * k) + 30 * k - 30};
}

quaternion axis_quaternion(std::size_t axis, double degrees) {
    quaternion q{std::cos(degrees / 2 * radian), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(degrees / 2 * radian);
    return q;
}

struct expected_motion {
    // [joint][frame]
    std::vector<std::vector<matrix>> world;
    std::vector<std::vector<take_export::point3>> position;
};

// The take in the given forms, and what its joints' world poses must be.
test_support::take_type take_in(std::vector<rotation_form> const& forms, expected_motion& expected,
                                std::uint32_t count = frames) {
    std::vector<test_support::joint_handle> nodes;
    for (std::size_t j = 0; j < joints; ++j)
        nodes.push_back(make_joint("J" + std::to_string(j), {offsets[j][0], offsets[j][1], offsets[j][2]}));
    nodes[0]->name = "Hips";
    nodes[1]->name = "Spine";
    nodes[2]->name = "Chest";
    nodes[3]->name = "Arm";
    nodes[4]->name = "Leg";
    // Standing still at its offset: position channels replace the offset.
    for (std::size_t axis = 0; axis < 3; ++axis)
        nodes[0]->position.push_back(std::vector<double>(count, offsets[0][axis]));
    expected.world.assign(joints, std::vector<matrix>(count));
    expected.position.assign(joints, std::vector<take_export::point3>(count));
    for (std::size_t j = 0; j < joints; ++j)
        if (j != 1)
            nodes[j]->rotation.assign(take_export::rotation_value_count(forms[j]),
                                      std::vector<double>(count));
    for (std::uint32_t f = 0; f < count; ++f) {
        std::vector<quaternion> world(joints);
        for (std::size_t j = 0; j < joints; ++j) {
            auto const angles = angles_at(j, f);
            auto const axes = axes_of(forms[j]);
            matrix local = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            quaternion local_q{};
            if (j != 1) {
                local = multiply(multiply(axis_matrix(axes[0], angles[0]), axis_matrix(axes[1], angles[1])),
                                 axis_matrix(axes[2], angles[2]));
                local_q = axis_quaternion(axes[0], angles[0]) * axis_quaternion(axes[1], angles[1]) *
                          axis_quaternion(axes[2], angles[2]);
            }
            int const p = parent_of[j];
            world[j] = p < 0 ? local_q : world[static_cast<std::size_t>(p)] * local_q;
            matrix const above =
                p < 0 ? matrix{1, 0, 0, 0, 1, 0, 0, 0, 1} : expected.world[static_cast<std::size_t>(p)][f];
            expected.world[j][f] = multiply(above, local);
            take_export::point3 const from =
                p < 0 ? take_export::point3{0, 0, 0} : expected.position[static_cast<std::size_t>(p)][f];
            for (std::size_t row = 0; row < 3; ++row)
                expected.position[j][f][row] = from[row] + above[row * 3] * offsets[j][0] +
                                               above[row * 3 + 1] * offsets[j][1] +
                                               above[row * 3 + 2] * offsets[j][2];
            if (j == 1)
                continue;
            auto& group = nodes[j]->rotation;
            if (take_export::is_quaternion_form(forms[j])) {
                quaternion const q = forms[j] == rotation_form::world_quaternion ? world[j] : local_q;
                // Every other frame the other sign: q and -q are one rotation.
                double const sign = f % 2 ? -1 : 1;
                group[0][f] = sign * q.w;
                group[1][f] = sign * q.x;
                group[2][f] = sign * q.y;
                group[3][f] = sign * q.z;
            } else {
                for (std::size_t k = 0; k < 3; ++k)
                    group[k][f] = angles[k];
            }
        }
    }
    test_support::take_type take;
    test_support::add_vertices(take.graph, nodes);
    for (std::size_t j = 1; j < joints; ++j)
        boost::add_edge(static_cast<std::size_t>(parent_of[j]), j, take.graph);
    take.nodes = nodes;
    take.frame_count = count;
    take.frame_time = 1.0 / 120;
    take.has_content = 1;
    return take;
}

struct forms_case {
    char const* label;
    std::vector<rotation_form> forms; // Hips, Spine, Chest, Arm, Leg
};

void PrintTo(forms_case const& c, std::ostream* out) { *out << c.label; }

class ConvertedTake : public ::testing::TestWithParam<forms_case> {};

TEST_P(ConvertedTake, HasTheWorldPosesItsInputImpliesAndNoJumps) {
    auto const& forms = GetParam().forms;
    expected_motion expected;
    auto take = take_in(forms, expected);
    // Where the samples lie now, and the XYZ joints' values.
    std::vector<std::vector<double const*>> storage;
    std::vector<std::vector<std::vector<double>>> before;
    for (auto const& node : take.nodes) {
        storage.emplace_back();
        for (auto const& series : node->rotation)
            storage.back().push_back(series.data());
        before.push_back(node->rotation);
    }

    convert_rotations(take, forms);

    for (std::size_t j = 0; j < joints; ++j) {
        auto const& group = take.nodes[j]->rotation;
        if (j == 1) {
            EXPECT_TRUE(group.empty());
            continue;
        }
        ASSERT_EQ(group.size(), 3u) << j;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(group[k].data(), storage[j][k]) << "joint " << j << " series " << k << " was copied";
            ASSERT_EQ(group[k].size(), frames);
        }
        if (forms[j] == rotation_form::xyz) {
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(std::memcmp(group[k].data(), before[j][k].data(), frames * sizeof(double)), 0)
                    << "joint " << j << " series " << k << " changed";
        }
        for (std::uint32_t f = 1; f < frames; ++f)
            for (std::size_t k = 0; k < 3; ++k)
                // The triple nearest the previous frame's is within a half
                // turn of it in each angle; angles wrapped to -180..180 on
                // their own would jump by nearly 360.
                ASSERT_LE(std::fabs(group[k][f] - group[k][f - 1]), 180 + 1e-9)
                    << "joint " << j << " frame " << f;
        if (take_export::is_quaternion_form(forms[j])) {
            // Given from the XYZ angles of a smooth path: that path comes back.
            for (std::uint32_t f = 0; f < frames; ++f)
                for (std::size_t k = 0; k < 3; ++k)
                    ASSERT_NEAR(group[k][f], angles_at(j, f)[k], 1e-8) << "joint " << j << " frame " << f;
        }
    }

    take_export::forward_kinematics const kinematics(take);
    ASSERT_EQ(kinematics.joint_count(), joints);
    std::vector<take_export::joint_pose> poses;
    for (std::uint32_t f = 0; f < frames; ++f) {
        kinematics.pose(f, poses);
        for (std::size_t j = 0; j < joints; ++j) {
            ASSERT_LT(largest_difference(poses[j].rotation, expected.world[j][f]), 1e-12)
                << "joint " << j << " frame " << f;
            for (std::size_t axis = 0; axis < 3; ++axis)
                ASSERT_NEAR(poses[j].position[axis], expected.position[j][f][axis], 1e-10)
                    << "joint " << j << " frame " << f;
        }
    }
}

rotation_form const X = rotation_form::xyz, W = rotation_form::world_quaternion,
                    Q = rotation_form::quaternion;

INSTANTIATE_TEST_SUITE_P(
    Forms, ConvertedTake,
    ::testing::Values(
        forms_case{"world quaternions", {W, W, W, W, W}}, forms_case{"local quaternions", {Q, Q, Q, Q, Q}},
        forms_case{"world below a joint without channels and below quaternions",
                   {rotation_form::zxy, X, W, Q, W}},
        forms_case{"world below an XYZ joint, which keeps its values", {W, X, X, W, rotation_form::yzx}},
        forms_case{"XYZ everywhere: nothing changes", {X, X, X, X, X}},
        forms_case{"XZY",
                   {rotation_form::xzy, X, rotation_form::xzy, rotation_form::xzy, rotation_form::xzy}},
        forms_case{"YXZ",
                   {rotation_form::yxz, X, rotation_form::yxz, rotation_form::yxz, rotation_form::yxz}},
        forms_case{"YZX",
                   {rotation_form::yzx, X, rotation_form::yzx, rotation_form::yzx, rotation_form::yzx}},
        forms_case{"ZXY",
                   {rotation_form::zxy, X, rotation_form::zxy, rotation_form::zxy, rotation_form::zxy}},
        forms_case{"ZYX",
                   {rotation_form::zyx, X, rotation_form::zyx, rotation_form::zyx, rotation_form::zyx}}));

TEST(XyzJoint, KeepsUnusualValuesBitForBit) {
    // Negative zero, values past a turn, a subnormal: none goes through a
    // conversion, even with a world quaternion below that needs the joint's
    // orientation.
    auto parent = make_joint("Parent", {0, 0, 0}, {},
                             test_support::xyz_frames({{-0.0, 400.125, 1e-310}, {-720, 0.1, 1e5}}));
    auto child = make_joint("Child", {0, 1, 0});
    child->rotation = {{1, 1}, {0, 0}, {0, 0}, {0, 0}};
    test_support::take_type take;
    test_support::add_vertices(take.graph, {parent, child});
    boost::add_edge(0, 1, take.graph);
    take.nodes = {parent, child};
    take.frame_count = 2;
    take.has_content = 1;
    auto const before = parent->rotation;
    convert_rotations(take, {rotation_form::xyz, rotation_form::world_quaternion});
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(std::memcmp(parent->rotation[k].data(), before[k].data(), 2 * sizeof(double)), 0) << k;
    // The child's world orientation is the identity: its local rotation
    // undoes the parent's.
    take_export::forward_kinematics const kinematics(take);
    std::vector<take_export::joint_pose> poses;
    for (std::uint32_t f = 0; f < 2; ++f) {
        kinematics.pose(f, poses);
        EXPECT_LT(largest_difference(poses[1].rotation, {1, 0, 0, 0, 1, 0, 0, 0, 1}), 1e-12) << f;
    }
}

// One joint "Chest" below "Hips", its rotation given in `form` over three
// frames, frame 2 holding `bad`.
test_support::take_type one_bad_frame(rotation_form form, std::vector<double> const& bad) {
    auto hips =
        make_joint("Hips", {0, 0, 0}, {}, test_support::xyz_frames({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    auto chest = make_joint("Chest", {0, 1, 0});
    std::vector<double> const good = form == rotation_form::zxy ? std::vector<double>{10, 20, 30}
                                                                : std::vector<double>{0.5, 0.5, 0.5, 0.5};
    chest->rotation.assign(good.size(), {});
    for (auto const* frame : {&good, &good, &bad})
        for (std::size_t k = 0; k < good.size(); ++k)
            chest->rotation[k].push_back((*frame)[k]);
    test_support::take_type take;
    test_support::add_vertices(take.graph, {hips, chest});
    boost::add_edge(0, 1, take.graph);
    take.nodes = {hips, chest};
    take.frame_count = 3;
    take.has_content = 1;
    return take;
}

struct bad_case {
    rotation_form form;
    std::vector<double> values;
    std::string message; // empty: accepted
};

void PrintTo(bad_case const& c, std::ostream* out) {
    *out << take_export::rotation_form_name_of(c.form) << " " << (c.message.empty() ? "accepted" : c.message);
}

class BadRotation : public ::testing::TestWithParam<bad_case> {};

TEST_P(BadRotation, IsRefusedNamingJointAndFrame) {
    auto const& c = GetParam();
    auto take = one_bad_frame(c.form, c.values);
    std::vector<rotation_form> const forms{rotation_form::xyz, c.form};
    if (c.message.empty()) {
        ASSERT_NO_THROW(convert_rotations(take, forms));
        // Normalised: a quaternion along w (either sign) is the identity.
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(take.nodes[1]->rotation[k][2], 0, 1e-12);
        return;
    }
    try {
        convert_rotations(take, forms);
        FAIL() << "accepted";
    } catch (take_export::take_error const& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

double const nan = std::numeric_limits<double>::quiet_NaN();
double const infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, BadRotation,
    ::testing::Values(
        bad_case{Q,
                 {0, 0, 0, 0},
                 "joint \"Chest\", frame 2: the quaternion [0, 0, 0, 0] has length 0 and gives no rotation"},
        bad_case{W,
                 {0, 0, 0, 0},
                 "joint \"Chest\", frame 2: the quaternion [0, 0, 0, 0] has length 0 and gives no rotation"},
        bad_case{
            Q,
            {2, 0, 0, 0},
            "joint \"Chest\", frame 2: the quaternion [2, 0, 0, 0] has length 2; a unit quaternion is needed "
            "(a length from 0.9 to 1.1 is normalised)"},
        bad_case{W,
                 {0, 0.6, 0, 0.6},
                 "joint \"Chest\", frame 2: the quaternion [0, 0.6, 0, 0.6] has length 0.848528; a unit "
                 "quaternion is needed (a length from 0.9 to 1.1 is normalised)"},
        bad_case{
            Q,
            {0, 0, 1.15, 0},
            "joint \"Chest\", frame 2: the quaternion [0, 0, 1.15, 0] has length 1.15; a unit quaternion is "
            "needed (a length from 0.9 to 1.1 is normalised)"},
        bad_case{W,
                 {1e200, 1e200, 0, 0},
                 "joint \"Chest\", frame 2: the quaternion [1e+200, 1e+200, 0, 0] has length "
                 "1.41421e+200; "
                 "a unit quaternion is needed (a length from 0.9 to 1.1 is normalised)"},
        bad_case{Q,
                 {nan, 0, 0, 0},
                 "joint \"Chest\", frame 2: the quaternion [nan, 0, 0, 0] has a component that is not a "
                 "finite number"},
        bad_case{W,
                 {1, 0, infinity, 0},
                 "joint \"Chest\", frame 2: the quaternion [1, 0, inf, 0] has a component that is not a "
                 "finite number"},
        bad_case{rotation_form::zxy,
                 {10, nan, 30},
                 "joint \"Chest\", frame 2: the rotation angles [10, nan, 30] are not all finite numbers"},
        bad_case{Q, {0.95, 0, 0, 0}, ""}, bad_case{W, {-1.09, 0, 0, 0}, ""}));

TEST(ConvertRotations, RefusesFormsThatDoNotFitTheTake) {
    auto take = one_bad_frame(Q, {1, 0, 0, 0});
    EXPECT_THROW(convert_rotations(take, {X}), std::invalid_argument);
    // Chest holds four series, not the three of an Euler form.
    EXPECT_THROW(convert_rotations(take, {X, rotation_form::zyx}), std::invalid_argument);
    EXPECT_THROW(convert_rotations(take, {Q, Q}), std::invalid_argument);
}

} // namespace

namespace {

struct bad_value {
    std::size_t joint; // index into the take's nodes
    std::uint32_t frame;
};

struct first_refusal_case {
    std::vector<bad_value> bad;
    std::string refused; // the start of the message
};

void PrintTo(first_refusal_case const& c, std::ostream* out) { *out << c.refused; }

// Long enough for several blocks and several threads' spans of them.
std::uint32_t const long_take = 4500;

class FirstRefusal : public ::testing::TestWithParam<std::tuple<first_refusal_case, unsigned>> {};

TEST_P(FirstRefusal, IsTheEarliestFrameAndOfItsJointsTheFirstListed) {
    // Several bad quaternions in one take: the one refused is the one a
    // walk frame by frame, joint by joint in file order, meets first,
    // whichever thread's frames they fall in.
    auto const& [c, threads] = GetParam();
    std::vector<rotation_form> const forms{rotation_form::xyz, rotation_form::xyz,
                                           rotation_form::world_quaternion, rotation_form::world_quaternion,
                                           rotation_form::quaternion};
    expected_motion expected;
    auto take = take_in(forms, expected, long_take);
    for (auto const& bad : c.bad)
        for (auto& series : take.nodes[bad.joint]->rotation)
            series[bad.frame] = 0;
    try {
        convert_rotations(take, forms, threads);
        FAIL() << "accepted";
    } catch (take_export::take_error const& error) {
        std::string const message = error.what();
        EXPECT_EQ(message.rfind(c.refused, 0), 0u) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, FirstRefusal,
    ::testing::Combine(
        ::testing::Values(first_refusal_case{{{2, 100}, {4, 30}}, "joint \"Leg\", frame 30: "},
                          first_refusal_case{{{4, 30}, {3, 30}}, "joint \"Arm\", frame 30: "},
                          first_refusal_case{{{4, 30}, {2, 31}, {3, 200}}, "joint \"Leg\", frame 30: "},
                          first_refusal_case{{{3, 0}, {2, 0}}, "joint \"Chest\", frame 0: "},
                          first_refusal_case{{{2, 4499}}, "joint \"Chest\", frame 4499: "},
                          // In different blocks and different threads' spans.
                          first_refusal_case{{{2, 4400}, {4, 2100}}, "joint \"Leg\", frame 2100: "},
                          first_refusal_case{{{4, 4096}, {3, 4095}}, "joint \"Arm\", frame 4095: "},
                          first_refusal_case{{{3, 2048}, {2, 2048}, {4, 300}}, "joint \"Leg\", frame 300: "},
                          first_refusal_case{{{4, 2048}, {3, 2048}}, "joint \"Arm\", frame 2048: "}),
        ::testing::Values(1u, 2u, 3u, 20u)));

// Threads share the per-frame work; every value and every reach comes out
// as one thread makes it, also with more threads than blocks of frames.
class ThreadCount : public ::testing::TestWithParam<unsigned> {};

TEST_P(ThreadCount, ConvertsBitForBitAsOneThread) {
    std::vector<rotation_form> const forms{rotation_form::zxy, rotation_form::xyz,
                                           rotation_form::world_quaternion, rotation_form::quaternion,
                                           rotation_form::world_quaternion};
    expected_motion expected;
    auto alone = take_in(forms, expected, long_take);
    auto shared = take_in(forms, expected, long_take);
    auto const alone_reaches = convert_rotations(alone, forms, 1);
    auto const shared_reaches = convert_rotations(shared, forms, GetParam());
    for (std::size_t j = 0; j < joints; ++j) {
        auto const& a = alone.nodes[j]->rotation;
        auto const& b = shared.nodes[j]->rotation;
        ASSERT_EQ(a.size(), b.size()) << j;
        for (std::size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(b[k].size(), long_take);
            EXPECT_EQ(std::memcmp(a[k].data(), b[k].data(), long_take * sizeof(double)), 0)
                << "joint " << j << " series " << k;
        }
    }
    ASSERT_EQ(alone_reaches.size(), 4u);
    ASSERT_EQ(shared_reaches.size(), alone_reaches.size());
    for (std::size_t i = 0; i < alone_reaches.size(); ++i) {
        EXPECT_EQ(shared_reaches[i].joint, alone_reaches[i].joint);
        EXPECT_EQ(std::memcmp(&shared_reaches[i].largest, &alone_reaches[i].largest, sizeof(double)), 0)
            << alone_reaches[i].joint;
    }
}

// 4500 frames are 18 blocks of 256 (the block of five joints).
INSTANTIATE_TEST_SUITE_P(Threads, ThreadCount, ::testing::Values(2u, 3u, 4u, 7u, 20u));

} // namespace
