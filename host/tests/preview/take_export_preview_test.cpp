// take_export --preview as users run it: alone or beside the BVH output,
// the poses it draws, and bad use that must leave no file behind.
#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::directory_entries;
using take_export_tests::run_take_export;
using test_support::read_file;
using test_support::write_file;

bool contains(std::string const& text, std::string const& part) {
    return text.find(part) != std::string::npos;
}

// The frames of a sheet's poses in one view, in the order drawn.
std::vector<std::string> frames_in_view(std::string const& svg, std::string const& view) {
    // The view name goes into the pattern unescaped, so it must hold no regex metacharacters;
    // "front" and "side" are plain. The match also needs data-view directly followed by
    // data-frame, each in double quotes, so reordering those attributes in the sheet leaves this
    // list empty.
    std::vector<std::string> frames;
    // A named regex rather than a temporary: the iterators keep a pointer to it while they walk
    // the text.
    std::regex const pose("<g data-view=\"" + view + "\" data-frame=\"([0-9]+)\"");
    for (auto match = std::sregex_iterator(svg.begin(), svg.end(), pose); match != std::sregex_iterator();
         ++match)
        frames.push_back((*match)[1]);
    return frames;
}

TEST(TakeExportPreview, AloneWritesOnlyTheContactSheet) {
    test_support::scratch_dir dir;
    auto const result = run_take_export({"--demo", "--preview", dir.file("walk.svg")});
    ASSERT_EQ(result.status, 0) << result.err;
    // Comparing the whole of stderr, not a part, also shows that no message about a BVH output was
    // printed.
    EXPECT_EQ(result.err, "wrote " + dir.file("walk.svg") + ": contact sheet of 8 poses\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"walk.svg"});
    std::string const svg = read_file(dir.file("walk.svg"));
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(contains(svg, "</svg>\n"));
    // Eight poses over 120 frames lie 119 / 7 = 17 frames apart, with both ends included.
    std::vector<std::string> const expected{"0", "17", "34", "51", "68", "85", "102", "119"};
    EXPECT_EQ(frames_in_view(svg, "front"), expected);
    EXPECT_EQ(frames_in_view(svg, "side"), expected);
    // Time counts from frame 0, so the last frame stands at 119 / 30 = 3.967 s, while the length
    // in the heading is 120 / 30 = 4.000 s.
    EXPECT_TRUE(contains(svg, "frame 119 \xC2\xB7 3.967 s"));
    EXPECT_TRUE(contains(svg, "26 joints \xC2\xB7 120 frames at 30 fps (4.000 s) \xC2\xB7 up: Y (given)"));
    // Nothing the sheet would have to fetch.
    EXPECT_FALSE(contains(svg, "href"));
    EXPECT_FALSE(contains(svg, "url("));
}

TEST(TakeExportPreview, BesideTheBvhOutputWritesBoth) {
    test_support::scratch_dir dir;
    auto const result = run_take_export({"--demo", "--frames", "40", "-o", dir.file("walk.bvh"), "--preview",
                                         dir.file("walk.svg"), "--preview-poses", "3"});
    // Stop here on failure, since the checks below read files that a failed run need not have
    // written.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "wrote " + dir.file("walk.bvh") + ": 26 joints, 40 frames"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "wrote " + dir.file("walk.svg") + ": contact sheet of 3 poses\n"));
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"walk.bvh", "walk.svg"}));
    std::string const svg = read_file(dir.file("walk.svg"));
    // The middle of 40 frames is 39 / 2 = 19.5, which rounds up to 20.
    EXPECT_EQ(frames_in_view(svg, "side"), (std::vector<std::string>{"0", "20", "39"}));
    EXPECT_TRUE(contains(svg, ">" + dir.file("walk.bvh") + "</text>")) << "the title names the BVH file";
}

// The base64 text of the joint positions a player page holds.
std::string embedded_poses(std::string const& page) {
    // The tag must match the page's text exactly, attribute order included. Without it the result
    // is "(none)", six characters long, which cannot equal the sizes the tests expect.
    std::string const start = "<script id=\"poses\" type=\"application/octet-stream\">";
    std::size_t const from = page.find(start);
    if (from == std::string::npos)
        return "(none)";
    std::size_t const first = from + start.size();
    // Base64 has no '<' among its characters, so the next one begins the closing tag and the text
    // between is the data alone.
    return page.substr(first, page.find('<', first) - first);
}

TEST(TakeExportPreview, PlayerPageHoldsEveryFrameOfAShortTake) {
    test_support::scratch_dir dir;
    auto const result = run_take_export({"--demo", "--preview", dir.file("walk.html")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "wrote " + dir.file("walk.html") + ": player page of 120 frames\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"walk.html"});
    std::string const page = read_file(dir.file("walk.html"));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // A step of 1 means no frame is skipped: 120 frames of 26 joints are only 3,120 positions.
    EXPECT_TRUE(contains(page, "\"frameCount\":120,\"frameTime\":0.03333333333333333,\"step\":1,"));
    // 120 frames of 26 joints, 3 floats of 4 bytes each, as base64.
    EXPECT_EQ(embedded_poses(page).size(), std::size_t{120 * 26 * 12 / 3 * 4});
    // Nothing from the network, not even a font.
    EXPECT_FALSE(contains(page, "http:"));
    EXPECT_FALSE(contains(page, "https:"));
    EXPECT_FALSE(contains(page, "src="));
}

TEST(TakeExportPreview, PlayerPageOfALongTakeKeepsEvenlySpacedFrames) {
    test_support::scratch_dir dir;
    // Long enough to pass the position budget: 100,000 frames of 26 joints are 2,600,000
    // positions.
    auto const result = run_take_export({"--demo", "--frames", "100000", "--preview", dir.file("long.html")});
    ASSERT_EQ(result.status, 0) << result.err;
    // 1,200,000 positions of 26 joints are 46,153 frames: one in 3 is kept.
    EXPECT_EQ(result.err,
              "wrote " + dir.file("long.html") + ": player page of 100000 frames, keeping one frame in 3\n");
    std::string const page = read_file(dir.file("long.html"));
    EXPECT_TRUE(contains(page, "\"frameCount\":100000,\"frameTime\":0.03333333333333333,\"step\":3,"));
    // A step of 3 keeps frames 0, 3, ... 99,999, which is 33,334 frames or 866,684 positions. A
    // step of 2 would keep 50,000 frames, or 1,300,000 positions, over the budget of 1,200,000.
    // The byte count divides by 3, so the base64 needs no padding.
    EXPECT_EQ(embedded_poses(page).size(), std::size_t{33334 * 26 * 12 / 3 * 4});
}

TEST(TakeExportPreview, JointNamesCannotBreakThePages) {
    test_support::scratch_dir dir;
    // In the raw literal the backslash before the quote reaches the JSON as an escape, so the
    // second joint's name is x"y'z. Its parent repeats the first name exactly, as the link is made
    // by name.
    write_file(dir.file("odd.json"), R"({"fps": 30, "joints": [{"name": "</script><b>&"},
        {"name": "x\"y'z", "parent": "</script><b>&", "offset": [0, 10, 0]}],
        "frames": [[0, 0, 0, 0, 0, 0, 0, 0, 0]]})");
    for (char const* kind : {"svg", "html"}) {
        std::string const path = dir.file(std::string("odd.") + kind);
        auto const result = run_take_export({"--take", dir.file("odd.json"), "--preview", path});
        ASSERT_EQ(result.status, 0) << result.err;
        std::string const page = read_file(path);
        // The search includes the <b> because a player page has closing script tags of its own;
        // only the joint's name would put the two together.
        EXPECT_FALSE(contains(page, "</script><b>")) << kind;
        EXPECT_FALSE(contains(page, "x\"y'z")) << kind;
    }
    EXPECT_TRUE(contains(read_file(dir.file("odd.svg")), "<title>&lt;/script&gt;&lt;b&gt;&amp;</title>"));
    EXPECT_TRUE(contains(read_file(dir.file("odd.html")),
                         "{\"name\":\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\","));
}

// A take standing along Z: one joint above another.
std::string const z_up_take = R"({"fps": 10, "joints": [
    {"name": "Hips", "offset": [0, 0, 90]},
    {"name": "Head", "parent": "Hips", "offset": [0, 0, 80]},
    {"name": "LeftFoot", "parent": "Hips", "offset": [10, 0, -90]}],
  "frames": [[0,0,0, 0,0,0, 0,0,0, 0,0,0], [0,5,0, 0,0,0, 0,0,0, 0,0,0]]})";

TEST(TakeExportPreview, TellsWhenTheSkeletonStandsAlongAnotherAxis) {
    test_support::scratch_dir dir;
    write_file(dir.file("z.json"), z_up_take);
    struct up_case {
        std::vector<std::string> up;
        std::string says, warns;
    };
    // With no --up the sheet still says "given", as Y is the default and not a detection. Only
    // that case warns, since the other two draw the skeleton along Z.
    std::vector<up_case> const cases{
        {{},
         "up: Y (given)",
         "stand along Z, not Y: BVH readers take Y as up and will show it lying down. --up z"},
        {{"--up", "auto"}, "up: Z (detected)", ""},
        {{"--up", "z"}, "up: Z (given)", ""},
    };
    for (auto const& c : cases) {
        std::vector<std::string> arguments{"--take", dir.file("z.json"), "--preview", dir.file("z.svg")};
        arguments.insert(arguments.end(), c.up.begin(), c.up.end());
        auto const result = run_take_export(arguments);
        // Each case writes the same z.svg, so going on after a failed run would read the sheet of
        // the case before.
        ASSERT_EQ(result.status, 0) << result.err;
        std::string const svg = read_file(dir.file("z.svg"));
        EXPECT_TRUE(contains(svg, c.says)) << c.says;
        // An empty string is found in any text, so the cases without a warning look for the
        // absence of its wording instead.
        if (c.warns.empty())
            EXPECT_FALSE(contains(svg, "seems to stand")) << c.says;
        else
            EXPECT_TRUE(contains(svg, c.warns)) << c.says;
    }
}

TEST(TakeExportPreview, BadUseGetsOneMessageAndLeavesNoFile) {
    test_support::scratch_dir dir;
    // Written before the cases run, so it is the one entry the directory may hold after each of
    // them. The offset alone puts Hips out of range, hence frame 0 in the message.
    write_file(dir.file("far.json"), R"({"fps": 30, "joints": [{"name": "Hips", "offset": [1e31, 0, 0],
                                         "channels": ["rotation"]}], "frames": [[0, 0, 0]]})");
    struct misuse {
        char const* label;
        std::vector<std::string> arguments;
        std::string message;
    };
    std::string const svg = dir.file("walk.svg");
    std::vector<misuse> const cases{
        {"unknown extension",
         {"--demo", "--preview", dir.file("walk.png")},
         dir.file("walk.png") +
             ": a preview is an .svg contact sheet or an .html player; \".png\" is neither"},
        {"no extension", {"--demo", "--preview", dir.file("walk")}, "this name has no extension"},
        {"unwritable directory",
         {"--demo", "--preview", dir.file("no/such/walk.svg")},
         dir.file("no/such/walk.svg") + ": cannot create a file in " + dir.file("no/such")},
        {"same file as the BVH output",
         {"--demo", "-o", svg, "--preview", svg},
         svg + ": the preview would overwrite " + svg},
        {"position too far out",
         {"--take", dir.file("far.json"), "--preview", svg},
         svg + ": joint Hips is at a position too far out to draw at frame 0"},
        {"exporter refuses the take",
         {"--plugin", FAILING_EXPORTERS_PLUGIN, "--exporter", "refuses_copy", "--demo", "-o",
          dir.file("walk.bvh"), "--preview", svg},
         "refused the take"},
    };
    for (auto const& c : cases) {
        auto const result = run_take_export(c.arguments);
        EXPECT_EQ(result.status, 1) << c.label;
        EXPECT_EQ(result.err.rfind("take_export: ", 0), 0u) << c.label << ": " << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << c.label << ": " << result.err;
        // The first newline must be the last character. Empty output would pass this line too,
        // both sides being npos, but it fails the prefix check above.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.label << ": one line";
        // Checked after every case, so a leftover is blamed on the run that made it. In the last
        // case neither the BVH file nor the preview may remain.
        EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"far.json"}) << c.label;
    }
}

TEST(TakeExportPreview, AFailedPreviewKeepsThePreviousOne) {
    test_support::scratch_dir dir;
    write_file(dir.file("walk.svg"), "previous sheet");
    // Frame 0 can be drawn, with Hand at 1e30; in frame 1 the root moves up by 1e30 too and
    // carries Hand to 2e30. The failure thus comes after a good frame, not at the first one.
    write_file(dir.file("far.json"), R"({"fps": 30, "joints": [{"name": "Hips"},
        {"name": "Hand", "parent": "Hips", "offset": [0, 1e30, 0]}],
        "frames": [[0, 0, 0, 0, 0, 0, 0, 0, 0], [0, 1e30, 0, 0, 0, 0, 0, 0, 0]]})");
    auto const result = run_take_export({"--take", dir.file("far.json"), "--preview", dir.file("walk.svg")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "joint Hand is at a position too far out to draw at frame 1"))
        << result.err;
    EXPECT_EQ(read_file(dir.file("walk.svg")), "previous sheet");
    // The listing also shows that no partly written file stays beside the old sheet.
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"far.json", "walk.svg"}));
}

} // namespace
