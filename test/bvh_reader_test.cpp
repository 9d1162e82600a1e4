// The test reader itself: it must refuse what the exporter must never write,
// or the tests that lean on it would pass on broken files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/bvh_reader.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// Feeds whole BVH texts to read_bvh and checks both directions: malformed ones must be refused at
// the right line, good ones must give the right values. Each refusal row joins the shared good
// pieces around one fault and states the line, counted from 1, that bvh_read_error must report.
// The remaining tests read a good file in the default strict layout and a loosely spaced one in
// the relaxed layout.
struct bad_text {
    char const* name;
    std::string text;
    std::size_t line;
};

// Test names carry the row; failure messages should too.
void PrintTo(bad_text const& row, std::ostream* out) { *out << row.name; }

std::string const good_head = "HIERARCHY\nROOT A\n{\n  OFFSET 0 0 0\n  CHANNELS 0\n";
std::string const good_end_site = "  End Site\n  {\n    OFFSET 0 0 0\n  }\n}\n";
std::string const good_motion = "MOTION\nFrames: 1\nFrame Time: 0.5\n\n";

class BvhReaderRefuses : public ::testing::TestWithParam<bad_text> {};

TEST_P(BvhReaderRefuses, NamesTheLine) {
    try {
        read_bvh(GetParam().text);
        // Reached only when read_bvh returns normally. An exception of another type is not caught
        // here and fails the test through GoogleTest.
        ADD_FAILURE() << "accepted";
    } catch (bvh_read_error const& error) {
        EXPECT_EQ(error.line(), GetParam().line) << error.what();
    }
}

// The last argument turns the row name into the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, BvhReaderRefuses,
    ::testing::Values(
        bad_text{"NoFinalLineFeed", "HIERARCHY\nMOTION\nFrames: 0\nFrame Time: 0.5", 4},
        bad_text{"CarriageReturn", "HIERARCHY\r\nMOTION\nFrames: 0\nFrame Time: 0.5\n", 1},
        bad_text{"MissingHierarchy", "MOTION\nFrames: 0\nFrame Time: 0.5\n", 1},
        bad_text{"IndentByTab", "HIERARCHY\nROOT A\n{\n\tCHANNELS 0\n" + good_end_site + good_motion, 4},
        bad_text{"IndentTooDeep", "HIERARCHY\nROOT A\n{\n   CHANNELS 0\n" + good_end_site + good_motion, 4},
        bad_text{"DoubleBlank",
                 "HIERARCHY\nROOT A\n{\n  OFFSET 0  0 0\n  CHANNELS 0\n" + good_end_site + good_motion, 4},
        bad_text{"TrailingBlank", "HIERARCHY\nROOT A\n{\n  CHANNELS 0 \n" + good_end_site + good_motion, 4},
        bad_text{"ChannelCountMismatch",
                 "HIERARCHY\nROOT A\n{\n  CHANNELS 3 Xrotation Yrotation\n" + good_end_site + good_motion, 4},
        bad_text{"UnknownChannel",
                 "HIERARCHY\nROOT A\n{\n  CHANNELS 1 Wrotation\n" + good_end_site + good_motion, 4},
        bad_text{"CommaInNumber",
                 "HIERARCHY\nROOT A\n{\n  OFFSET 0 10,5 0\n  CHANNELS 0\n" + good_end_site + good_motion, 4},
        bad_text{"NoEndSiteOnLeaf", good_head + "}\n" + good_motion, 6},
        bad_text{"UnbalancedBrace",
                 good_head + good_end_site.substr(0, good_end_site.size() - 2) + good_motion, 10},
        bad_text{"MissingFrameLine", good_head + good_end_site + "MOTION\nFrames: 2\nFrame Time: 0.5\n\n",
                 15},
        bad_text{"ExtraFrameLine", good_head + good_end_site + good_motion + "\n", 15},
        bad_text{"GroupedFrameCount", good_head + good_end_site + "MOTION\nFrames: 1.000\n", 12},
        bad_text{"NumberWithJunk", good_head + good_end_site + "MOTION\nFrames: 1\nFrame Time: 0.5\n1x\n",
                 14}),
    [](::testing::TestParamInfo<bad_text> const& row_info) { return row_info.param.name; });

TEST(BvhReader, ReadsTheReferenceFile) {
    auto const file = read_bvh(two_joint_file_text());
    ASSERT_EQ(file.joints.size(), 2u);
    EXPECT_EQ(file.joints[1].name, "Chest");
    EXPECT_EQ(file.joints[1].parent, 0);
    EXPECT_EQ(file.joints[1].offset, (std::vector<double>{0, 10.5, 0}));
    EXPECT_FALSE(file.joints[0].has_end_site);
    EXPECT_TRUE(file.joints[1].has_end_site);
    EXPECT_EQ(file.channel_count(), 9u);
    EXPECT_EQ(file.frame_count, 2u);
    EXPECT_DOUBLE_EQ(file.frame_time, 0.03333333);
    // Vector equality is exact, so the reader must turn each decimal into the same double as the
    // compiler does.
    EXPECT_EQ(file.frames[1], (std::vector<double>{0.5, 90.25, -1.5, 0, 45, 0.03333334, 12.5, 0, -7.125}));
}

// Carriage returns, tabs and a missing final line feed are each refused by a row above; here they
// must pass together, and the numbers must still come out whole.
TEST(BvhReader, RelaxedLayoutAcceptsOtherSpacing) {
    auto const file = read_bvh("HIERARCHY\r\nROOT  Hips \n{\n\tOFFSET 0\t0 0\n CHANNELS 3 Xrotation "
                               "Yrotation Zrotation\nEnd Site\n{\nOFFSET 0 0 0\n}\n}\nMOTION\n"
                               "Frames: 1\nFrame Time:  0.5\n 1  2 3 ",
                               bvh_layout::relaxed);
    ASSERT_EQ(file.joints.size(), 1u);
    EXPECT_EQ(file.joints[0].name, "Hips");
    EXPECT_EQ(file.frames, (std::vector<std::vector<double>>{{1, 2, 3}}));
}

} // namespace
