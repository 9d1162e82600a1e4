/*
 * Draws a contact sheet as one SVG: rows of evenly spaced poses seen from the front and the side,
 * then the root's path from above, then a scale and colour legend. Frames and positions are
 * gathered first, the up axis is decided from them, the views follow from the axis and the scale
 * from the views; only then is the layout computed and text written. Each drawing goes through a
 * sheet_map, which is also printed as data-map, so world positions can be related to the sheet.
 * Poses share one scale, while the path has its own.
 */
#include "host/preview/preview_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "host/preview/joint_side.hpp"
#include "host/preview/markup_text.hpp"
#include "host/preview/preview_labels.hpp"
#include "host/preview/preview_poses.hpp"
#include "host/preview/preview_views.hpp"
#include "host/support/counted.hpp"

namespace take_export {

namespace {

// Sheet layout, in SVG user units (pixels at 100 %).
double const margin = 24;
double const cell_width = 150;
double const cell_height = 210;
// Leaves 126 by 186 units of a cell for the figure, which keeps joints and line ends off the
// frame.
double const cell_padding = 12;
double const label_height = 20;
double const strip_title_height = 22;
double const strip_gap = 12;
double const path_height = 260;
// Eight cells and both margins make a sheet 1248 units wide.
std::size_t const poses_per_row = 8;
// Points of the root's path at most; longer takes are sampled.
std::size_t const path_points = 4000;

// Bones, joints and the legend take their colours from here, so they cannot disagree.
char const* colour(joint_side side) {
    switch (side) {
    case joint_side::left:
        return "#1f6fd1";
    case joint_side::right:
        return "#d0431f";
    case joint_side::centre:
        break;
    }
    return "#333333";
}

std::string num(double value) { return fixed(value, 2); }

// Sheet position of a world position under an affine map (2 rows of 4).
struct sheet_map {
    // Row 0 gives the sheet's x and row 1 its y; the fourth column is the offset added after the
    // three world axes.
    double row[2][4];
    double x(point3 const& p) const {
        return row[0][0] * p[0] + row[0][1] * p[1] + row[0][2] * p[2] + row[0][3];
    }
    double y(point3 const& p) const {
        return row[1][0] * p[0] + row[1][1] * p[1] + row[1][2] * p[2] + row[1][3];
    }
};

// `scale` sheet units per world unit; the world point `centre` lands at
// (x, y) on the sheet.
sheet_map map_view(view_axes const& view, double scale, double centre_right, double centre_up, double x,
                   double y) {
    // Moves the view's centre to the origin, scales, then shifts to (x, y). The up row is negated
    // because y grows downwards in SVG: with scale 100, centre_up 0.9 and y 200, a point at height
    // 1.4 lands at 200 + 90 - 140 = 150, which is 50 units above the centre.
    sheet_map map{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        map.row[0][axis] = scale * view.right[axis];
        map.row[1][axis] = -scale * view.up[axis];
    }
    map.row[0][3] = x - scale * centre_right;
    map.row[1][3] = y + scale * centre_up;
    return map;
}

std::string fps_label(double frame_time) {
    // Three decimals absorb the rounding of a frame time in a file: 0.0333333 gives "30.000" and
    // ends as "30". The point stops the stripping, so "120.000" keeps the zero of 120. The frame
    // time must not be 0.
    std::string text = fixed(1 / frame_time, 3);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Holds what the drawing steps share, filled once by write(). It is meant for a single write(),
// since positions_ and path_ are appended to and not cleared. The arguments are kept by reference
// and must outlive the object. The take needs at least one frame and the skeleton at least one
// joint, because first elements are read without a test.
class sheet_writer {
public:
    sheet_writer(ZUV::imu::export_data const& take, forward_kinematics const& poses,
                 preview_request const& request, std::ostream& out)
        : take_(take), poses_(poses), request_(request), out_(out) {}

    void write() {
        // A request for 0 poses still draws one, which the up axis and the scale are derived from.
        frames_ = evenly_spaced_frames(take_.frame_count, std::max<std::uint32_t>(1, request_.poses));
        for (auto const frame : frames_)
            positions_.push_back(drawable_positions(poses_, frame));
        // This order matters: the views need the axis, and fit_poses needs the views. These steps
        // and sample_path read the positions the sheet uses, so one that cannot be drawn throws
        // before anything reaches the stream.
        up_ = decide_up_axis(request_.up, positions_);
        front_ = front_view(up_.used);
        side_ = side_view(up_.used);
        fit_poses();
        sample_path();

        std::size_t const columns = std::min(frames_.size(), poses_per_row);
        // Rounded up, so 20 poses take 3 rows of 8, 8 and 4.
        std::size_t const rows = (frames_.size() + poses_per_row - 1) / poses_per_row;
        // Two poses alone would give 348 units; the minimum of 760 leaves room for the header and
        // footer lines.
        width_ = std::max(2 * margin + static_cast<double>(columns) * cell_width, 760.0);
        std::string const warning = up_warning(up_);
        // The warning is a third header line, 20 units below the second, and pushes everything
        // after it down by as much.
        double const header = 64 + (warning.empty() ? 0 : 20);
        // A strip is 22 + 210 + 20 + 12 = 264 units, and each row of poses has two. The height
        // must add up the same steps by which y advances below: one row without a warning makes 64
        // + 528 + 22 + 260 + 12 + 70 + 24 = 980.
        double const strip = strip_title_height + cell_height + label_height + strip_gap;
        double const height = header + static_cast<double>(rows) * 2 * strip + strip_title_height +
                              path_height + strip_gap + 70 + margin;

        out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width_) << "\" height=\""
             << num(height) << "\" viewBox=\"0 0 " << num(width_) << ' ' << num(height)
             << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n"
             << "<title>" << xml_text(request_.title) << " \xE2\x80\x94 take_export preview</title>\n"
             << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
        double y = margin;
        write_header(y, warning);
        y = header;
        // Both views of the same poses come directly under each other before the next row starts.
        for (std::size_t row = 0; row < rows; ++row) {
            std::size_t const first = row * poses_per_row;
            std::size_t const last = std::min(frames_.size(), first + poses_per_row);
            write_strip("Front view", "front", front_, first, last, y);
            y += strip;
            write_strip("Side view", "side", side_, first, last, y);
            y += strip;
        }
        write_path(y);
        y += strip_title_height + path_height + strip_gap;
        write_footer(y);
        out_ << "</svg>\n";
    }

private:
    void write_header(double y, std::string const& warning) {
        // Each frame counts for its full time: 50 frames of 0.04 s last 2 s, although the last one
        // begins at 1.96 s.
        double const duration = take_.frame_count * take_.frame_time;
        out_ << "<text x=\"" << num(margin) << "\" y=\"" << num(y + 14)
             << "\" font-size=\"18\" font-weight=\"bold\" fill=\"#222\">" << xml_text(request_.title)
             << "</text>\n"
             << "<text x=\"" << num(margin) << "\" y=\"" << num(y + 34)
             << "\" font-size=\"13\" fill=\"#444\">" << counted(poses_.joint_count(), "joint") << " \xC2\xB7 "
             << counted(take_.frame_count, "frame") << " at " << fps_label(take_.frame_time) << " fps ("
             << xml_text(time_label(duration)) << ") \xC2\xB7 " << describe(up_) << " \xC2\xB7 "
             << frames_.size() << (frames_.size() == 1 ? " pose" : " evenly spaced poses") << "</text>\n";
        if (!warning.empty())
            out_ << "<text x=\"" << num(margin) << "\" y=\"" << num(y + 54)
                 << "\" font-size=\"13\" font-weight=\"bold\" fill=\"#b35900\">" << xml_text(warning)
                 << "</text>\n";
    }

    // One scale for every pose and both views, so that one scale bar holds.
    void fit_poses() {
        // Width is measured from each pose's own root, because write_pose centres a cell on it;
        // travel therefore does not shrink the figures. Height is taken over the poses together,
        // so a jump or a crouch stays visible from cell to cell. The range along front_.up also
        // serves the side view, which relies on both views having the same up direction.
        double low = 0, high = 0, half_width = 0;
        bool first = true;
        for (auto const& pose : positions_) {
            for (auto const& view : {front_, side_}) {
                double const centre = along(view.right, pose[0]);
                for (auto const& p : pose)
                    half_width = std::max(half_width, std::fabs(along(view.right, p) - centre));
            }
            for (auto const& p : pose) {
                double const height = along(front_.up, p);
                // The first joint starts the range; starting from 0 would stretch it for a figure
                // far from the origin.
                low = first ? height : std::min(low, height);
                high = first ? height : std::max(high, height);
                first = false;
            }
        }
        low_ = low;
        high_ = high;
        // A half width of 0.5 allows 126 / 1 = 126, and heights from 0 to 1.8 allow 186 / 1.8 =
        // 103.33; the smaller wins, so both fit. A direction without extent gets 0, meaning that
        // it sets no limit.
        double const fit_width = half_width > 0 ? (cell_width - 2 * cell_padding) / (2 * half_width) : 0;
        double const fit_height = high > low ? (cell_height - 2 * cell_padding) / (high - low) : 0;
        // With one limit missing, the minimum would be 0, so the larger value picks the limit that
        // exists.
        if (fit_width > 0 && fit_height > 0)
            scale_ = std::min(fit_width, fit_height);
        else
            scale_ = std::max(fit_width, fit_height);
        // Applies when the joints coincide in both directions, or when an extent is so tiny that
        // the division overflows. Later steps divide by the scale, so it must stay positive and
        // finite.
        if (!(scale_ > 0) || !std::isfinite(scale_))
            scale_ = 1;
    }

    void sample_path() {
        // Counted as one joint per frame, the budget is a number of frames: 9000 frames get step
        // 3.
        std::uint32_t const step = sampling_step(take_.frame_count, 1, path_points);
        path_step_ = step;
        for (std::uint64_t frame = 0; frame < take_.frame_count; frame += step)
            path_.push_back(checked_root(static_cast<std::uint32_t>(frame)));
        // Those 9000 frames end at 8997 when stepping by 3, so frame 8999 is added. Without it the
        // end marker would sit short of the take's end.
        if ((take_.frame_count - 1) % step != 0)
            path_.push_back(checked_root(take_.frame_count - 1));
    }

    point3 checked_root(std::uint32_t frame) const {
        point3 const p = poses_.root_position(frame);
        // The same test as in drawable_positions, NaN included, made on the root alone. On failure
        // that function is called for its message, so the wording exists once.
        for (double const coordinate : p)
            if (!(std::fabs(coordinate) <= largest_drawable_coordinate))
                return drawable_positions(poses_, frame)[0]; // throws, naming the joint and frame
        return p;
    }

    void write_strip(char const* title, char const* view_name, view_axes const& view, std::size_t first,
                     std::size_t last, double y) {
        out_ << "<text x=\"" << num(margin) << "\" y=\"" << num(y + 15)
             << "\" font-size=\"13\" fill=\"#222\">"
             << "<tspan font-weight=\"bold\">" << title << "</tspan> " << describe(view) << "</text>\n";
        double const top = y + strip_title_height;
        // Columns count from `first`, so each row begins at the left margin again. `last` is one
        // past the final pose.
        for (std::size_t i = first; i < last; ++i) {
            double const left = margin + static_cast<double>(i - first) * cell_width;
            write_pose(view, view_name, i, left, top);
        }
    }

    void write_pose(view_axes const& view, char const* view_name, std::size_t index, double left,
                    double top) {
        auto const& pose = positions_[index];
        double const centre_x = left + cell_width / 2, centre_y = top + cell_height / 2;
        // The root goes to the middle of the cell horizontally, and the middle of the common
        // height range vertically. With heights from 0 to 1.8 at scale 103.33, height 0 lands 93
        // units below the centre, which is 12 above the cell's lower edge: just the padding.
        sheet_map const map =
            map_view(view, scale_, along(view.right, pose[0]), (low_ + high_) / 2, centre_x, centre_y);
        out_ << "<g data-view=\"" << view_name << "\" data-frame=\"" << frames_[index] << "\" data-map=\"";
        // Six decimals, because these factors are multiplied by world coordinates and two would
        // shift large ones visibly. r + c is 0 for the first number only, which gets no space
        // before it.
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                out_ << (r + c ? " " : "") << fixed(map.row[r][c], 6);
        out_ << "\">\n<rect x=\"" << num(left + 3) << "\" y=\"" << num(top) << "\" width=\""
             << num(cell_width - 6) << "\" height=\"" << num(cell_height)
             << "\" rx=\"6\" fill=\"#f6f6f2\" stroke=\"#dddddd\"/>\n";
        // The dashed line marks height 0 of the file, not the lowest foot. Figures far above or
        // below that height have it outside their cell, where it is left out.
        double const ground = map.y({0, 0, 0});
        if (ground >= top && ground <= top + cell_height)
            out_ << "<line x1=\"" << num(left + 6) << "\" y1=\"" << num(ground) << "\" x2=\""
                 << num(left + cell_width - 6) << "\" y2=\"" << num(ground)
                 << "\" stroke=\"#b0b0a8\" stroke-width=\"1\" stroke-dasharray=\"4 3\"/>\n";
        // Far parts first, so that near limbs are drawn over them.
        point3 const towards_viewer{view.right[1] * view.up[2] - view.right[2] * view.up[1],
                                    view.right[2] * view.up[0] - view.right[0] * view.up[2],
                                    view.right[0] * view.up[1] - view.right[1] * view.up[0]};
        // Joint indices are sorted rather than the pose itself, as parents, names and data-joint
        // refer to the original order. The depth direction is right cross up: (1,0,0) and (0,1,0)
        // give (0,0,1).
        std::vector<std::size_t> order(pose.size());
        for (std::size_t j = 0; j < order.size(); ++j)
            order[j] = j;
        // Stable, so that joints at equal depth keep their order and the same take yields the same
        // drawing.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return along(towards_viewer, pose[a]) < along(towards_viewer, pose[b]);
        });
        out_ << "<g stroke-width=\"2.5\" stroke-linecap=\"round\">\n";
        // A bone is drawn from parent to child, with the child deciding both its depth and its
        // colour. Joints without a parent add no line.
        for (std::size_t const j : order)
            if (auto const parent = poses_.parent(j))
                out_ << "<line x1=\"" << num(map.x(pose[*parent])) << "\" y1=\"" << num(map.y(pose[*parent]))
                     << "\" x2=\"" << num(map.x(pose[j])) << "\" y2=\"" << num(map.y(pose[j]))
                     << "\" stroke=\"" << colour(side_from_name(poses_.name(j))) << "\"/>\n";
        out_ << "</g>\n<g stroke=\"#ffffff\" stroke-width=\"0.8\">\n";
        // The dots form a second pass over the finished bones, so that no bone covers a joint. The
        // root's dot is slightly larger, and the nested title names the joint.
        for (std::size_t const j : order)
            out_ << "<circle data-joint=\"" << j << "\" cx=\"" << num(map.x(pose[j])) << "\" cy=\""
                 << num(map.y(pose[j])) << "\" r=\"" << (j == 0 ? "4" : "3") << "\" fill=\""
                 << colour(side_from_name(poses_.name(j))) << "\"><title>" << xml_text(poses_.name(j))
                 << "</title></circle>\n";
        out_ << "</g>\n<text x=\"" << num(centre_x) << "\" y=\"" << num(top + cell_height + 15)
             << "\" font-size=\"12\" text-anchor=\"middle\" fill=\"#333\">"
             << frame_label(frames_[index], take_.frame_time) << "</text>\n</g>\n";
    }

    // Draws the root's path seen along the up axis, in a box of its own with its own scale, since
    // a walk may cover far more ground than a figure is wide.
    void write_path(double y) {
        view_axes const top = top_view(up_.used);
        out_ << "<text x=\"" << num(margin) << "\" y=\"" << num(y + 15)
             << "\" font-size=\"13\" fill=\"#222\">"
             << "<tspan font-weight=\"bold\">Root path from above</tspan> " << describe(top);
        if (path_step_ > 1)
            out_ << " (one frame in " << path_step_ << ")";
        out_ << "</text>\n";
        double const box_top = y + strip_title_height, box_width = width_ - 2 * margin;
        double low_right = along(top.right, path_[0]), high_right = low_right;
        double low_up = along(top.up, path_[0]), high_up = low_up;
        for (auto const& p : path_) {
            low_right = std::min(low_right, along(top.right, p));
            high_right = std::max(high_right, along(top.right, p));
            low_up = std::min(low_up, along(top.up, p));
            high_up = std::max(high_up, along(top.up, p));
        }
        // Kept free on each side of the path, as the markers and their texts are placed around its
        // points.
        double const room = 36;
        // In a box 1200 wide, a path of 4 by 1 units allows 1128 / 4 = 282 across and 188 / 1 =
        // 188 upwards, so the scale is 188. A straight path along one axis has only one limit, as
        // in fit_poses.
        double const fit_right =
            high_right > low_right ? (box_width - 2 * room) / (high_right - low_right) : 0;
        double const fit_up = high_up > low_up ? (path_height - 2 * room) / (high_up - low_up) : 0;
        double scale =
            fit_right > 0 && fit_up > 0 ? std::min(fit_right, fit_up) : std::max(fit_right, fit_up);
        // A root that stays in place gives no extent to fit, so the poses' scale is borrowed; it
        // is known to be positive and finite.
        if (!(scale > 0) || !std::isfinite(scale))
            scale = scale_;
        sheet_map const map = map_view(top, scale, (low_right + high_right) / 2, (low_up + high_up) / 2,
                                       margin + box_width / 2, box_top + path_height / 2);
        out_ << "<g data-view=\"top\" data-map=\"";
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                out_ << (r + c ? " " : "") << fixed(map.row[r][c], 6);
        out_ << "\">\n<rect x=\"" << num(margin) << "\" y=\"" << num(box_top) << "\" width=\""
             << num(box_width) << "\" height=\"" << num(path_height)
             << "\" rx=\"6\" fill=\"#f6f6f2\" stroke=\"#dddddd\"/>\n"
             << "<polyline fill=\"none\" stroke=\"#555555\" stroke-width=\"1.5\" stroke-linejoin=\"round\" "
                "points=\"";
        for (std::size_t i = 0; i < path_.size(); ++i)
            out_ << (i ? " " : "") << fixed(map.x(path_[i]), 1) << ',' << fixed(map.y(path_[i]), 1);
        out_ << "\"/>\n";
        // Marks where the drawn poses lie on the path. Their frames need not be among the sampled
        // ones, so when path_step_ is above 1 a dot can sit slightly off the line.
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            point3 const p = positions_[i][0];
            out_ << "<circle data-frame=\"" << frames_[i] << "\" cx=\"" << num(map.x(p)) << "\" cy=\""
                 << num(map.y(p)) << "\" r=\"3.5\" fill=\"#e09b00\"/>\n<text x=\"" << num(map.x(p) + 6)
                 << "\" y=\"" << num(map.y(p) - 5) << "\" font-size=\"10\" fill=\"#7a5500\">" << frames_[i]
                 << "</text>\n";
        }
        // A ring and a square differ in shape, and their labels are 12 units apart in height, so
        // both can be read when the path ends where it began.
        point3 const start = path_.front(), end = path_.back();
        out_ << "<circle cx=\"" << num(map.x(start)) << "\" cy=\"" << num(map.y(start))
             << "\" r=\"6\" fill=\"none\" stroke=\"#1a8a3a\" stroke-width=\"2\"/>\n"
             << "<text x=\"" << num(map.x(start) - 8) << "\" y=\"" << num(map.y(start) + 4)
             << "\" font-size=\"11\" text-anchor=\"end\" fill=\"#1a8a3a\">start</text>\n"
             << "<rect x=\"" << num(map.x(end) - 5) << "\" y=\"" << num(map.y(end) - 5)
             << "\" width=\"10\" height=\"10\" fill=\"none\" stroke=\"#222\" stroke-width=\"2\"/>\n"
             << "<text x=\"" << num(map.x(end) - 8) << "\" y=\"" << num(map.y(end) + 16)
             << "\" font-size=\"11\" text-anchor=\"end\" fill=\"#222\">end</text>\n";
        write_scale_bar(scale, margin + 12, box_top + path_height - 14);
        out_ << "</g>\n";
    }

    // A bar about 100 units long on the sheet, labelled in the file's units.
    void write_scale_bar(double scale, double x, double y) {
        // 100 / scale is the world length of 100 sheet units. Rounding it down to 1, 2 or 5 times
        // a power of ten gives a bar between 40 and 100 units long: scale 188 gives 0.532, rounded
        // to 0.5, a bar of 94. The scale must be above 0, which the fallbacks of both callers
        // ensure.
        double const length = round_length(100 / scale);
        double const bar = length * scale;
        out_ << "<g data-scale-bar=\"" << length_label(length) << "\">\n<path d=\"M" << num(x) << ' '
             << num(y - 4) << " V" << num(y) << " H" << num(x + bar) << " V" << num(y - 4)
             << "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.5\"/>\n<text x=\"" << num(x + bar + 6)
             << "\" y=\"" << num(y) << "\" font-size=\"11\" fill=\"#222\">" << length_label(length)
             << " file units</text>\n</g>\n";
    }

    void write_footer(double y) {
        out_ << "<text x=\"" << num(margin) << "\" y=\"" << num(y + 12)
             << "\" font-size=\"12\" fill=\"#222\">Poses to scale:</text>\n";
        // This bar uses the poses' scale; the one in the path box does not hold for them. It
        // starts 100 units in and is at most 100 long, which leaves 130 for its label before the
        // legend begins at 330.
        write_scale_bar(scale_, margin + 100, y + 13);
        double x = margin + 330;
        // The centre entry comes last because its text is the longest and nothing has to follow
        // it.
        for (auto const side : {joint_side::left, joint_side::right, joint_side::centre}) {
            char const* const name = side == joint_side::left    ? "left"
                                     : side == joint_side::right ? "right"
                                                                 : "centre (by joint name)";
            out_ << "<circle cx=\"" << num(x) << "\" cy=\"" << num(y + 8) << "\" r=\"4\" fill=\""
                 << colour(side) << "\"/>\n<text x=\"" << num(x + 9) << "\" y=\"" << num(y + 12)
                 << "\" font-size=\"12\" fill=\"#222\">" << name << "</text>\n";
            x += side == joint_side::centre ? 0 : 70;
        }
        out_ << "<text x=\"" << num(margin) << "\" y=\"" << num(y + 40)
             << "\" font-size=\"11\" fill=\"#666\">"
             << "Joint positions by forward kinematics as BVH readers compute them (rotations X, then Y, "
                "then Z). "
             << "Drawn by take_export --preview.</text>\n";
    }

    ZUV::imu::export_data const& take_;
    forward_kinematics const& poses_;
    preview_request const& request_;
    std::ostream& out_;
    std::vector<std::uint32_t> frames_;
    std::vector<std::vector<point3>> positions_;
    up_decision up_{};
    view_axes front_{}, side_{};
    // low_ and high_ are world heights along the up axis; scale_ is in sheet units per world unit,
    // and width_ in sheet units.
    double low_ = 0, high_ = 0, scale_ = 1, width_ = 0;
    std::vector<point3> path_;
    // Above 1 when the path skips frames, which its heading then mentions.
    std::uint32_t path_step_ = 1;
};

} // namespace

void write_contact_sheet(ZUV::imu::export_data const& take, forward_kinematics const& poses,
                         preview_request const& request, std::ostream& out) {
    // The writer lives for this one call, so no state passes from one sheet to the next.
    sheet_writer(take, poses, request, out).write();
}

} // namespace take_export
