// A small, strict reader of BVH text, for tests that check what the exporter
// wrote.
//
//   test_support::bvh_file const file = test_support::read_bvh(text);
//   file.joints[0].name, file.frame_count, file.frames[frame][column] ...
//
// read_bvh parses the whole text and throws test_support::bvh_read_error at
// the first deviation; what() reads "line N: reason" and line() gives N
// (1-based). The grammar accepted, one item per line:
//
//   HIERARCHY
//   [joint]                    at most one ROOT; none gives no joints
//   MOTION
//   Frames: <unsigned>
//   Frame Time: <number>
//   <frame_count frame lines>  each zero or more numbers; nothing after them
//
//   joint    := ROOT|JOINT <name>  "{"  [OFFSET x y z]  CHANNELS n <n names>
//               ( JOINT ... {one or more}  |  End Site "{" OFFSET x y z "}" )
//               "}"
//
// - A name is the rest of its line after the keyword and one blank, verbatim
//   (it may be empty or hold blanks).
// - Channel names are the six [XYZ]position / [XYZ]rotation.
// - Numbers are read with std::from_chars (C syntax, "." as decimal point,
//   whatever the global locale; "inf" and "nan" are accepted).
// - The reader does not compare the width of frame lines with the channels
//   declared, since takes may legitimately break that; use channel_count().
//
// With bvh_layout::exact (the default) the text must also be laid out as the
// exporter writes it: lines end in "\n" (the last one too) and hold no "\r",
// indentation is two spaces per nesting level (End Site contents one level
// deeper than the End Site line), tokens are separated by exactly one blank,
// and no line has leading or trailing blanks beyond its indentation.
// bvh_layout::relaxed accepts any blanks and tabs between tokens and any
// indentation, and a missing final line feed.
#ifndef ZUV_TEST_BVH_READER_HPP
#define ZUV_TEST_BVH_READER_HPP

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

struct bvh_joint {
    std::string name;
    // Index into bvh_file::joints of the enclosing joint; -1 for the root.
    int parent = -1;
    // x, y, z; empty when the joint has no OFFSET line.
    std::vector<double> offset;
    // Channel names in declared order.
    std::vector<std::string> channels;
    bool has_end_site = false;
    // The End Site's x, y, z (empty without End Site).
    std::vector<double> end_site_offset;
};

struct bvh_file {
    // Joints in the order the file lists them (depth-first pre-order).
    std::vector<bvh_joint> joints;
    std::uint32_t frame_count = 0;
    double frame_time = 0.0;
    // frames[i] holds the numbers of frame line i.
    std::vector<std::vector<double>> frames;

    // Sum of the channels that all joints declare.
    std::size_t channel_count() const {
        std::size_t count = 0;
        for (auto const& joint : joints)
            count += joint.channels.size();
        return count;
    }
};

class bvh_read_error : public std::runtime_error {
public:
    bvh_read_error(std::size_t line, std::string const& reason)
        : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

enum class bvh_layout { exact, relaxed };

namespace bvh_reader_detail {

// Works line by line: tokens() reads the current line (checking its layout),
// advance() moves past it, so every error names the line it is found on.
class reader {
public:
    reader(std::string const& text, bvh_layout layout) : layout_(layout) { split_lines(text); }

    bvh_file read() {
        expect_line(0, "HIERARCHY");
        if (starts_with_word("ROOT"))
            read_joint(-1, 0);
        if (starts_with_word("ROOT"))
            fail("a second ROOT");
        if (starts_with_word("JOINT"))
            fail("JOINT outside of ROOT");
        expect_line(0, "MOTION");

        auto line = tokens(0);
        if (line.size() != 2 || line[0] != "Frames:")
            fail("expected \"Frames: <count>\"");
        file_.frame_count = parse_count(line[1]);
        advance();

        line = tokens(0);
        if (line.size() != 3 || line[0] != "Frame" || line[1] != "Time:")
            fail("expected \"Frame Time: <seconds>\"");
        file_.frame_time = parse_number(line[2]);
        advance();

        for (std::uint32_t frame = 0; frame < file_.frame_count; ++frame) {
            if (at_end())
                fail("missing frame line " + std::to_string(frame) + " of " +
                     std::to_string(file_.frame_count));
            std::vector<double> values;
            for (auto const& token : tokens(0))
                values.push_back(parse_number(token));
            file_.frames.push_back(std::move(values));
            advance();
        }
        if (!at_end())
            fail("text after the last frame line");
        return std::move(file_);
    }

private:
    struct numbered_line {
        std::string text;
        std::size_t number;
    };

    void split_lines(std::string const& text) {
        std::size_t start = 0;
        std::size_t number = 1;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                if (layout_ == bvh_layout::exact)
                    throw bvh_read_error(number, "last line does not end with a line feed");
                end = text.size();
            }
            std::string line = text.substr(start, end - start);
            if (layout_ == bvh_layout::exact && line.find('\r') != std::string::npos)
                throw bvh_read_error(number, "carriage return");
            if (layout_ == bvh_layout::relaxed && !line.empty() && line.back() == '\r')
                line.pop_back();
            lines_.push_back({std::move(line), number});
            start = end + 1;
            ++number;
        }
        end_line_number_ = number;
    }

    [[noreturn]] void fail(std::string const& reason) const {
        throw bvh_read_error(at_end() ? end_line_number_ : lines_[next_].number, reason);
    }

    bool at_end() const { return next_ == lines_.size(); }
    void advance() { ++next_; }

    static bool is_blank(char c) { return c == ' ' || c == '\t'; }

    std::string const& text() const {
        if (at_end())
            fail("unexpected end of text");
        return lines_[next_].text;
    }

    // Checks the current line's indentation for the given nesting level.
    // Returns where its content starts.
    std::size_t content_start(int level) const {
        std::string const& line = text();
        if (layout_ == bvh_layout::relaxed) {
            std::size_t start = 0;
            while (start < line.size() && is_blank(line[start]))
                ++start;
            return start;
        }
        std::size_t const indent = static_cast<std::size_t>(2 * level);
        if (line.size() < indent || line.find_first_not_of(' ') < indent ||
            (line.size() > indent && is_blank(line[indent])))
            fail("indentation is not " + std::to_string(indent) + " spaces");
        return indent;
    }

    // The current line's tokens.
    std::vector<std::string> tokens(int level) const {
        std::string const& line = text();
        std::size_t start = content_start(level);
        std::vector<std::string> result;
        if (layout_ == bvh_layout::exact) {
            if (start < line.size() && is_blank(line.back()))
                fail("trailing blank");
            while (start < line.size()) {
                std::size_t end = line.find(' ', start);
                if (end == std::string::npos)
                    end = line.size();
                if (end == start || line.find('\t', start) < end)
                    fail("tokens not separated by exactly one blank");
                result.push_back(line.substr(start, end - start));
                start = end + 1;
            }
            return result;
        }
        while (start < line.size()) {
            std::size_t end = start;
            while (end < line.size() && !is_blank(line[end]))
                ++end;
            result.push_back(line.substr(start, end - start));
            while (end < line.size() && is_blank(line[end]))
                ++end;
            start = end;
        }
        return result;
    }

    // Whether the current line's first word is the given one (any layout).
    bool starts_with_word(std::string const& word) const {
        if (at_end())
            return false;
        std::string const& line = lines_[next_].text;
        std::size_t start = 0;
        while (start < line.size() && is_blank(line[start]))
            ++start;
        return line.compare(start, word.size(), word) == 0 &&
               (line.size() == start + word.size() || is_blank(line[start + word.size()]));
    }

    void expect_line(int level, std::string const& content) {
        auto const line = tokens(level);
        if (line.size() != 1 || line[0] != content)
            fail("expected \"" + content + "\"");
        advance();
    }

    // The name after ROOT or JOINT. Names may hold or end in blanks, so the
    // line is not split into tokens.
    std::string read_name(int level, std::string const& keyword) {
        std::string const& line = text();
        std::size_t start = content_start(level);
        if (line.compare(start, keyword.size(), keyword) != 0)
            fail("expected " + keyword);
        start += keyword.size();
        std::string name;
        if (layout_ == bvh_layout::exact) {
            if (start == line.size() || line[start] != ' ')
                fail(keyword + " without the blank before its name");
            name = line.substr(start + 1);
        } else {
            if (start < line.size() && !is_blank(line[start]))
                fail("expected " + keyword);
            while (start < line.size() && is_blank(line[start]))
                ++start;
            std::size_t end = line.size();
            while (end > start && is_blank(line[end - 1]))
                --end;
            name = line.substr(start, end - start);
        }
        advance();
        return name;
    }

    void read_joint(int parent, int level) {
        bvh_joint joint;
        joint.parent = parent;
        joint.name = read_name(level, parent < 0 ? "ROOT" : "JOINT");
        expect_line(level, "{");

        if (!tokens(level + 1).empty() && tokens(level + 1)[0] == "OFFSET")
            joint.offset = read_offset(level + 1);
        auto const line = tokens(level + 1);
        if (line.empty() || line[0] != "CHANNELS")
            fail("expected CHANNELS");
        if (line.size() < 2)
            fail("CHANNELS without a count");
        std::uint32_t const count = parse_count(line[1]);
        if (line.size() - 2 != count)
            fail("CHANNELS count " + line[1] + " but " + std::to_string(line.size() - 2) + " names");
        for (std::size_t i = 2; i < line.size(); ++i) {
            if (!is_channel_name(line[i]))
                fail("unknown channel " + line[i]);
            joint.channels.push_back(line[i]);
        }
        advance();

        std::size_t const index = file_.joints.size();
        file_.joints.push_back(std::move(joint));

        bool has_child = false;
        while (starts_with_word("JOINT")) {
            read_joint(static_cast<int>(index), level + 1);
            has_child = true;
        }
        if (starts_with_word("End")) {
            if (has_child)
                fail("End Site in a joint with children");
            auto const site = tokens(level + 1);
            if (site.size() != 2 || site[1] != "Site")
                fail("expected \"End Site\"");
            advance();
            expect_line(level + 1, "{");
            file_.joints[index].has_end_site = true;
            file_.joints[index].end_site_offset = read_offset(level + 2);
            expect_line(level + 1, "}");
        } else if (!has_child) {
            fail("joint without children or End Site");
        }
        expect_line(level, "}");
    }

    std::vector<double> read_offset(int level) {
        auto const line = tokens(level);
        if (line.size() != 4 || line[0] != "OFFSET")
            fail("expected \"OFFSET x y z\"");
        std::vector<double> offset;
        for (std::size_t i = 1; i < 4; ++i)
            offset.push_back(parse_number(line[i]));
        advance();
        return offset;
    }

    static bool is_channel_name(std::string const& name) {
        for (char const* known :
             {"Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation", "Zrotation"})
            if (name == known)
                return true;
        return false;
    }

    double parse_number(std::string const& token) const {
        double value = 0;
        auto const result = std::from_chars(token.data(), token.data() + token.size(), value);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size())
            fail("not a number: \"" + token + "\"");
        return value;
    }

    std::uint32_t parse_count(std::string const& token) const {
        std::uint32_t value = 0;
        auto const result = std::from_chars(token.data(), token.data() + token.size(), value);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size())
            fail("not an unsigned count: \"" + token + "\"");
        return value;
    }

    bvh_layout layout_;
    std::vector<numbered_line> lines_;
    std::size_t end_line_number_ = 1;
    std::size_t next_ = 0;
    bvh_file file_;
};

} // namespace bvh_reader_detail

inline bvh_file read_bvh(std::string const& text, bvh_layout layout = bvh_layout::exact) {
    return bvh_reader_detail::reader(text, layout).read();
}

} // namespace test_support

#endif
