// plan_conversion: of a skeleton's joints, only those rewritten and those
// whose world orientation a world_quaternion descendant needs take part,
// parents first, each with its parent's slot when that parent takes part.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/rotation/conversion_plan.hpp"
#include "support/takes.hpp"

namespace {

using take_export::rotation_form;
using test_support::make_joint;

// Checks which joints plan_conversion puts in its plan, in what order and with which links, then
// how many frames it handles per block. The table test builds one small skeleton, gives its joints
// channels to suit the forms of a case, and compares the plan slot by slot with a handwritten
// list. The block test uses flat sets of unconnected joints, so only their number matters. In the
// tables X is the form that needs no rewriting.
constexpr rotation_form X = rotation_form::xyz, Z = rotation_form::zxy, Q = rotation_form::quaternion,
                        W = rotation_form::world_quaternion;

// Hips -> Spine (no channels) -> Chest -> Arm, Hips -> Leg, and Prop, a
// node the graph does not reach. take.nodes lists Prop first.
test_support::take_type skeleton() {
    test_support::take_type take;
    std::vector<test_support::joint_handle> nodes;
    for (char const* name : {"Hips", "Spine", "Chest", "Arm", "Leg"})
        nodes.push_back(make_joint(name, {0, 0, 0}));
    test_support::add_vertices(take.graph, nodes);
    boost::add_edge(0, 1, take.graph);
    boost::add_edge(1, 2, take.graph);
    boost::add_edge(2, 3, take.graph);
    boost::add_edge(0, 4, take.graph);
    // Prop goes in after add_vertices has run, so it has no vertex. It also shifts the others by
    // one: Hips is vertex 0 but nodes[1], so forms follow take.nodes and not vertex numbers.
    nodes.insert(nodes.begin(), make_joint("Prop", {0, 0, 0}));
    take.nodes = nodes;
    take.frame_count = 2;
    return take;
}

struct expected_joint {
    std::string name;
    // A slot in the plan's own list, not an index into take.nodes; empty when the parent takes no
    // part.
    std::optional<std::size_t> parent;
    // Independent flags: Chest has both set when it is ZXY above a world Arm, while Spine there
    // only passes its orientation on.
    bool converted, passes_orientation_on;
};

struct plan_case {
    char const* label;
    std::vector<rotation_form> forms; // Prop, Hips, Spine, Chest, Arm, Leg
    std::vector<expected_joint> joints;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// plan_case; failures then show the label.
void PrintTo(plan_case const& c, std::ostream* out) { *out << c.label; }

class ConversionPlan : public ::testing::TestWithParam<plan_case> {};

TEST_P(ConversionPlan, TakesPartOnlyWhereAJointIsRewrittenOrPassesItsOrientationOn) {
    auto take = skeleton();
    auto const& forms = GetParam().forms;
    // Each joint needs as many channels as its form has values, each frame_count long. Spine stays
    // without channels, yet must still appear in the plan as a link between Hips and Chest.
    for (std::size_t i = 0; i < take.nodes.size(); ++i)
        if (take.nodes[i]->name != "Spine")
            take.nodes[i]->rotation.assign(take_export::rotation_value_count(forms[i]),
                                           std::vector<double>(take.frame_count));
    auto const plan = take_export::plan_conversion(take, forms);
    auto const& expected = GetParam().joints;
    // Fatal on a mismatch, since the loop below indexes both lists by the same slot.
    ASSERT_EQ(plan.joints.size(), expected.size());
    for (std::size_t slot = 0; slot < expected.size(); ++slot) {
        auto const& j = plan.joints[slot];
        EXPECT_EQ(j.node->name, expected[slot].name) << slot;
        EXPECT_EQ(j.parent, expected[slot].parent) << j.node->name;
        EXPECT_EQ(j.converted, expected[slot].converted) << j.node->name;
        EXPECT_EQ(j.passes_orientation_on, expected[slot].passes_orientation_on) << j.node->name;
    }
}

// With world Arm, the parents 0, 1, 2 are the slots of Hips, Spine and Chest, and Leg is left out.
// A local Leg does get parent 0 once Arm has brought Hips in.
INSTANTIATE_TEST_SUITE_P(
    Forms, ConversionPlan,
    ::testing::Values(plan_case{"all XYZ", {X, X, X, X, X, X}, {}},
                      plan_case{"world Arm",
                                {X, X, X, X, W, X},
                                {{"Hips", std::nullopt, false, true},
                                 {"Spine", 0, false, true},
                                 {"Chest", 1, false, true},
                                 {"Arm", 2, true, false}}},
                      // Hips passes nothing on: a local rotation needs no parent.
                      plan_case{
                          "local quaternion Leg", {X, X, X, X, X, Q}, {{"Leg", std::nullopt, true, false}}},
                      plan_case{"ZXY Chest under XYZ joints, world Arm",
                                {X, X, X, Z, W, Q},
                                {{"Hips", std::nullopt, false, true},
                                 {"Spine", 0, false, true},
                                 {"Chest", 1, true, true},
                                 {"Arm", 2, true, false},
                                 {"Leg", 0, true, false}}},
                      plan_case{"world root", {X, W, X, X, X, X}, {{"Hips", std::nullopt, true, false}}},
                      // A node the graph does not reach comes last, as a root of its own.
                      plan_case{"world Prop and Chest",
                                {W, X, X, W, X, X},
                                {{"Hips", std::nullopt, false, true},
                                 {"Spine", 0, false, true},
                                 {"Chest", 1, true, false},
                                 {"Prop", std::nullopt, true, false}}}));

// Whole groups of four frames where a block holds four or more.
TEST(ConversionPlanBlock, KeepsOneBlockOfEveryJointWithin2048Frames) {
    struct block_case {
        std::size_t joints, block;
    };
    // 2048 / 10 gives 204, already a multiple of four; 2048 / 60 gives 34, cut to 32; 2048 / 600
    // gives 3, too few to round; 3000 joints still get one frame. A single joint stops at 256,
    // although the take has just one frame.
    for (auto const c : {block_case{1, 256}, block_case{8, 256}, block_case{10, 204}, block_case{60, 32},
                         block_case{600, 3}, block_case{3000, 1}}) {
        test_support::take_type take;
        std::vector<test_support::joint_handle> nodes;
        for (std::size_t j = 0; j < c.joints; ++j)
            nodes.push_back(make_joint("J" + std::to_string(j), {0, 0, 0}, {}, {{1}, {0}, {0}, {0}}));
        test_support::add_vertices(take.graph, nodes);
        take.nodes = nodes;
        take.frame_count = 1;
        auto const plan = take_export::plan_conversion(take, std::vector<rotation_form>(c.joints, Q));
        EXPECT_EQ(plan.joints.size(), c.joints);
        EXPECT_EQ(plan.block, c.block) << c.joints << " joints";
    }
}

} // namespace
