/*
 * Streams one HTML page for a take by filling the marks of a built-in template with the title, a
 * JSON description, the joint positions in base64 and the script. The up axis is settled from a
 * few poses first, because the figure is measured along it. The position bytes carry no headings
 * of their own: they are found through the joint order and the step in the JSON, so the two loops
 * have to keep agreeing. base64_writer holds bytes back, so finish() must run before the closing
 * tag is written.
 */
#include "host/preview/preview_page.hpp"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/output/staged_output.hpp"
#include "host/preview/figure_measure.hpp"
#include "host/preview/joint_side.hpp"
#include "host/preview/markup_text.hpp"
#include "host/preview/preview_labels.hpp"
#include "host/preview/preview_player_assets.hpp"
#include "host/preview/preview_poses.hpp"

namespace take_export {

namespace {

// Base64 of a byte stream, written as it comes.
class base64_writer {
public:
    explicit base64_writer(std::ostream& out) : out_(out) {}

    void add(unsigned char byte) {
        group_[filled_++] = byte;
        if (filled_ == 3)
            flush_group();
    }

    // Pads the last group and writes everything held back.
    void finish() {
        // One or two bytes are left over here. They are filled up with zeros, and of the four
        // digits only used + 1 carry data; "=" replaces the rest. A lone 0xFF gives "/w==".
        if (filled_ > 0) {
            std::size_t const used = filled_;
            while (filled_ < 3)
                group_[filled_++] = 0;
            char encoded[4];
            encode(encoded);
            line_.append(encoded, used + 1);
            line_.append(3 - used, '=');
            filled_ = 0;
        }
        out_ << line_;
        line_.clear();
    }

private:
    void encode(char* encoded) const {
        static char const digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // The first byte takes the highest bits, and the digits are cut off from the top, six bits
        // at a time: bytes 1, 2, 3 become "AQID".
        unsigned const bits = (unsigned{group_[0]} << 16) | (unsigned{group_[1]} << 8) | group_[2];
        for (int i = 0; i < 4; ++i)
            encoded[i] = digits[(bits >> (18 - 6 * i)) & 0x3Fu];
    }

    void flush_group() {
        char encoded[4];
        encode(encoded);
        line_.append(encoded, 4);
        filled_ = 0;
        // Text is passed on in pieces of 4096 characters (1024 groups), which spares the stream a
        // write for each group.
        if (line_.size() >= 4096) {
            out_ << line_;
            line_.clear();
        }
    }

    std::ostream& out_;
    // Between calls filled_ is 0, 1 or 2, as a third byte empties the group at once.
    unsigned char group_[3] = {};
    std::size_t filled_ = 0;
    std::string line_;
};

void add_float(base64_writer& encoder, double value) {
    // Positions come from drawable_positions, whose limit of 1e30 lies well inside a float's
    // range, so narrowing loses digits but cannot overflow. 1.0 goes out as the bytes 00 00 80 3F.
    float const single = static_cast<float>(value);
    std::uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    for (int byte = 0; byte < 4; ++byte) // little-endian, whatever the machine
        encoder.add(static_cast<unsigned char>(bits >> (8 * byte)));
}

std::string json_number(double value) {
    char text[64];
    // The shortest digits that read back as the same double, with a point in any locale. The value
    // must be finite, since JSON cannot spell infinity or NaN.
    auto const result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

char const* side_name(joint_side side) {
    switch (side) {
    case joint_side::left:
        return "left";
    case joint_side::right:
        return "right";
    case joint_side::centre:
        break;
    }
    return "centre";
}

} // namespace

std::uint32_t write_player_page(ZUV::imu::export_data const& take, forward_kinematics const& poses,
                                preview_request const& request, std::ostream& out) {
    // With 60 joints the budget holds 20000 frames, so a take of 50000 gets step 3 and keeps
    // 16667.
    std::uint32_t const step = sampling_step(take.frame_count, poses.joint_count(), page_position_budget);
    std::vector<std::vector<point3>> looked_at;
    for (auto const frame : evenly_spaced_frames(take.frame_count, 8))
        looked_at.push_back(drawable_positions(poses, frame));
    up_decision const up = decide_up_axis(request.up, looked_at);
    figure_measure const figure = measure_figure(poses, take.frame_count, up.used, page_position_budget);

    // The title is written here, not by the script, so that the page is
    // named after the take even before (or without) it runs.
    std::string_view page(preview_player_html);
    std::string_view const title_mark = "<!--title-->";
    // What has been written leaves `page`, so an inserted title is not searched for marks itself,
    // and later offsets count from what remains.
    for (std::size_t at; (at = page.find(title_mark)) != std::string_view::npos;) {
        out << page.substr(0, at) << xml_text(request.title);
        page.remove_prefix(at + title_mark.size());
    }
    // Both marks must come after the last title mark, the take's first; otherwise the length of
    // the text between them would wrap around.
    std::size_t const take_at = page.find("<!--take-->"), player_at = page.find("<!--player-->");
    out << page.substr(0, take_at);
    out << "<script id=\"take\" type=\"application/json\">{\"title\":" << json_string(request.title)
        << ",\"frameCount\":" << take.frame_count << ",\"frameTime\":" << json_number(take.frame_time)
        << ",\"step\":" << step << ",\"up\":\"" << (up.used == up_axis::z ? 'z' : 'y')
        << "\",\"upNote\":" << json_string(describe(up)) << ",\"upWarning\":" << json_string(up_warning(up))
        << ",\"floor\":" << json_number(figure.floor)
        << ",\"floorText\":" << json_string(length_text(figure.floor)) << ",\"floorFrom\":\""
        << (figure.feet ? "feet" : "skeleton") << "\",\"height\":" << json_number(figure.height)
        << ",\"heightNote\":" << json_string(describe_height(figure.height)) << ",\"joints\":[";
    for (std::size_t joint = 0; joint < poses.joint_count(); ++joint) {
        // A joint's place in this array is the index that parents and positions use. Both arms are
        // long long, so that -1 for a root stays negative.
        auto const parent = poses.parent(joint);
        out << (joint ? "," : "") << "{\"name\":" << json_string(poses.name(joint))
            << ",\"parent\":" << (parent ? static_cast<long long>(*parent) : -1LL) << ",\"side\":\""
            << side_name(side_from_name(poses.name(joint))) << "\"}";
    }
    out << "]}</script>\n<script id=\"poses\" type=\"application/octet-stream\">";
    base64_writer encoder(out);
    // The counter has 64 bits because adding the step near the top of 32 bits would wrap and never
    // end. A position that cannot be drawn throws here with part of the page already in `out`.
    for (std::uint64_t frame = 0; frame < take.frame_count; frame += step)
        for (auto const& position : drawable_positions(poses, static_cast<std::uint32_t>(frame)))
            for (double const coordinate : position)
                add_float(encoder, coordinate);
    encoder.finish();
    out << "</script>\n";
    out << page.substr(take_at + std::strlen("<!--take-->"),
                       player_at - take_at - std::strlen("<!--take-->"));
    out << preview_player_js;
    out << page.substr(player_at + std::strlen("<!--player-->"));
    return step;
}

} // namespace take_export
