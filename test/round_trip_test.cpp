// Takes exported through the loaded plug-in and read back with a strict BVH
// reader: the skeleton, the channel layout and every value come back, the
// numbers within the digits the precision keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/bvh_reader.hpp"
#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// The joints reached from vertex 0 in the order a depth-first pre-order walk
// meets them, each with the position of its parent in that order.
struct walked_joint {
    // Index of the joint in the take's graph, which need not equal its place in the walk.
    std::size_t vertex;
    // Place in the walk order, not a vertex number; -1 for the root.
    int parent;
};

// Appends the joint before its children, so its position is known when they need it as their
// parent. In sparse_take the vertices 0, 1, 2, 3, 4 get the parents -1, 0, 1, 1, 0. The graph must
// be a tree: a cycle would recurse without end, and a vertex with two parents would be listed
// twice.
void walk(graph_type const& graph, std::size_t vertex, int parent, std::vector<walked_joint>& out) {
    int const position = static_cast<int>(out.size());
    out.push_back({vertex, parent});
    for (auto edges = boost::out_edges(vertex, graph); edges.first != edges.second; ++edges.first)
        walk(graph, boost::target(*edges.first, graph), position, out);
}

// Node list in walk order, as a host keeps it.
void list_nodes_in_walk_order(take_type& take) {
    // Needs the edges in place and vertex 0 as the root, since a vertex that cannot be reached
    // from there is not listed.
    std::vector<walked_joint> order;
    walk(take.graph, 0, -1, order);
    take.nodes.clear();
    for (auto const& joint : order)
        take.nodes.push_back(boost::get(boost::vertex_name, take.graph, joint.vertex));
}

// 20 joints of a humanoid, added in a scrambled vertex order (the root
// first), with varied offsets and pseudo-random motion.
take_type humanoid_take() {
    struct bone {
        char const* name;
        int parent; // index into this table
    };
    // Each parent stands before its children. With the scrambled numbers below, LeftForeArm
    // becomes vertex 1, right after Hips, so a file written in vertex order instead of along the
    // edges would not match.
    static bone const bones[] = {
        {"Hips", -1},        {"Spine", 0},         {"Spine1", 1},      {"Neck", 2},      {"Head", 3},
        {"LeftShoulder", 2}, {"LeftArm", 5},       {"LeftForeArm", 6}, {"LeftHand", 7},  {"RightShoulder", 2},
        {"RightArm", 9},     {"RightForeArm", 10}, {"RightHand", 11},  {"LeftUpLeg", 0}, {"LeftLeg", 13},
        {"LeftFoot", 14},    {"LeftToe", 15},      {"RightUpLeg", 0},  {"RightLeg", 17}, {"RightFoot", 18},
    };
    constexpr std::size_t bone_count = sizeof bones / sizeof bones[0];
    // vertex_of[bone]: the root stays vertex 0, the rest are scrambled.
    std::vector<std::size_t> const vertex_of = {0,  7, 19, 3, 12, 5, 17, 1, 14, 9,
                                                11, 2, 16, 4, 18, 6, 13, 8, 15, 10};
    constexpr std::uint32_t frames = 37;
    // The seed is fixed, but the standard leaves the distributions' exact results to the library.
    // The test compares the file with the take itself, so no particular value matters.
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> angle(-180, 180), length(-40, 40);

    // Slot n becomes vertex n, so vertex_of must name each slot once; a gap would leave an empty
    // handle in the graph.
    std::vector<joint_handle> by_vertex(bone_count);
    for (std::size_t b = 0; b < bone_count; ++b) {
        channel_group rotation(3, std::vector<double>(frames));
        for (auto& series : rotation)
            for (auto& sample : series)
                sample = angle(random);
        channel_group position;
        // Only the root moves: it has 6 columns and the other 19 joints have 3 each, 63 in a
        // frame.
        if (b == 0) {
            position.assign(3, std::vector<double>(frames));
            for (auto& series : position)
                for (auto& sample : series)
                    sample = length(random) * 1000;
        }
        // The three axes differ widely in size, up to 40, 0.04 and 4e7, so that both plain and
        // exponent notation of %g occur.
        by_vertex[vertex_of[b]] = make_joint(
            bones[b].name, {length(random), length(random) / 1000, length(random) * 1e6}, position, rotation);
    }
    take_type take;
    add_vertices(take.graph, by_vertex);
    // Starts at 1 because the root's parent, -1, is no index into vertex_of.
    for (std::size_t b = 1; b < bone_count; ++b)
        boost::add_edge(vertex_of[static_cast<std::size_t>(bones[b].parent)], vertex_of[b], take.graph);
    list_nodes_in_walk_order(take);
    take.has_content = 1;
    take.frame_count = frames;
    take.frame_time = 1.0 / 120;
    return take;
}

// A joint without channels between two with, and leaves without offset or
// with extra offset values.
take_type sparse_take() {
    take_type take;
    // The joints give 3, 0, 3, 0 and 3 columns, so a joint without channels must not shift the
    // columns of those after it.
    add_vertices(take.graph,
                 {make_joint("Root", {1.5, -2.25, 3}, xyz_frames({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), {}),
                  make_joint("Still", {0, 1, 0}),
                  make_joint("NoOffset", {}, {}, xyz_frames({{0.1, 0.2, 0.3}, {1, 1, 1}, {-1, -1, -1}})),
                  make_joint("ShortOffset", {5, 6}),
                  make_joint("LongOffset", {7, 8, 9, 10}, {},
                             xyz_frames({{90, 0, -90}, {45, 45, 45}, {0, 0, 1e-3}}))});
    boost::add_edge(0, 1, take.graph);
    boost::add_edge(1, 2, take.graph);
    boost::add_edge(1, 3, take.graph);
    boost::add_edge(0, 4, take.graph);
    list_nodes_in_walk_order(take);
    take.has_content = 1;
    take.frame_count = 3;
    take.frame_time = 0.04;
    return take;
}

struct take_case {
    char const* name;
    std::function<take_type()> build;
};

// Test names carry the row; failure messages should too.
void PrintTo(take_case const& row, std::ostream* out) { *out << row.name; }

// Largest difference a value may show after %g at the given precision.
double allowed_error(double exact, int precision) {
    // Rounding to p digits errs by at most half a unit of the last one, which is at most 0.5 *
    // 10^(1 - p) of the value. For 123.4 at 3 digits the file has 123, off by 0.4 where 0.617 is
    // allowed. The small excess over 0.5 absorbs rounding in the arithmetic; zero must come back
    // exactly.
    return 0.5000001 * std::pow(10.0, 1 - precision) * std::fabs(exact);
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<take_case, int>> {
protected:
    loaded_plugin plugin;
    scratch_dir dir;
};

TEST_P(RoundTrip, FileReadsBackAsTheTake) {
    int const precision = std::get<1>(GetParam());
    auto take = std::get<0>(GetParam()).build();
    take.file_name = dir.file("take.bvh");
    take.options["precision"] = precision;
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    ASSERT_TRUE(exporter->write_state_to_file(take));
    auto const file = read_bvh(read_file(take.file_name));

    std::vector<walked_joint> order;
    // The expected hierarchy comes from the edges, not from take.nodes, which serves for the
    // motion columns below.
    walk(take.graph, 0, -1, order);
    ASSERT_EQ(file.joints.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto const& node = *boost::get(boost::vertex_name, take.graph, order[i].vertex);
        auto const& joint = file.joints[i];
        SCOPED_TRACE(node.name);
        EXPECT_EQ(joint.name, node.name);
        EXPECT_EQ(joint.parent, order[i].parent);
        // Fewer than three values count as no offset, as in NoOffset and ShortOffset. Of
        // LongOffset's four values the file keeps the first three.
        if (node.offset.size() < 3) {
            EXPECT_TRUE(joint.offset.empty());
        } else {
            ASSERT_EQ(joint.offset.size(), 3u);
            for (std::size_t axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(joint.offset[axis], node.offset[axis],
                            allowed_error(node.offset[axis], precision));
                // 17 significant digits identify a double uniquely, so the value must come back
                // bit for bit.
                if (precision >= 17) {
                    EXPECT_EQ(joint.offset[axis], node.offset[axis]);
                }
            }
        }
        std::vector<std::string> channels;
        if (!node.position.empty())
            channels.insert(channels.end(), {"Xposition", "Yposition", "Zposition"});
        if (!node.rotation.empty())
            channels.insert(channels.end(), {"Xrotation", "Yrotation", "Zrotation"});
        EXPECT_EQ(joint.channels, channels);
        EXPECT_EQ(joint.has_end_site, boost::out_degree(order[i].vertex, take.graph) == 0);
    }

    EXPECT_EQ(file.frame_count, take.frame_count);
    EXPECT_NEAR(file.frame_time, take.frame_time, allowed_error(take.frame_time, precision));
    ASSERT_EQ(file.frames.size(), take.frame_count);
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        SCOPED_TRACE(frame);
        // Column order is node by node, positions before rotations. It agrees with the channels in
        // the hierarchy only because the node list follows the walk order.
        std::vector<double> samples;
        for (auto const& node : take.nodes) {
            for (auto const& series : node->position)
                samples.push_back(series[frame]);
            for (auto const& series : node->rotation)
                samples.push_back(series[frame]);
        }
        ASSERT_EQ(file.frames[frame].size(), samples.size());
        ASSERT_EQ(samples.size(), file.channel_count());
        for (std::size_t column = 0; column < samples.size(); ++column) {
            // Values are written from their single-precision neighbour.
            double const written = static_cast<float>(samples[column]);
            EXPECT_NEAR(file.frames[frame][column], written, allowed_error(written, precision))
                << "column " << column;
            // Nine digits identify a float but not a double, so the number read is narrowed again
            // before the exact comparison.
            if (precision >= 9) {
                EXPECT_EQ(static_cast<float>(file.frames[frame][column]), written) << "column " << column;
            }
        }
    }
}

// Precisions 9 and 17 are where the exact checks for samples and offsets begin; 3 and 7 rely on
// the tolerance alone.
INSTANTIATE_TEST_SUITE_P(Takes, RoundTrip,
                         ::testing::Combine(::testing::Values(take_case{"TwoJoints",
                                                                        [] { return two_joint_take(); }},
                                                              take_case{"Humanoid", humanoid_take},
                                                              take_case{"Sparse", sparse_take}),
                                            ::testing::Values(3, 7, 9, 17)),
                         [](::testing::TestParamInfo<std::tuple<take_case, int>> const& row_info) {
                             return std::string(std::get<0>(row_info.param).name) + "AtPrecision" +
                                    std::to_string(std::get<1>(row_info.param));
                         });

} // namespace
