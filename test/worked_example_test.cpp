// The two reference takes, exported through the loaded plug-in, byte for byte.
#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// Each test loads the plug-in, runs copy_take_to_state and then write_state_to_file on one take,
// and compares the file read back with text from the shared helpers. The assertions on both calls
// end a test before it reads a file that was not written.
TEST(WorkedExample, TwoJointTakeGivesTheKnownFile) {
    loaded_plugin plugin;
    scratch_dir dir;
    auto const take = two_joint_take(dir.file("take.bvh"));
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    ASSERT_TRUE(exporter->write_state_to_file(take));
    EXPECT_EQ(read_file(take.file_name), two_joint_file_text());
}

TEST(WorkedExample, FourJointTreeGivesTheKnownBlock) {
    loaded_plugin plugin;
    scratch_dir dir;
    auto take = four_joint_take();
    take.file_name = dir.file("tree.bvh");
    auto exporter = plugin.create();
    ASSERT_TRUE(exporter->copy_take_to_state(take));
    ASSERT_TRUE(exporter->write_state_to_file(take));
    auto const text = read_file(take.file_name);
    // Only the part before the motion section is compared; the header line is added because the
    // helper's text starts after it.
    EXPECT_EQ(text.substr(0, text.find("MOTION\n")),
              std::string("HIERARCHY\n") + four_joint_hierarchy_text());
}

} // namespace
