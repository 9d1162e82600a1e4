// Labels on a drawing kept apart: each label's box, taken first come,
// first kept, so that a crowded drawing drops labels rather than piling
// them up.
#ifndef TAKE_EXPORT_LABEL_BOXES_HPP
#define TAKE_EXPORT_LABEL_BOXES_HPP

#include <string_view>
#include <vector>

namespace take_export {

// The width a line of `text` takes at `font_size` in the sheet's sans
// serif, a little over its real advance (DejaVu Sans digits are 0.636 em).
double text_width(std::string_view text, double font_size);

// The height a line of text covers around its baseline, from 0.95 em above
// it (capitals, digits) to 0.25 em below (descenders), as the browser's
// boxes of DejaVu Sans measure them.
inline double text_top(double baseline, double font_size) { return baseline - 0.95 * font_size; }
inline double text_height(double font_size) { return 1.2 * font_size; }

class label_boxes {
public:
    // Takes the box (top left at x, y) whether or not it overlaps.
    void add(double x, double y, double width, double height);

    // Takes the box and answers true unless it would overlap one taken,
    // with a gap of `gap` around each.
    bool add_if_free(double x, double y, double width, double height, double gap = 1);

private:
    struct box {
        double left, top, right, bottom;
    };
    std::vector<box> boxes_;
};

} // namespace take_export

#endif
