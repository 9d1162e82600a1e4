/*
 * Keeps every box taken as its edges and compares each new label with all of them.
 */
#include "host/preview/label_boxes.hpp"

namespace take_export {

double text_width(std::string_view text, double font_size) {
    return 0.66 * font_size * static_cast<double>(text.size());
}

void label_boxes::add(double x, double y, double width, double height) {
    boxes_.push_back({x, y, x + width, y + height});
}

bool label_boxes::add_if_free(double x, double y, double width, double height, double gap) {
    // Boxes clash only when closer than the gap on both axes; exactly the gap apart is free.
    for (auto const& b : boxes_)
        if (x < b.right + gap && x + width + gap > b.left && y < b.bottom + gap && y + height + gap > b.top)
            return false;
    add(x, y, width, height);
    return true;
}

} // namespace take_export
