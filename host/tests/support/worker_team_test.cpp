// worker_team runs each step once on every member, all of a step before the
// next, and brings a member's exception back to the caller.
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/support/worker_team.hpp"

namespace {

using take_export::worker_team;

TEST(WorkerTeam, RunsEveryStepOnceOnEveryMemberInTurn) {
    for (unsigned const members : {0u, 1u, 2u, 5u}) {
        worker_team team(members);
        unsigned const size = team.size();
        EXPECT_EQ(size, members == 0 ? 1u : members);
        std::vector<std::atomic<int>> counts(size); // each member adds to its own
        std::vector<std::thread::id> ids(size);
        for (int step = 0; step < 50; ++step) {
            std::atomic<int> behind{0};
            team.run([&](unsigned member) {
                // Every member has finished the step before.
                if (counts[member] != step)
                    ++behind;
                for (unsigned other = 0; other < size; ++other)
                    if (counts[other] < step)
                        ++behind;
                ++counts[member];
                ids[member] = std::this_thread::get_id();
            });
            ASSERT_EQ(behind.load(), 0) << members << " members, step " << step;
        }
        for (unsigned m = 0; m < size; ++m)
            EXPECT_EQ(counts[m].load(), 50) << m;
        EXPECT_EQ(ids[0], std::this_thread::get_id());
        for (unsigned m = 1; m < size; ++m)
            EXPECT_NE(ids[m], ids[0]) << m;
    }
}

TEST(WorkerTeam, RethrowsTheLowestMembersErrorAfterAllAreDone) {
    worker_team team(4);
    ASSERT_EQ(team.size(), 4u);
    for (unsigned const first : {0u, 1u, 3u}) {
        std::atomic<unsigned> finished{0};
        try {
            team.run([&](unsigned member) {
                ++finished;
                if (member >= first)
                    throw std::runtime_error("member " + std::to_string(member));
            });
            FAIL() << "nothing thrown";
        } catch (std::runtime_error const& error) {
            EXPECT_EQ(std::string(error.what()), "member " + std::to_string(first));
        }
        EXPECT_EQ(finished.load(), 4u);
    }
    // The errors are gone with the step that raised them.
    std::atomic<unsigned> ran{0};
    team.run([&](unsigned) { ++ran; });
    EXPECT_EQ(ran.load(), 4u);
}

} // namespace
