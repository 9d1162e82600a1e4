// World poses from a take: the order BVH readers compose a joint's
// rotation channels in, offsets carried through the parent's rotation, and
// position channels that replace a joint's offset.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/rotation/forward_kinematics.hpp"
#include "support/takes.hpp"

namespace {

using take_export::forward_kinematics;
using take_export::joint_pose;
using take_export::point3;
using test_support::make_joint;
using test_support::xyz_frames;

// Hips -> Chest -> Head and Hips -> Leg, one frame; Hips carries position,
// and Chest too when chest_position is given.
test_support::take_type chain(std::vector<double> hips_position, std::vector<double> hips_rotation,
                              std::vector<double> chest_rotation, std::vector<double> chest_position = {}) {
    test_support::take_type take;
    auto hips = make_joint("Hips", {1, 2, 3}, xyz_frames({hips_position}), xyz_frames({hips_rotation}));
    auto chest =
        make_joint("Chest", {0, 10, 0},
                   chest_position.empty() ? test_support::channel_group{} : xyz_frames({chest_position}),
                   xyz_frames({chest_rotation}));
    auto head = make_joint("Head", {0, 0, 5});
    auto leg = make_joint("Leg", {4, 0, 0});
    test_support::add_vertices(take.graph, {hips, leg, chest, head});
    // Chest listed first among Hips' children, although its vertex is later.
    boost::add_edge(0, 2, take.graph);
    boost::add_edge(0, 1, take.graph);
    boost::add_edge(2, 3, take.graph);
    take.nodes = {hips, chest, head, leg};
    take.frame_count = 1;
    take.frame_time = 1.0 / 30;
    take.has_content = 1;
    return take;
}

struct pose_case {
    char const* label;
    std::vector<double> hips_position, hips_rotation, chest_rotation, chest_position;
    // World positions in pre-order: Hips, Chest, Head, Leg.
    std::vector<point3> expected;
};

void PrintTo(pose_case const& c, std::ostream* out) { *out << c.label; }

class WorldPositions : public ::testing::TestWithParam<pose_case> {};

TEST_P(WorldPositions, FollowOffsetsAndRotationsDownTheChain) {
    auto const& c = GetParam();
    auto const take = chain(c.hips_position, c.hips_rotation, c.chest_rotation, c.chest_position);
    forward_kinematics const kinematics(take);
    ASSERT_EQ(kinematics.joint_count(), 4u);
    std::vector<std::string> names;
    for (std::size_t joint = 0; joint < kinematics.joint_count(); ++joint)
        names.push_back(kinematics.name(joint));
    EXPECT_EQ(names, (std::vector<std::string>{"Hips", "Chest", "Head", "Leg"}));
    EXPECT_FALSE(kinematics.parent(0));
    EXPECT_EQ(kinematics.parent(2), 1u);
    EXPECT_EQ(kinematics.parent(3), 0u);

    std::vector<joint_pose> poses;
    kinematics.pose(0, poses);
    ASSERT_EQ(poses.size(), c.expected.size());
    for (std::size_t joint = 0; joint < poses.size(); ++joint)
        for (std::size_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(poses[joint].position[axis], c.expected[joint][axis], 1e-12)
                << names[joint] << " axis " << axis;
}

INSTANTIATE_TEST_SUITE_P(
    Poses, WorldPositions,
    ::testing::Values(pose_case{"rest pose: the root's position channels replace its offset",
                                {10, 0, 0},
                                {0, 0, 0},
                                {0, 0, 0},
                                {},
                                {{10, 0, 0}, {10, 10, 0}, {10, 10, 5}, {14, 0, 0}}},
                      pose_case{"a joint's position channels replace its offset, turned by its parent",
                                {1, 2, 3},
                                {0, 0, 90},
                                {0, 0, 0},
                                {0, 0, 7},
                                {{1, 2, 3}, {1, 2, 10}, {1, 2, 15}, {1, 6, 3}}},
                      pose_case{"root turned 90 degrees about Z carries every child",
                                {1, 2, 3},
                                {0, 0, 90},
                                {0, 0, 0},
                                {},
                                {{1, 2, 3}, {-9, 2, 3}, {-9, 2, 8}, {1, 6, 3}}},
                      pose_case{"a child's rotation moves only its own children",
                                {1, 2, 3},
                                {0, 0, 0},
                                {90, 0, 0},
                                {},
                                {{1, 2, 3}, {1, 12, 3}, {1, 7, 3}, {5, 2, 3}}},
                      // Rx(90) * Ry(90) takes Head's (0, 0, 5) to (5, 0, 0) then to
                      // (5, 0, 0); Ry(90) * Rx(90) would give (0, -5, 0). Both rotations
                      // on Chest, the listed order X then Y.
                      pose_case{"channels compose in the listed order X, Y, Z",
                                {1, 2, 3},
                                {0, 0, 0},
                                {90, 90, 0},
                                {},
                                {{1, 2, 3}, {1, 12, 3}, {6, 12, 3}, {5, 2, 3}}}));

TEST(RotationFromXyzDegrees, IsRxTimesRyTimesRz) {
    // Column 2 of Rx(a) Ry(b) Rz(c) is Rx(a) Ry(b) e_z = (sin b, -sin a cos b, cos a cos b).
    double const a = 30, b = -50, c = 70, degree = std::acos(-1.0) / 180;
    auto const m = take_export::rotation_from_xyz_degrees(a, b, c);
    EXPECT_NEAR(m[2], std::sin(b * degree), 1e-15);
    EXPECT_NEAR(m[5], -std::sin(a * degree) * std::cos(b * degree), 1e-15);
    EXPECT_NEAR(m[8], std::cos(a * degree) * std::cos(b * degree), 1e-15);
    // Row 0 of it is e_x^T Ry(b) Rz(c) = (cos b cos c, -cos b sin c, sin b).
    EXPECT_NEAR(m[0], std::cos(b * degree) * std::cos(c * degree), 1e-15);
    EXPECT_NEAR(m[1], -std::cos(b * degree) * std::sin(c * degree), 1e-15);
}

} // namespace
