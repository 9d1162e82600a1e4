/*
 * Turns the text of a BVH file into a take, together with a record of what had to change and of
 * the oddities tolerated. The parser goes through the text once: it collects the hierarchy as a
 * flat list of blocks, declares those blocks to a take builder, then copies each frame line into
 * the builder's column order. The block list and the column map carry what the header said over to
 * the frames, so the hierarchy must be complete before the first value is read. Malformed input
 * ends the read with an error that usually gives its place; harmless quirks are counted and become
 * warnings.
 */
#include "host/formats/bvh/bvh_input.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>

#include "host/formats/bvh/bvh_words.hpp"
#include "host/support/decimal_numbers.hpp"
#include "host/support/quoted_text.hpp"
#include "host/support/value_count.hpp"
#include "host/take/joint_names.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// Channels by kind: the axis is kind % 3, rotations are kinds 3 to 5.
constexpr std::array<std::string_view, 6> channel_names{"Xposition", "Yposition", "Zposition",
                                                        "Xrotation", "Yrotation", "Zrotation"};
// Stands for "no index" in two places: the parent of the root block, and a channel kind that a
// joint does not list.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// A joint or End Site as the file declares it.
struct block {
    // Blocks refer to each other by index into the parser's list, never by pointer, because the
    // list grows while blocks are still open. A parent always comes before its children.
    std::string name; // empty for an End Site until it is named
    std::size_t parent = none;
    bool end_site = false;
    std::uint64_t line = 0;
    std::optional<std::array<double, 3>> offset;
    // Kept apart from channel_count so that "CHANNELS 0" still counts as a CHANNELS line and a
    // second one is refused.
    bool has_channels = false;
    // Kinds in the order the file lists them; only the first channel_count entries mean anything.
    // Six are enough because a kind can't be listed twice.
    std::array<std::uint8_t, 6> channels{};
    std::size_t channel_count = 0;
    std::size_t children = 0; // joints and End Sites directly inside
    std::size_t end_sites = 0;
};

// The first place a quirk of one kind was seen, and how often.
struct quirk {
    std::size_t count = 0;
    std::uint64_t line = 0;
    std::string example;

    // Only the first sighting sets the line and the example; later ones just raise the count.
    void seen(std::uint64_t at, std::string_view what) {
        if (count++ == 0) {
            line = at;
            example = what;
        }
    }
};

// Equal apart from the case of ASCII letters. Setting bit 0x20 folds "E" onto "e", but it also
// folds "[" onto "{", so characters that are not letters must match exactly.
bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20) &&
                      ((x >= 'A' && x <= 'Z') || (x >= 'a' && x <= 'z') || x == y);
           });
}

// Only 1 takes the singular: 1 gives "1 joint", while 0 and 3 give "0 joints" and "3 joints".
std::string count_of(std::size_t n, char const* one, char const* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Six significant digits at most, so a thirtieth of a second reads 0.0333333. The longest results
// of %g fit well within the 32 characters.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Serves for one read only: the state is never reset and the result is moved out at the end.
class bvh_parser {
public:
    bvh_parser(std::istream& text, bvh_start const& start, std::optional<double> frame_time)
        : words_(text, start.line, start.column), size_(start.size), given_frame_time_(frame_time) {}

    // The order of these steps matters. Names can be made unique only when all blocks are known,
    // frame values need the columns laid out by declare_joints(), and finish() needs both the
    // frame time and the frames. warn() comes last because it quotes final names and the number of
    // frames really read.
    bvh_take read() {
        read_hierarchy();
        declare_joints();
        read_motion_header();
        read_frames();
        finish();
        warn();
        return std::move(result_);
    }

private:
    // The first word of the next line; an error naming `expected` at the
    // end of the text.
    bvh_word const& first_word(char const* expected) {
        if (!words_.start_line())
            throw take_error(at_line(words_.line()) + "the file ends where " + expected + " should follow");
        // The word goes into the shared word_, and the caller gets a reference to it. The next
        // call therefore changes what an earlier result shows; copy a line number or text that is
        // needed for longer.
        words_.next_word(word_);
        return word_;
    }

    // The line holds nothing after `what`.
    void end_of_line(std::string_view what) {
        // Reads into a word of its own so that word_ still holds the keyword, which callers use
        // for the position in later errors.
        bvh_word extra;
        if (words_.next_word(extra))
            throw take_error(at_word(extra) + "unexpected " + in_quotes(extra.text) + " after " +
                             std::string(what));
    }

    double number(char const* what) {
        bvh_word word;
        if (!words_.next_word(word))
            throw take_error(at_line(words_.line()) + what + " is missing");
        auto const value = parse_finite(word.text);
        if (!value)
            throw take_error(at_word(word) + in_quotes(word.text) + " is not a finite number (" + what + ")");
        return *value;
    }

    // Reads the rest of a ROOT or JOINT line as the name. It works on local words and leaves word_
    // at the keyword, from which open_block() then takes the block's line.
    std::string joint_name(std::string_view keyword) {
        bvh_word word;
        if (!words_.next_word(word))
            throw take_error(at_line(words_.line()) + std::string(keyword) + " needs a joint name");
        std::string name(word.text);
        bvh_word const first = word;
        std::string written = name;
        // Blender joins the words of a name with spaces by "_"; made unique
        // once every plain name is known.
        bool joined = false;
        // Both forms are built side by side: "Left Upper Arm" becomes Left_Upper_Arm in name,
        // while written keeps the spaces for the warning. A brace is refused here, as it would
        // otherwise end up as part of the name.
        while (words_.next_word(word)) {
            if (word.text == "{" || word.text == "}")
                throw take_error(at_word(word) + "a \"" + std::string(word.text) +
                                 "\" belongs on a line of its own, not after " + in_quotes(name));
            name += "_" + std::string(word.text);
            written += " " + std::string(word.text);
            joined = true;
        }
        if (auto const problem = name_problem(name))
            throw take_error(at_word(first) + "the joint " + *problem);
        if (joined) {
            // The block does not exist yet. The current size of the list is the index it will get,
            // because open_block() appends it right after this method returns; nothing may be
            // added to blocks_ in between.
            joined_names_.push_back(blocks_.size());
            spaced_names_.seen(first.line, in_quotes(written));
            return name;
        }
        // Only names without spaces are registered here, with their line for the message about a
        // repeat. A joined name that clashes is renamed later instead of being refused.
        auto const [seen, fresh] = names_.emplace(name, first.line);
        if (!fresh)
            throw take_error(at_word(first) + "the joint name " + in_quotes(name) +
                             " repeats the one on line " + std::to_string(seen->second));
        return name;
    }

    // An End Site has no name of its own while the hierarchy is being read, so it is described by
    // its parent. The root is never an End Site, so the parent index is valid here.
    std::string describe(block const& b) const {
        if (!b.end_site)
            return "joint " + in_quotes(b.name);
        return "the End Site of " + in_quotes(blocks_[b.parent].name);
    }

    // Appends a block and makes it the current one once its "{" has been read. The size of open_
    // is the present depth, so the limit is checked before anything is added.
    void open_block(std::size_t parent, bool end_site, std::string name) {
        if (open_.size() >= deepest_bvh_nesting)
            throw take_error(at_line(word_.line) + "joints nest deeper than " +
                             std::to_string(deepest_bvh_nesting) + " levels");
        block b;
        b.name = std::move(name);
        b.parent = parent;
        b.end_site = end_site;
        // Must be taken before first_word() below, which moves word_ on to the line with the
        // brace.
        b.line = word_.line;
        if (parent != none) {
            ++blocks_[parent].children;
            blocks_[parent].end_sites += end_site ? 1 : 0;
        }
        blocks_.push_back(std::move(b));
        // The brace has to be the only word on the next line; "JOINT Hips {" has already been
        // refused while the name was read.
        bvh_word const& brace = first_word("\"{\"");
        if (brace.text != "{")
            throw take_error(at_word(brace) + "expected \"{\" on the line after " + describe(blocks_.back()) +
                             ", found " + in_quotes(brace.text));
        end_of_line("\"{\"");
        open_.push_back(blocks_.size() - 1);
    }

    void read_offset(block& b) {
        if (b.offset)
            throw take_error(at_word(word_) + "a second OFFSET in " + describe(b));
        // Filled completely before it is stored, so b.offset is either empty or holds three finite
        // numbers.
        std::array<double, 3> offset{};
        for (auto& value : offset)
            value = number("OFFSET takes three numbers");
        end_of_line("the three numbers of OFFSET");
        b.offset = offset;
    }

    void read_channels(block& b) {
        if (b.end_site)
            throw take_error(at_word(word_) + "an End Site holds only an OFFSET, not CHANNELS");
        if (b.has_channels)
            throw take_error(at_word(word_) + "a second CHANNELS line in " + describe(b));
        b.has_channels = true;
        bvh_word word;
        if (!words_.next_word(word))
            throw take_error(at_line(word_.line) + "CHANNELS needs a count and the channel names");
        auto const count = parse_count(word.text);
        if (!count)
            throw take_error(at_word(word) + "the CHANNELS count " + in_quotes(word.text) +
                             " is not a whole number");
        // The declared count and the names must agree both ways. "CHANNELS 2" followed by three
        // names fails at the third, and "CHANNELS 3" followed by two fails after the loop with
        // listed at 2.
        std::uint64_t listed = 0;
        while (words_.next_word(word)) {
            ++listed;
            if (listed > *count)
                throw take_error(at_word(word) + "CHANNELS " + std::to_string(*count) +
                                 " lists more channel names than that");
            auto const kind = std::find(channel_names.begin(), channel_names.end(), word.text);
            if (kind == channel_names.end())
                throw take_error(at_word(word) + "unknown channel name " + in_quotes(word.text));
            // The position in channel_names is the kind: Zrotation is 5, so its axis is 5 % 3 = 2.
            // Refusing a repeated kind also keeps channel_count from passing 6, the size of the
            // array.
            auto const index = static_cast<std::uint8_t>(kind - channel_names.begin());
            if (std::find(b.channels.begin(),
                          b.channels.begin() + static_cast<std::ptrdiff_t>(b.channel_count),
                          index) != b.channels.begin() + static_cast<std::ptrdiff_t>(b.channel_count))
                throw take_error(at_word(word) + "the channel " + in_quotes(word.text) + " is listed twice");
            b.channels[b.channel_count++] = index;
        }
        if (listed != *count)
            throw take_error(at_line(word_.line) + "CHANNELS " + std::to_string(*count) + " lists " +
                             std::to_string(listed) + " channel " + (listed == 1 ? "name" : "names"));
        // The sum over all joints is the number of values a frame line must have. It is also the
        // divisor when frames are reserved, which is why a total of 0 is refused at the end of the
        // hierarchy.
        channels_per_frame_ += b.channel_count;
    }

    // Walks the nested blocks with a stack instead of recursion. "}" pops the stack, JOINT and End
    // Site push onto it, and the loop ends when the root is closed.
    void read_hierarchy() {
        if (!words_.start_line())
            throw take_error("the file is empty");
        words_.next_word(word_);
        // A UTF-8 byte order mark sticks to the first word, so it is cut off before the
        // comparison; the error message still quotes the word as it was read.
        std::string_view first = word_.text;
        if (first.substr(0, 3) == "\xEF\xBB\xBF")
            first.remove_prefix(3);
        if (first != "HIERARCHY")
            throw take_error(at_word(word_) + "expected HIERARCHY, found " + in_quotes(word_.text));
        end_of_line("HIERARCHY");
        first_word("ROOT");
        if (word_.text != "ROOT")
            throw take_error(at_word(word_) + "expected ROOT, found " + in_quotes(word_.text));
        open_block(none, false, joint_name("ROOT"));

        while (!open_.empty()) {
            if (!words_.start_line())
                throw take_error(at_line(words_.line()) + "the file ends inside " +
                                 describe(blocks_[open_.back()]) + " (a \"}\" is missing)");
            words_.next_word(word_);
            // An index rather than a reference, because open_block() appends to blocks_ and may
            // move its elements.
            std::size_t const current = open_.back();
            std::string_view const keyword = word_.text;
            if (keyword == "OFFSET") {
                read_offset(blocks_[current]);
            } else if (keyword == "CHANNELS") {
                read_channels(blocks_[current]);
            } else if (keyword == "JOINT") {
                if (blocks_[current].end_site)
                    throw take_error(at_word(word_) + "an End Site holds only an OFFSET, not a JOINT");
                open_block(current, false, joint_name("JOINT"));
            } else if (same_letters(keyword, "End")) {
                // Any letter case is accepted, so "End site" or "END SITE" is read and noted for a
                // warning. The exact spelling passes without a note.
                bvh_word site;
                if (!words_.next_word(site) || !same_letters(site.text, "Site"))
                    throw take_error(at_word(word_) + "expected \"End Site\"");
                if (keyword != "End" || site.text != "Site")
                    end_site_spellings_.seen(word_.line,
                                             in_quotes(std::string(keyword) + " " + std::string(site.text)));
                end_of_line("End Site");
                if (blocks_[current].end_site)
                    throw take_error(at_word(word_) + "an End Site holds only an OFFSET, not an End Site");
                open_block(current, true, {});
            } else if (keyword == "}") {
                end_of_line("\"}\"");
                // A joint without OFFSET is read at 0 0 0; an End Site is
                // nothing but one.
                if (blocks_[current].end_site && !blocks_[current].offset)
                    throw take_error(at_word(word_) + describe(blocks_[current]) + " (line " +
                                     std::to_string(blocks_[current].line) + ") has no OFFSET");
                open_.pop_back();
            } else if (keyword == "{") {
                throw take_error(at_word(word_) + "a \"{\" that opens no joint");
            } else if (keyword == "ROOT" || keyword == "MOTION") {
                throw take_error(at_word(word_) + std::string(keyword) + " inside " +
                                 describe(blocks_[current]) + " (a \"}\" is missing)");
            } else {
                throw take_error(at_word(word_) + "unknown keyword " + in_quotes(keyword));
            }
        }
        // The root is closed now. Two likely mistakes, a second root and a surplus "}", get
        // messages of their own before the general one.
        first_word("MOTION");
        if (word_.text == "ROOT")
            throw take_error(at_word(word_) + "a second ROOT: a take has one root");
        if (word_.text == "}")
            throw take_error(at_word(word_) + "a \"}\" that closes no joint");
        if (word_.text != "MOTION")
            throw take_error(at_word(word_) + "expected MOTION after the root's \"}\", found " +
                             in_quotes(word_.text));
        end_of_line("MOTION");
        if (channels_per_frame_ == 0)
            throw take_error(at_word(word_) + "no joint has channels: there is no motion to read");
    }

    // An exact comparison: an offset of 0 0 0.001 is not zero, and such an End Site becomes a
    // joint.
    static bool is_zero(std::array<double, 3> const& offset) {
        return offset[0] == 0 && offset[1] == 0 && offset[2] == 0;
    }

    std::string end_joint_name(std::string const& parent) {
        std::string name = parent + "_End";
        for (unsigned k = 2; names_.count(name); ++k)
            name = parent + "_End" + std::to_string(k);
        names_.emplace(name, 0);
        return name;
    }

    // Declares the joints in the file's order, which is the depth-first
    // order the take keeps, and works out where each value of a frame line
    // goes among the builder's columns.
    void declare_joints() {
        // By now every plain name is registered, so plain names keep their spelling and only
        // joined ones give way. If the file has both "Left Arm" and Left_Arm, the first becomes
        // Left_Arm_2, whichever comes first. This must be done before children copy a parent's
        // name below.
        for (std::size_t const i : joined_names_) {
            std::string const base = blocks_[i].name;
            std::string name = base;
            for (unsigned k = 2; names_.count(name); ++k)
                name = base + "_" + std::to_string(k);
            names_.emplace(name, blocks_[i].line);
            blocks_[i].name = name;
        }
        bvh_changes& changes = result_.changes;
        std::size_t column_base = 0;
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            block& b = blocks_[i];
            if (!b.end_site && !b.offset) {
                // Blender refuses such a joint, three.js loses its place.
                missing_offsets_.seen(b.line, in_quotes(b.name));
                b.offset = std::array<double, 3>{0, 0, 0};
            }
            if (b.end_site) {
                // A zero End Site is never declared and takes no columns. Skipping it orphans
                // nothing, because an End Site can't contain other blocks.
                if (is_zero(*b.offset)) {
                    // A leaf's only End Site at its origin is what the
                    // plug-in writes anyway.
                    if (blocks_[b.parent].children > 1)
                        ++changes.end_sites_dropped;
                    continue;
                }
                // An End Site with an offset goes on as an ordinary joint without channels, so the
                // offset is kept and the columns of the other joints don't move.
                b.name = end_joint_name(blocks_[b.parent].name);
                changes.end_sites_to_joints.push_back(b.name);
            } else if (b.children == 0) {
                ++changes.end_sites_added;
            }
            joint_declaration joint;
            joint.name = b.name;
            if (b.parent != none)
                joint.parent = blocks_[b.parent].name;
            joint.offset = b.offset;
            // One entry for each declared joint, empty when it has no channels. Skipped End Sites
            // get none, so the entries stay in step with the declared joints.
            auto& listed = result_.listed_channels.emplace_back();
            for (std::size_t k = 0; k < b.channel_count; ++k)
                listed.emplace_back(channel_names[b.channels[k]]);
            if (b.channel_count > 0)
                lay_out_channels(b, joint, column_base);
            // A group with even one listed channel takes all three columns. A joint that lists
            // only Yrotation moves the base on by 3, one with any position channel as well by 6.
            column_base += (joint.position ? 3u : 0u) + (joint.rotation ? 3u : 0u);
            builder_.declare_joint(std::move(joint));
        }
        builder_.close_skeleton();
        // Zeros here are what missing channels show in every frame, since read_frames() reuses
        // this buffer and writes only to columns of listed channels.
        frame_values_.assign(builder_.values_per_frame(), 0.0);
    }

    // Decides which channel groups a joint has and the order of its rotations, and appends one
    // entry to column_of_ for each listed channel. Joints must be handled in the file's order, as
    // the entries are later matched to the values of a line by position alone.
    void lay_out_channels(block const& b, joint_declaration& joint, std::size_t column_base) {
        // Indexed by kind and holding the place in the listing: for Zrotation Xrotation, entry 5
        // is 0, entry 3 is 1 and the rest are none.
        std::array<std::size_t, 6> listed_at;
        listed_at.fill(none);
        for (std::size_t k = 0; k < b.channel_count; ++k)
            listed_at[b.channels[k]] = k;
        auto const count = [&](std::size_t from) {
            return std::size_t(listed_at[from] != none) + (listed_at[from + 1] != none) +
                   (listed_at[from + 2] != none);
        };
        std::size_t const positions = count(0), rotations = count(3);
        joint.position = positions > 0;
        joint.rotation = rotations > 0;
        // Rotation angles in the order listed, the missing ones as zeros
        // where they keep the product: between the listed ones in X Y Z
        // order when those come in that order (so that nothing needs
        // converting), otherwise after them (a zero angle turns nothing
        // wherever it stands). Missing channels are columns no value goes
        // to, zero in every frame.
        std::array<std::size_t, 3> slot_of_axis{};
        if (rotations > 0) {
            std::string order;
            for (std::size_t k = 0; k < b.channel_count; ++k)
                if (b.channels[k] >= 3)
                    order += static_cast<char>('X' + b.channels[k] - 3);
            // Xrotation Zrotation gives "XZ", which is sorted, so it becomes XYZ with Y as the
            // zero between them. Zrotation Xrotation gives "ZX", which is not, so the missing Y
            // goes to the end: ZXY.
            if (std::is_sorted(order.begin(), order.end()))
                order = "XYZ";
            for (char axis : {'X', 'Y', 'Z'})
                if (order.find(axis) == std::string::npos)
                    order += axis;
            for (std::size_t slot = 0; slot < 3; ++slot)
                slot_of_axis[static_cast<std::size_t>(order[slot] - 'X')] = slot;
            // The order now holds X, Y and Z once each, since repeated channels were refused
            // earlier; the dereference relies on that.
            joint.form = *parse_rotation_form(order);
        }
        std::size_t const rotation_base = column_base + (positions > 0 ? 3 : 0);
        for (std::size_t k = 0; k < b.channel_count; ++k) {
            std::uint8_t const kind = b.channels[k];
            // Positions always go in X Y Z order, rotations in the order of the joint's form. With
            // column_base 0, three positions and rotations listed Z X Y, rotation_base is 3:
            // Zrotation goes to column 3, Xrotation to 4 and Yrotation to 5.
            column_of_.push_back(kind < 3 ? column_base + kind : rotation_base + slot_of_axis[kind - 3]);
        }

        bvh_changes& changes = result_.changes;
        // A group is complete when it is wholly there or wholly absent. A joint can count as both
        // converted and completed, but it counts as reordered only if neither of those applies.
        bool const complete = (positions == 0 || positions == 3) && (rotations == 0 || rotations == 3);
        if (joint.form != rotation_form::xyz)
            ++changes.rotations_converted;
        if (!complete) {
            ++changes.channels_completed;
        } else if (joint.form == rotation_form::xyz) {
            // Complete groups in X Y Z order each: as written unless the
            // rotations come first or the positions are out of order.
            bool const as_written =
                (positions == 0 || (listed_at[0] == 0 && listed_at[1] == 1 && listed_at[2] == 2)) &&
                (rotations == 0 || listed_at[3] == positions);
            if (!as_written)
                ++changes.channels_reordered;
        }
    }

    void read_motion_header() {
        bvh_word const& frames = first_word("Frames:");
        if (frames.text != "Frames:")
            throw take_error(at_word(frames) + "expected \"Frames:\", found " + in_quotes(frames.text));
        // Copied now because frames refers to word_, which the next first_word() overwrites; the
        // number is still needed for messages after all frames are read.
        frames_line_ = frames.line;
        bvh_word count_word;
        if (!words_.next_word(count_word))
            throw take_error(at_line(frames_line_) + "Frames: needs the number of frames");
        auto const count = parse_count(count_word.text);
        if (!count || *count > std::numeric_limits<std::uint32_t>::max())
            throw take_error(at_word(count_word) + "the frame count " + in_quotes(count_word.text) +
                             " is not a whole number from 1 to 4294967295");
        if (*count == 0)
            throw take_error(at_word(count_word) + "the take has no frames: it needs at least one");
        end_of_line("the frame count");
        claimed_frames_ = static_cast<std::uint32_t>(*count);

        bvh_word const& frame = first_word("Frame Time:");
        if (frame.text != "Frame" && parse_finite(frame.text)) {
            // No Frame Time line: this is the first frame line.
            pending_word_ = std::string(frame.text);
            // Only the first value has been taken from this line. The scanner stays in the middle
            // of it, and read_frames() uses the kept word and then reads the remaining values from
            // there.
            pending_at_ = frame;
            frame_time_from_caller(at_line(frame.line) + "there is no \"Frame Time:\" line");
            return;
        }
        bvh_word time;
        if (frame.text != "Frame" || !words_.next_word(time) || time.text != "Time:")
            throw take_error(at_word(frame) + "expected \"Frame Time:\"");
        bvh_word seconds;
        if (!words_.next_word(seconds)) {
            frame_time_from_caller(at_line(time.line) + "Frame Time: gives no seconds per frame");
            return;
        }
        auto const value = parse_finite(seconds.text);
        if (!value)
            throw take_error(at_word(seconds) + in_quotes(seconds.text) +
                             " is not a finite number (Frame Time: takes the seconds per frame)");
        frame_time_ = *value;
        // Checked before the value is judged, so extra words on the line are an error even when
        // the time is 0 and the caller's is used.
        end_of_line("the frame time");
        if (frame_time_ == 0)
            frame_time_from_caller(at_word(seconds) + "Frame Time is 0");
        else if (!(frame_time_ > 0))
            throw take_error(at_line(time.line) + "Frame Time must be above 0");
    }

    // Real files give 0 or nothing; readers play them at a rate of their
    // own, and the caller may give one.
    void frame_time_from_caller(std::string const& problem) {
        // The only place where the caller's value is used: a file with a usable Frame Time keeps
        // its own. The value is in seconds per frame, and the problem text serves as the error or,
        // later, as the start of a warning.
        if (!given_frame_time_)
            throw take_error(problem + ": give the frames per second with --fps");
        frame_time_ = *given_frame_time_;
        frame_time_given_ = problem;
    }

    void read_frames() {
        // Frames: is only a claim: reserve no more than the rest of the
        // text could hold (at least two bytes a value), and grow beyond a
        // modest start when its length is unknown.
        std::uint64_t frames_room = 4096;
        // For 1200 bytes and 6 channels this gives 1200 / 12 + 1 = 101 frames, however many
        // millions the file claims.
        if (size_)
            frames_room = *size_ / (2 * channels_per_frame_) + 1;
        builder_.reserve_frames(
            static_cast<std::size_t>(std::min<std::uint64_t>(claimed_frames_, frames_room)));

        std::uint32_t const expected = claimed_frames_;
        std::uint32_t frame = 0;
        // Equals channels_per_frame_, because each listed channel added one entry. It is at least
        // 1, so the inner loop always runs and clears a pending word.
        std::size_t const width = column_of_.size();
        double* const values = frame_values_.data();
        bvh_word word;
        // The pending word is tested first so that no new line is started while the rest of its
        // line is unread.
        while (pending_word_ || words_.start_line()) {
            // Stops before the 32-bit counter could wrap round to 0.
            if (frame == std::numeric_limits<std::uint32_t>::max())
                throw take_error(at_line(words_.line()) + "more than 4294967295 frame lines");
            // True at most once, at the first line beyond the claimed number. Such lines are read
            // and checked like the others and kept.
            if (frame == expected)
                extra_frames_line_ = words_.line();
            for (std::size_t column = 0; column < width; ++column) {
                if (column == 0 && pending_word_) {
                    // Copied, because the scanner has moved on since.
                    word = pending_at_;
                    word.text = *pending_word_;
                } else if (!words_.next_word(word))
                    throw take_error(at_line(words_.line()) + "frame " + std::to_string(frame) + " has " +
                                     value_count(column) + "; the channels take " + std::to_string(width));
                auto const value = parse_finite(word.text);
                if (!value)
                    throw take_error(at_word(word) + in_quotes(word.text) +
                                     " is not a finite number (frame " + std::to_string(frame) + ", value " +
                                     std::to_string(column) + ")");
                // Channel values are written in single precision.
                if (std::fabs(*value) > static_cast<double>(FLT_MAX) &&
                    std::isinf(static_cast<float>(*value)))
                    throw take_error(at_word(word) + in_quotes(word.text) +
                                     " is beyond the range of the file's numbers (about 3.4e38)");
                // Each listed channel is overwritten in every frame, so nothing is left over from
                // the frame before.
                values[column_of_[column]] = *value;
                if (column == 0)
                    pending_word_.reset();
            }
            // A line with too many values is refused rather than cut short, since the surplus
            // suggests that values and channels don't match.
            if (words_.next_word(word))
                throw take_error(at_word(word) + "frame " + std::to_string(frame) + " has more than the " +
                                 value_count(width) + " the channels take");
            builder_.append_frame(values);
            ++frame;
        }
        // Too few frames are an error, unlike too many.
        if (frame < expected)
            throw take_error(at_line(frames_line_) + "Frames: says " + std::to_string(expected) + ", but " +
                             std::to_string(frame) +
                             (frame == 1 ? " frame line follows" : " frame lines follow"));
        read_frames_ = frame;
    }

    void finish() {
        built_take built = builder_.finish(frame_time_, {});
        result_.take = std::move(built.take);
        result_.forms = std::move(built.rotation_forms);
    }

    void warn() {
        auto& warnings = result_.warnings;
        if (read_frames_ > claimed_frames_)
            warnings.push_back(
                at_line(extra_frames_line_) +
                count_of(read_frames_ - claimed_frames_, "complete frame line", "complete frame lines") +
                " beyond the " + std::to_string(claimed_frames_) + " that Frames: says (line " +
                std::to_string(frames_line_) + "), kept: the take has " + std::to_string(read_frames_) +
                " frames");
        if (end_site_spellings_.count)
            warnings.push_back(at_line(end_site_spellings_.line) +
                               count_of(end_site_spellings_.count, "End Site", "End Sites") +
                               " in other letter case (" + end_site_spellings_.example +
                               "), read as End Site");
        if (spaced_names_.count) {
            // The first joined block is also the one whose spaced form was kept as the example, as
            // both are recorded together. Its name is the final one, with any number added to make
            // it unique.
            std::string const& first = blocks_[joined_names_.front()].name;
            warnings.push_back(at_line(spaced_names_.line) +
                               count_of(spaced_names_.count, "joint name", "joint names") +
                               " with spaces, joined with \"_\" (" + spaced_names_.example + " is " +
                               in_quotes(first) + ")");
        }
        if (missing_offsets_.count)
            warnings.push_back(at_line(missing_offsets_.line) +
                               count_of(missing_offsets_.count, "joint", "joints") + " without OFFSET (" +
                               missing_offsets_.example + (missing_offsets_.count == 1 ? "" : ", ...") +
                               "), read as 0 0 0");
        if (frame_time_given_)
            warnings.push_back(*frame_time_given_ + "; read at " + seconds(frame_time_) +
                               " s per frame, as --fps says");
    }

    bvh_words words_;
    std::optional<std::uint64_t> size_;
    bvh_word word_{};
    std::vector<block> blocks_;
    // Indices of the blocks whose "}" has not come yet, the innermost last.
    std::vector<std::size_t> open_;
    // Names in use, each with the line it comes from, or 0 for names made up for End Sites.
    std::unordered_map<std::string, std::uint64_t> names_;
    std::size_t channels_per_frame_ = 0;
    std::uint64_t frames_line_ = 0;
    std::uint32_t claimed_frames_ = 0;
    double frame_time_ = 0;
    std::optional<double> given_frame_time_;
    // Why the caller's frame time is used, when it is.
    std::optional<std::string> frame_time_given_;
    // The first word of the first frame line, read where Frame Time: was
    // looked for.
    std::optional<std::string> pending_word_;
    bvh_word pending_at_{};
    std::uint32_t read_frames_ = 0;
    std::uint64_t extra_frames_line_ = 0;
    // Blocks whose names were joined from words, in the file's order.
    std::vector<std::size_t> joined_names_;
    quirk spaced_names_, end_site_spellings_, missing_offsets_;
    take_builder builder_;
    // Where the builder takes each value of a frame line, and one frame in
    // the builder's order (missing channels stay zero).
    std::vector<std::size_t> column_of_;
    std::vector<double> frame_values_;
    bvh_take result_;
};

} // namespace

// True exactly when describe() returns some text; a new kind of change has to be added to both.
// Quirks that only lead to warnings don't count here.
bool bvh_changes::any() const {
    return rotations_converted || channels_completed || channels_reordered || !end_sites_to_joints.empty() ||
           end_sites_dropped || end_sites_added;
}

std::string bvh_changes::describe() const {
    // Each kind of change gives at most one part, and the parts are joined with "; ". With no
    // changes the text is empty.
    std::vector<std::string> parts;
    if (rotations_converted)
        parts.push_back(count_of(rotations_converted, "joint's", "joints'") +
                        " rotations converted to X Y Z");
    if (channels_reordered)
        parts.push_back(count_of(channels_reordered, "joint's", "joints'") + " channels reordered");
    if (channels_completed)
        parts.push_back(count_of(channels_completed, "joint's", "joints'") +
                        " missing channels added as zeros");
    if (!end_sites_to_joints.empty()) {
        std::string names;
        // Names at most three joints: for five, the list reads as the first three followed by ",
        // ...", while the count before it still says 5.
        for (std::size_t i = 0; i < end_sites_to_joints.size() && i < 3; ++i)
            names += (i ? ", " : "") + end_sites_to_joints[i];
        if (end_sites_to_joints.size() > 3)
            names += ", ...";
        parts.push_back(count_of(end_sites_to_joints.size(), "End Site", "End Sites") +
                        (end_sites_to_joints.size() == 1 ? " with an offset written as a joint ("
                                                         : " with offsets written as joints (") +
                        names + ")");
    }
    if (end_sites_dropped)
        parts.push_back(count_of(end_sites_dropped, "End Site", "End Sites") +
                        " at 0 0 0 beside other children dropped");
    if (end_sites_added)
        parts.push_back(count_of(end_sites_added, "End Site", "End Sites") +
                        " at 0 0 0 added to leaf joints");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "; " : "") + parts[i];
    return text;
}

bvh_take read_bvh(std::istream& text, bvh_start const& start, std::optional<double> frame_time) {
    // A new parser for each call, so nothing carries over from one text to the next.
    return bvh_parser(text, start, frame_time).read();
}

} // namespace take_export
