// Node handles have atomic reference counts, so a host may copy and release
// handles to a take's joints on other threads while copy_take_to_state walks
// a copy of the graph. Run under ThreadSanitizer (the tsan preset) this shows
// the exporter adds no unsynchronised access; in every build it shows the
// output does not change and no reference is lost or kept.
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// Thousands of joints: a ternary tree with short chains hanging below, so
// the walk is both wide and a few dozen levels deep.
take_type large_take(std::string file_name, std::size_t joint_count) {
    take_type take;
    for (std::size_t i = 0; i < joint_count; ++i) {
        double const x = static_cast<double>(i);
        auto joint = make_joint("j" + std::to_string(i), {x, 0.5, -x},
                                i % 4 == 0 ? xyz_frames({{x, 1, 2}, {x, 3, 4}}) : channel_group{},
                                xyz_frames({{0.25, x, 0}, {x, 0.125, 9}}));
        boost::add_vertex(joint, take.graph);
        if (i != 0) {
            std::size_t const parent = i % 10 == 0 ? i - 1 : (i - 1) / 3;
            boost::add_edge(parent, i, take.graph);
        }
    }
    // The frame lines follow the walk's pre-order, found here by an explicit
    // stack so the node list matches the block.
    std::vector<std::size_t> pending{0};
    while (!pending.empty()) {
        std::size_t const v = pending.back();
        pending.pop_back();
        take.nodes.push_back(boost::get(boost::vertex_name, take.graph, v));
        auto const edges = boost::out_edges(v, take.graph);
        std::vector<std::size_t> children;
        for (auto e = edges.first; e != edges.second; ++e)
            children.push_back(boost::target(*e, take.graph));
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    take.has_content = 1;
    take.frame_count = 2;
    take.frame_time = 0.01;
    take.file_name = std::move(file_name);
    return take;
}

TEST(ConcurrentHandles, HandleTrafficOnOtherThreadsChangesNothing) {
    constexpr std::size_t joint_count = 3000;
    constexpr int repetitions = 8;
    constexpr int traffic_threads = 4;

    loaded_plugin plugin;
    scratch_dir dir;
    auto const take = large_take(dir.file("large.bvh"), joint_count);
    auto exporter = plugin.create();

    ASSERT_TRUE(exporter->copy_take_to_state(take));
    ASSERT_TRUE(exporter->write_state_to_file(take));
    std::string const quiet_file = read_file(take.file_name);
    ASSERT_NE(quiet_file.find("JOINT j2999\n"), std::string::npos);
    std::vector<long> quiet_counts;
    for (auto const& joint : take.nodes)
        quiet_counts.push_back(joint.use_count());

    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<long> copies{0};
    std::vector<std::thread> traffic;
    for (int t = 0; t < traffic_threads; ++t)
        traffic.emplace_back([&, t] {
            std::vector<joint_handle> held;
            held.reserve(64);
            started.fetch_add(1);
            std::size_t i = static_cast<std::size_t>(t) * 97;
            while (!stop.load(std::memory_order_relaxed)) {
                // Copies from both places that hold the handles, kept a
                // little while and released together.
                std::size_t const v = i % joint_count;
                held.push_back(take.nodes[v]);
                held.push_back(boost::get(boost::vertex_name, take.graph, v));
                if (held.size() == 64)
                    held.clear();
                i += 7;
                copies.fetch_add(1, std::memory_order_relaxed);
            }
        });
    while (started.load() != traffic_threads)
        std::this_thread::yield();

    long const copies_before = copies.load();
    bool all_copied = true;
    std::vector<std::string> busy_files;
    for (int r = 0; r < repetitions; ++r) {
        all_copied = exporter->copy_take_to_state(take) && all_copied;
        all_copied = exporter->write_state_to_file(take) && all_copied;
        busy_files.push_back(read_file(take.file_name));
    }
    long const copies_during = copies.load() - copies_before;
    stop = true;
    for (auto& thread : traffic)
        thread.join();

    EXPECT_TRUE(all_copied);
    EXPECT_GT(copies_during, 0) << "the traffic threads did not run beside the exporter";
    for (int r = 0; r < repetitions; ++r)
        EXPECT_EQ(busy_files[static_cast<std::size_t>(r)], quiet_file) << "repetition " << r;
    std::vector<long> counts;
    for (auto const& joint : take.nodes)
        counts.push_back(joint.use_count());
    EXPECT_EQ(counts, quiet_counts);
}

} // namespace
