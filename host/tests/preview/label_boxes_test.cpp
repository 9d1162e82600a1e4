// Labels kept apart: a box is refused where it would touch one taken,
// within the gap, and taken where it clears them.
#include <vector>

#include <gtest/gtest.h>

#include "host/preview/label_boxes.hpp"

namespace {

using take_export::label_boxes;

TEST(LabelBoxes, RefusesABoxThatWouldOverlapOneTaken) {
    struct box_case {
        char const* label;
        double x, y;
        bool free;
    };
    // Beside a 20 x 10 box at (100, 100), a 20 x 10 box at (x, y), gap 1.
    std::vector<box_case> const cases{
        {"same place", 100, 100, false},
        {"overlapping corner", 115, 105, false},
        {"inside the gap to the right", 120.5, 100, false},
        {"clear to the right", 121.5, 100, true},
        {"clear to the left", 78.5, 100, true},
        {"inside the gap below", 100, 110.5, false},
        {"clear below", 100, 111.5, true},
        {"clear above", 100, 88.5, true},
        {"diagonal, clear", 122, 112, true},
    };
    for (auto const& c : cases) {
        label_boxes boxes;
        boxes.add(100, 100, 20, 10);
        EXPECT_EQ(boxes.add_if_free(c.x, c.y, 20, 10), c.free) << c.label;
    }
}

TEST(LabelBoxes, KeepsWhatItTookAndOnlyThat) {
    label_boxes boxes;
    EXPECT_TRUE(boxes.add_if_free(0, 0, 10, 10));
    EXPECT_FALSE(boxes.add_if_free(5, 5, 10, 10)); // refused, so not taken:
    EXPECT_TRUE(boxes.add_if_free(12, 12, 10, 10)); // this clears the first
    EXPECT_FALSE(boxes.add_if_free(20, 20, 5, 5)); // and this touches the second
}

TEST(LabelBoxes, TextWidthCoversTheFontsDigits) {
    // DejaVu Sans digits advance 0.636 em: "119" at 10 px is 19.1 px wide.
    EXPECT_GE(take_export::text_width("119", 10), 3 * 6.36);
    EXPECT_LT(take_export::text_width("119", 10), 3 * 7.5);
    EXPECT_EQ(take_export::text_width("", 10), 0);
}

} // namespace
