// Takes that break what the recursive walk and the frame writer need: the
// exporter refuses them with false and an empty state, or before it touches
// the output file, instead of recursing forever or reading past a series.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <pthread.h>

#include "support/bvh_reader.hpp"
#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// The deepest chain the exporter accepts, as the plug-in defines it.
constexpr std::size_t deepest_chain = 1024;

// A take of count vertices sharing one joint, vertex i -> i + 1, built in
// one pass: the graph is sized up front and no joint is allocated per vertex.
take_type chain_take(std::size_t count) {
    take_type take;
    take.graph = graph_type(count);
    auto const joint = make_joint("Link", {0, 1, 0}, {}, xyz_frames({{1, 2, 3}}));
    for (std::size_t v = 0; v < count; ++v) {
        boost::put(boost::vertex_name, take.graph, v, joint);
        if (v + 1 < count)
            boost::add_edge(v, v + 1, take.graph);
    }
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 0.5;
    return take;
}

take_type graph_take(std::vector<joint_handle> const& joints,
                     std::vector<std::pair<std::size_t, std::size_t>> const& edges) {
    take_type take;
    add_vertices(take.graph, joints);
    for (auto const& edge : edges)
        boost::add_edge(edge.first, edge.second, take.graph);
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 0.5;
    return take;
}

joint_handle joint(char const* name) { return make_joint(name, {0, 0, 0}); }

// Vertex 0 reaches a chain of 1000 joints (vertices 101..1100) first
// directly, a path of 1001 joints, then through vertices 1..100, a path of
// 1101: only the second is too deep, and the walk meets it after the chain
// was checked along the first.
take_type long_way_to_a_shared_chain() {
    take_type take;
    take.graph = graph_type(1101);
    auto const link = joint("Link");
    for (std::size_t v = 0; v < 1101; ++v)
        boost::put(boost::vertex_name, take.graph, v, link);
    boost::add_edge(0, 101, take.graph);
    boost::add_edge(0, 1, take.graph);
    for (std::size_t v = 1; v + 1 < 1101; ++v)
        boost::add_edge(v, v + 1, take.graph);
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 0.5;
    return take;
}

// n diamonds stacked: vertex 3k reaches 3k + 3 through 3k + 1 and 3k + 2.
// Every path is written, 4 * 2^n - 3 joints from 3n + 1 vertices.
take_type diamond_ladder(std::size_t diamonds) {
    take_type take;
    take.graph = graph_type(3 * diamonds + 1);
    auto const link = joint("Link");
    for (std::size_t v = 0; v < 3 * diamonds + 1; ++v)
        boost::put(boost::vertex_name, take.graph, v, link);
    for (std::size_t top = 0; top < 3 * diamonds; top += 3) {
        boost::add_edge(top, top + 1, take.graph);
        boost::add_edge(top, top + 2, take.graph);
        boost::add_edge(top + 1, top + 3, take.graph);
        boost::add_edge(top + 2, top + 3, take.graph);
    }
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 0.5;
    return take;
}

// The most joints a walk with repeated subtrees may write, as the plug-in
// defines it.
constexpr std::size_t most_joints_with_repeats = 65536;

class MalformedTake : public ::testing::Test {
protected:
    // The file written from exporter's current state.
    std::string written(exporter_ptr const& exporter, take_type take) {
        take.file_name = dir.file("take.bvh");
        EXPECT_TRUE(exporter->write_state_to_file(take));
        return read_file(take.file_name);
    }

    loaded_plugin plugin;
    scratch_dir dir;
};

// ---- Graphs the walk cannot run over.

struct refused_graph {
    char const* name;
    std::function<take_type()> build;
};

// Test names carry the row; failure messages should too.
void PrintTo(refused_graph const& row, std::ostream* out) { *out << row.name; }

class RefusedGraph : public MalformedTake, public ::testing::WithParamInterface<refused_graph> {};

TEST_P(RefusedGraph, CopyFailsAndLeavesAnEmptyBlock) {
    auto const take = GetParam().build();
    auto exporter = plugin.create();
    EXPECT_FALSE(exporter->copy_take_to_state(take));
    EXPECT_EQ(written(exporter, take), "HIERARCHY\nMOTION\nFrames: 1\nFrame Time: 0.5\n\n");

    // Also when an earlier copy had filled the state.
    auto const good = two_joint_take();
    ASSERT_TRUE(exporter->copy_take_to_state(good));
    ASSERT_NE(written(exporter, take).rfind("HIERARCHY\nROOT Hips\n", 0), std::string::npos);
    EXPECT_FALSE(exporter->copy_take_to_state(take));
    EXPECT_EQ(written(exporter, take), "HIERARCHY\nMOTION\nFrames: 1\nFrame Time: 0.5\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, RefusedGraph,
    ::testing::Values(
        refused_graph{"RootSelfLoop",
                      [] {
                          return graph_take({joint("A")}, {{0, 0}});
                      }},
        refused_graph{"DeepSelfLoop",
                      [] {
                          return graph_take({joint("A"), joint("B"), joint("C")}, {{0, 1}, {1, 2}, {2, 2}});
                      }},
        refused_graph{"CycleBackToRoot",
                      [] {
                          return graph_take({joint("A"), joint("B"), joint("C")}, {{0, 1}, {1, 2}, {2, 0}});
                      }},
        refused_graph{"CycleBelowASoundBranch",
                      [] {
                          return graph_take({joint("A"), joint("B"), joint("C"), joint("D")},
                                            {{0, 1}, {0, 2}, {2, 3}, {3, 2}});
                      }},
        refused_graph{"NullRoot",
                      [] {
                          return graph_take({nullptr, joint("B")}, {{0, 1}});
                      }},
        refused_graph{"NullLeaf",
                      [] {
                          return graph_take({joint("A"), joint("B"), nullptr}, {{0, 1}, {0, 2}});
                      }},
        refused_graph{"ChainOneTooDeep", [] { return chain_take(deepest_chain + 1); }},
        // The second path to the shared chain is the long one: 1 + 100 + 1000
        // joints, although the first path that reached it held only 1001.
        refused_graph{"TooDeepThroughASharedSubtree", long_way_to_a_shared_chain},
        // 131069 joints written, just over the limit; and 2^42 of them.
        refused_graph{"FifteenDiamonds", [] { return diamond_ladder(15); }},
        refused_graph{"FortyDiamonds", [] { return diamond_ladder(40); }}),
    [](::testing::TestParamInfo<refused_graph> const& row_info) { return row_info.param.name; });

TEST_F(MalformedTake, MillionDeepChainIsRefused) {
    auto const take = chain_take(1000000);
    auto exporter = plugin.create();
    EXPECT_FALSE(exporter->copy_take_to_state(take));
    EXPECT_EQ(written(exporter, take), "HIERARCHY\nMOTION\nFrames: 1\nFrame Time: 0.5\n\n");
}

// ---- Graphs that look odd but are exported.

TEST_F(MalformedTake, DeepestAcceptedChainsExportAndParseBack) {
    for (std::size_t depth : {std::size_t{1000}, deepest_chain}) {
        SCOPED_TRACE(depth);
        auto const take = chain_take(depth);
        auto exporter = plugin.create();
        ASSERT_TRUE(exporter->copy_take_to_state(take));
        auto const file = read_bvh(written(exporter, take));
        ASSERT_EQ(file.joints.size(), depth);
        for (std::size_t i = 0; i < depth; ++i)
            ASSERT_EQ(file.joints[i].parent, static_cast<int>(i) - 1) << i;
        EXPECT_TRUE(file.joints.back().has_end_site);
        EXPECT_EQ(file.joints.back().offset, (std::vector<double>{0, 1, 0}));
    }
}

// Hosts may export from a worker thread with a small stack: the deepest
// accepted walk must fit in 256 KiB. AddressSanitizer's instrumented frames
// are several times larger, so its builds get a proportionally larger stack.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t small_thread_stack = 8 * 256 * 1024;
#else
constexpr std::size_t small_thread_stack = 256 * 1024;
#endif

TEST_F(MalformedTake, DeepestAcceptedChainFitsASmallThreadStack) {
    struct job {
        take_type take;
        exporter_ptr exporter;
        bool copied = false;
    } work{chain_take(deepest_chain), plugin.create()};
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, small_thread_stack), 0);
    pthread_t thread;
    ASSERT_EQ(::pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto& running = *static_cast<job*>(argument);
                      running.copied = running.exporter->copy_take_to_state(running.take);
                      return nullptr;
                  },
                  &work),
              0);
    ASSERT_EQ(::pthread_join(thread, nullptr), 0);
    ::pthread_attr_destroy(&attributes);
    ASSERT_TRUE(work.copied);
    EXPECT_EQ(read_bvh(written(work.exporter, work.take)).joints.size(), deepest_chain);
}

TEST_F(MalformedTake, FaultsOutsideTheReachablePartAreLeftOut) {
    // Vertex 2 has no joint and a self-loop, vertices 3 and 4 form a cycle
    // with an edge into the root: none is reachable from vertex 0.
    auto const take = graph_take({joint("Root"), joint("Child"), nullptr, joint("C"), joint("D")},
                                 {{0, 1}, {2, 2}, {2, 0}, {3, 4}, {4, 3}, {4, 0}});
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    auto const file = read_bvh(written(exporter, take));
    ASSERT_EQ(file.joints.size(), 2u);
    EXPECT_EQ(file.joints[0].name, "Root");
    EXPECT_EQ(file.joints[1].name, "Child");
}

TEST_F(MalformedTake, VertexReachedTwiceWithoutACycleIsExported) {
    // A diamond 0 -> {1, 2} -> 3: shared, not cyclic.
    auto const take = graph_take({joint("Root"), joint("L"), joint("R"), joint("Shared")},
                                 {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    auto const file = read_bvh(written(exporter, take));
    ASSERT_EQ(file.joints.size(), 5u);
    EXPECT_EQ(file.joints[2].name, "Shared");
    EXPECT_EQ(file.joints[2].parent, 1);
    EXPECT_EQ(file.joints[4].name, "Shared");
    EXPECT_EQ(file.joints[4].parent, 3);
}

TEST_F(MalformedTake, RepeatsUpToTheLimitAreWritten) {
    // 14 diamonds: 65533 joints, just under the limit.
    auto const take = diamond_ladder(14);
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    auto const file = read_bvh(written(exporter, take));
    EXPECT_EQ(file.joints.size(), 4 * (std::size_t{1} << 14) - 3);
    EXPECT_LE(file.joints.size(), most_joints_with_repeats);
}

TEST_F(MalformedTake, TreeOverTheRepeatLimitIsWritten) {
    // The limit is on repeats only: a tree may hold any number of joints.
    std::size_t const leaves = most_joints_with_repeats + 10;
    take_type take;
    take.graph = graph_type(leaves + 1);
    auto const link = joint("Leaf");
    for (std::size_t v = 0; v <= leaves; ++v) {
        boost::put(boost::vertex_name, take.graph, v, link);
        if (v != 0)
            boost::add_edge(0, v, take.graph);
    }
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 0.5;
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    EXPECT_EQ(read_bvh(written(exporter, take)).joints.size(), leaves + 1);
}

// ---- Series shorter than the frame count.

struct short_series {
    char const* name;
    // Spoils the two-joint take (2 frames, nodes Hips and Chest).
    std::function<void(take_type&)> spoil;
};

// Test names carry the row; failure messages should too.
void PrintTo(short_series const& row, std::ostream* out) { *out << row.name; }

class ShortSeries : public MalformedTake, public ::testing::WithParamInterface<short_series> {};

TEST_P(ShortSeries, WriteRefusesBeforeTouchingTheFile) {
    auto take = two_joint_take();
    GetParam().spoil(take);
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));

    take.file_name = dir.file("new.bvh");
    EXPECT_FALSE(exporter->write_state_to_file(take));
    EXPECT_FALSE(std::filesystem::exists(take.file_name));

    take.file_name = dir.file("existing.bvh");
    write_file(take.file_name, "earlier content\n");
    EXPECT_FALSE(exporter->write_state_to_file(take));
    EXPECT_EQ(read_file(take.file_name), "earlier content\n");
}

INSTANTIATE_TEST_SUITE_P(
    Takes, ShortSeries,
    ::testing::Values(
        short_series{"FirstPositionSeries", [](take_type& take) { take.nodes[0]->position[0].pop_back(); }},
        short_series{"LastRotationSeriesOfLastNode",
                     [](take_type& take) { take.nodes[1]->rotation[2].pop_back(); }},
        short_series{"EmptySeries", [](take_type& take) { take.nodes[1]->rotation[1].clear(); }},
        short_series{"NodeOutsideTheGraph",
                     [](take_type& take) {
                         take.nodes.push_back(make_joint("Extra", {}, {{1}, {2}, {3}}));
                     }},
        short_series{"AfterANullEntry",
                     [](take_type& take) {
                         take.nodes.insert(take.nodes.begin(), nullptr);
                         take.nodes.push_back(nullptr);
                         take.nodes.push_back(make_joint("Extra", {}, {}, {{1, 2}, {1}, {1, 2}}));
                     }}),
    [](::testing::TestParamInfo<short_series> const& row_info) { return row_info.param.name; });

TEST_F(MalformedTake, ShortSeriesOfAJointNotInTheNodeListIsNeverRead) {
    // The graph's joints are only written in the block; the frame lines come
    // from the node list alone.
    auto take = two_joint_take();
    auto const extra = make_joint("Extra", {0, 1, 0}, {}, {{1}, {2}, {3}});
    boost::add_vertex(extra, take.graph);
    boost::add_edge(1, 2, take.graph);
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    auto const file = read_bvh(written(exporter, take));
    EXPECT_EQ(file.joints.size(), 3u);
    EXPECT_EQ(file.frames.size(), 2u);
}

} // namespace
