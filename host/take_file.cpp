/*
 * Turns the JSON text of a take into a take_type while parsing, without holding the motion as a
 * JSON document. Parser events reach take_reader, whose mode decides what they mean: the small
 * values (joints, frame_time, fps, options) are gathered by document_builder and interpreted once
 * complete, while the numbers of "frames" and "samples" go directly into vectors of doubles.
 * Top-level keys may come in any order, so motion that precedes the joints is kept aside and
 * checked against the skeleton later. Whatever depends on several keys at once is decided in
 * finish(), which runs after parsing and gives up the reader's contents. Bad input is reported by
 * throwing take_error from inside the parser callbacks.
 */
#include "take_file.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "take_error.hpp"

namespace take_export {

namespace {

typedef nlohmann::json json;
// One group's motion, indexed [axis][frame]; the reader accepts exactly three series, X, Y and Z.
typedef std::vector<std::vector<double>> channel_group;

std::string in_quotes(std::string const& text) { return "\"" + text + "\""; }

// A count with its noun, as messages need it: 1 gives "1 value", 0 and 5 give "0 values" and "5
// values".
std::string values(std::size_t count) { return std::to_string(count) + (count == 1 ? " value" : " values"); }

// Builds one small document from parser events, refusing a key that appears
// twice in an object (a document would silently keep the last one).
class document_builder {
public:
    explicit document_builder(std::string path) : path_(std::move(path)) {}

    // A lone scalar such as 0.01 completes the document at once, as it never enters the stack; a
    // container completes it when its own end() empties the stack. started_ keeps an untouched
    // builder, whose stack is empty too, from counting as complete.
    bool complete() const { return started_ && stack_.empty(); }
    json& result() { return root_; }

    void value(json v) { place(std::move(v)); }
    // The path has to be taken before place(), which advances next_index: the second joint is
    // "joints[1]" before it is placed, and would be called "joints[2]" after.
    void start(json container) {
        std::string path = next_path();
        json* placed = place(std::move(container));
        stack_.push_back({placed, std::move(path), 0, {}});
    }
    void end() { stack_.pop_back(); }
    // The name is only remembered here; the member is created when its value is placed. The
    // duplicate test therefore sees the finished members and those still being filled, but not
    // this one.
    void key(std::string const& name) {
        level& top = stack_.back();
        if (top.value->contains(name))
            throw take_error("the key " + in_quotes(name) + " appears twice in " + top.path);
        top.key = name;
    }

private:
    // One open container. The value pointer stays valid while the level is on the stack, because
    // an array gains its next element only after the previous one has been closed, so nothing
    // moves a container that is still open.
    struct level {
        json* value;
        std::string path;
        std::size_t next_index;
        std::string key;
    };

    // Where the next value will sit, for messages: the path of the enclosing container plus
    // "[index]" or ".key", or the root path when nothing is open.
    std::string next_path() const {
        if (stack_.empty())
            return path_;
        level const& top = stack_.back();
        if (top.value->is_array())
            return top.path + "[" + std::to_string(top.next_index) + "]";
        return top.path + "." + top.key;
    }

    // Stores a value as the root, the next array element or the member named by the last key(),
    // and returns its final address so that start() can fill a container in place.
    json* place(json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            started_ = true;
            return &root_;
        }
        level& top = stack_.back();
        if (top.value->is_array()) {
            top.value->push_back(std::move(v));
            ++top.next_index;
            return &top.value->back();
        }
        json& slot = (*top.value)[top.key];
        slot = std::move(v);
        return &slot;
    }

    std::string path_;
    json root_;
    std::vector<level> stack_;
    bool started_ = false;
};

std::string kind_of(json const& value) {
    if (value.is_null())
        return "null";
    if (value.is_boolean())
        return "a boolean";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a string";
    if (value.is_array())
        return "an array";
    return "an object";
}

// Used for both frame_time and fps; path is the already quoted key as the message shows it.
double positive_number(json const& value, std::string const& path) {
    if (!value.is_number())
        throw take_error(path + " must be a number, not " + kind_of(value));
    double const number = value.get<double>();
    // Written as a negation so that a value that compares false with everything is refused along
    // with 0 and negatives.
    if (!(number > 0))
        throw take_error(path + " must be greater than 0");
    return number;
}

// Checks one joint's shape and fills its spec. Whether a parent exists or names clash can't be
// told from a single joint and is not looked at here.
joint_spec read_joint(json const& joint, std::string const& path) {
    if (!joint.is_object())
        throw take_error(path + " must be an object, not " + kind_of(joint));
    joint_spec spec;
    // The name is read ahead of the other keys, so that their messages can say which joint is
    // meant, as in: joints[2] ("knee").
    auto const name = joint.find("name");
    if (name == joint.end())
        throw take_error(path + " has no \"name\"");
    if (!name->is_string())
        throw take_error(path + ".name must be a string, not " + kind_of(*name));
    spec.name = name->get<std::string>();
    std::string const where = path + " (" + in_quotes(spec.name) + ")";

    bool has_channels_key = false;
    // A joint without an "offset" key gets 0 0 0, while an explicit null clears the optional. The
    // two cases stay distinguishable in the spec.
    spec.offset = std::array<double, 3>{0, 0, 0};
    for (auto const& [key, value] : joint.items()) {
        if (key == "name")
            continue;
        if (key == "parent") {
            if (value.is_string())
                spec.parent = value.get<std::string>();
            else if (!value.is_null())
                throw take_error(where + ": \"parent\" must be the name of a joint or null, not " +
                                 kind_of(value));
        } else if (key == "offset") {
            if (value.is_null()) {
                spec.offset.reset();
                continue;
            }
            // The size test comes first, so that the loop below can index three elements of a
            // const array without running past its end.
            if (!value.is_array() || value.size() != 3)
                throw take_error(where + ": \"offset\" must be three numbers [x, y, z], not " +
                                 (value.is_array() ? values(value.size())
                                                   : kind_of(value)));
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (!value[axis].is_number())
                    throw take_error(where + ": \"offset\" value " + std::to_string(axis) +
                                     " must be a number, not " + kind_of(value[axis]));
                (*spec.offset)[axis] = value[axis].get<double>();
            }
        } else if (key == "channels") {
            // Set even for an empty list: "channels": [] means a joint with no channels, whereas a
            // missing key selects the defaults below.
            has_channels_key = true;
            if (!value.is_array())
                throw take_error(where + ": \"channels\" must be a list of \"position\" and \"rotation\"");
            for (auto const& group : value) {
                // The spec's own flag doubles as the record of what was listed, so a second
                // "rotation" finds it already true and is refused.
                bool* flag = nullptr;
                if (group == "position")
                    flag = &spec.position;
                else if (group == "rotation")
                    flag = &spec.rotation;
                else
                    throw take_error(where + ": unknown channel group " + group.dump() +
                                     " (expected \"position\" or \"rotation\")");
                if (*flag)
                    throw take_error(where + ": channel group " + group.dump() + " is listed twice");
                *flag = true;
            }
        } else {
            throw take_error(where + ": unknown key " + in_quotes(key) +
                             " (a joint has name, parent, offset and channels)");
        }
    }
    // The usual layout: the root moves and turns, every other joint turns.
    if (!has_channels_key) {
        // A missing parent and "parent": null both leave spec.parent empty, which makes the joint
        // a root here. By default a root thus takes six values per frame and a child three.
        spec.position = !spec.parent;
        spec.rotation = true;
    }
    return spec;
}

std::vector<joint_spec> read_joints(json const& joints) {
    if (!joints.is_array())
        throw take_error("\"joints\" must be an array of joints, not " + kind_of(joints));
    std::vector<joint_spec> specs;
    for (std::size_t i = 0; i < joints.size(); ++i)
        specs.push_back(read_joint(joints[i], "joints[" + std::to_string(i) + "]"));
    return specs;
}

// Where the k-th value of every frame line goes.
std::vector<std::vector<double>*> frame_layout(std::vector<joint_spec> const& specs,
                                               std::vector<joint_handle> const& joints) {
    // Position comes before rotation within a joint, and joints follow the order of specs. For a
    // root with both groups and a child with rotation, values 0-2 are the root's position, 3-5 its
    // rotation and 6-8 the child's rotation.
    std::vector<std::vector<double>*> layout;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].position) {
            // The resize must precede taking addresses, and the group must not be resized while
            // the layout is in use: the pointers refer to the three inner vectors. Appending
            // samples to those vectors leaves the pointers valid.
            joints[i]->position.resize(3);
            for (auto& series : joints[i]->position)
                layout.push_back(&series);
        }
        if (specs[i].rotation) {
            joints[i]->rotation.resize(3);
            for (auto& series : joints[i]->rotation)
                layout.push_back(&series);
        }
    }
    return layout;
}

// Second half of the frame width messages, as in "frames[2] has 5 values; the joints' channels
// take 6 per frame".
std::string values_needed(std::size_t count) {
    return "the joints' channels take " + std::to_string(count) + " per frame";
}

// The samples given per joint and group, moved into the take afterwards.
struct sampled_joint {
    std::map<std::string, channel_group> groups;
};

// Each callback either returns true or throws, so parsing is never stopped by a false return. Mode
// says which part of the take is being read, and within frames and samples a depth counter says
// how far the brackets have been entered.
class take_reader : public nlohmann::json_sax<json> {
public:
    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool value) override { return scalar(json(value)); }
    // The number is passed twice: as a double for the motion, and as JSON for the places where it
    // is captured or reported as misplaced.
    bool number_integer(number_integer_t value) override { return number(static_cast<double>(value), json(value)); }
    bool number_unsigned(number_unsigned_t value) override {
        return number(static_cast<double>(value), json(value));
    }
    bool number_float(number_float_t value, string_t const&) override { return number(value, json(value)); }
    bool string(string_t& value) override { return scalar(json(value)); }
    // JSON text cannot express binary values; the override is there because the base class
    // declares the callback pure virtual.
    bool binary(binary_t&) override { return scalar(json()); }

    bool start_object(std::size_t) override {
        switch (mode_) {
        case mode::before:
            mode_ = mode::top;
            return true;
        // No value arrives in top mode: it expects a key, and top_key either switches the mode or
        // throws before the value comes.
        case mode::top:
            break;
        case mode::capture:
            builder_->start(json::object());
            return true;
        case mode::frames:
            frames_not_number("an object");
            break;
        case mode::samples:
            samples_start_object();
            return true;
        case mode::after:
            break;
        }
        return true;
    }

    bool key(string_t& name) override {
        switch (mode_) {
        case mode::top:
            top_key(name);
            break;
        case mode::capture:
            builder_->key(name);
            break;
        case mode::samples:
            samples_key(name);
            break;
        default:
            break;
        }
        return true;
    }

    bool end_object() override {
        switch (mode_) {
        // Captured objects and samples have modes of their own, so an object ending in top mode is
        // the take itself.
        case mode::top:
            mode_ = mode::after;
            break;
        case mode::capture:
            builder_->end();
            finish_capture();
            break;
        case mode::samples:
            samples_end_object();
            break;
        default:
            break;
        }
        return true;
    }

    bool start_array(std::size_t) override {
        switch (mode_) {
        case mode::before:
            throw take_error("a take must be a JSON object, not an array");
        case mode::capture:
            builder_->start(json::array());
            break;
        case mode::frames:
            frames_start_array();
            break;
        case mode::samples:
            samples_start_array();
            break;
        default:
            break;
        }
        return true;
    }

    bool end_array() override {
        switch (mode_) {
        case mode::capture:
            builder_->end();
            finish_capture();
            break;
        case mode::frames:
            frames_end_array();
            break;
        case mode::samples:
            samples_end_array();
            break;
        default:
            break;
        }
        return true;
    }

    // Throwing here ends the parse with the reader's own error type, and is why read_take need not
    // look at the parser's result.
    bool parse_error(std::size_t position, std::string const&, nlohmann::detail::exception const& error) override {
        std::string message = error.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        auto const tag_end = message.find("] ");
        // Requiring the tag at position 0 protects a message that merely contains "] " further on.
        // The prefix is common to the library's exceptions, so tags other than parse_error are
        // dropped as well.
        if (message.rfind("[json.exception.", 0) == 0 && tag_end != std::string::npos)
            message.erase(0, tag_end + 2);
        throw take_error("invalid JSON at byte " + std::to_string(position) + ": " + message);
    }

    take_type finish();

private:
    // The sequence is before, top, then for each key one of capture, frames or samples and back to
    // top, and at the closing brace after.
    enum class mode { before, top, capture, frames, samples, after };

    // Takes values that are not motion samples. In frames and samples modes these are errors, and
    // the two helpers word them by depth and throw.
    bool scalar(json value) {
        switch (mode_) {
        case mode::before:
            throw take_error("a take must be a JSON object, not " + kind_of(value));
        case mode::capture:
            builder_->value(std::move(value));
            finish_capture();
            break;
        case mode::frames:
            frames_not_number(kind_of(value));
            break;
        case mode::samples:
            samples_not_number(kind_of(value));
            break;
        default:
            break;
        }
        return true;
    }

    // Only a number inside a frame (depth 2) or inside a series (depth 4) is a sample. At other
    // depths it is misplaced and goes to scalar(), which captures it or reports it as "a number".
    bool number(double value, json as_json) {
        if (mode_ == mode::frames && frames_depth_ == 2)
            frame_value(value);
        else if (mode_ == mode::samples && samples_depth_ == 4)
            series_->push_back(value);
        else
            scalar(std::move(as_json));
        return true;
    }

    // Chooses how the value that follows is read. Repeats are caught here because document_builder
    // sees only what lies below a top-level key.
    void top_key(std::string const& name) {
        static std::set<std::string> const known{"joints", "frame_time", "fps", "options", "frames", "samples"};
        if (!known.count(name))
            throw take_error("unknown key " + in_quotes(name) +
                             " (a take has joints, frame_time or fps, frames or samples, and options)");
        if (!seen_.insert(name).second)
            throw take_error("the key " + in_quotes(name) + " appears twice");
        if (name == "frames") {
            mode_ = mode::frames;
            frames_depth_ = 0;
        } else if (name == "samples") {
            mode_ = mode::samples;
            samples_depth_ = 0;
        } else {
            mode_ = mode::capture;
            // The key serves as the root of the paths in messages, hence "joints[1]".
            builder_.emplace(name);
            capture_key_ = name;
        }
    }

    // Called after each captured scalar and each closed container, and does nothing until the
    // outermost one is done. The mode then returns to top, ready for the next key.
    void finish_capture() {
        if (!builder_->complete())
            return;
        json value = std::move(builder_->result());
        builder_.reset();
        mode_ = mode::top;
        if (capture_key_ == "joints") {
            specs_ = read_joints(value);
            // Frees the parsed joints before the skeleton is built and buffered frames are spread,
            // since the specs now hold what is needed.
            value = json();
            skeleton_.emplace(build_skeleton(specs_));
            // The layout points into the nodes of this skeleton, so it can only be made once the
            // skeleton is in place, and must not be used after those nodes are gone.
            layout_ = frame_layout(specs_, skeleton_->joints);
            // The frame count is tested too because frames may be empty arrays: [[], []] leaves no
            // values in the buffer, yet its width of 0 must still be checked against the layout.
            if (!flat_frames_.empty() || frame_index_ > 0)
                distribute_buffered_frames();
        } else if (capture_key_ == "frame_time") {
            frame_time_ = positive_number(value, "\"frame_time\"");
        } else if (capture_key_ == "fps") {
            // Frames per second become seconds per frame: 50 gives 0.02. If both keys are present
            // the later one overwrites the other here, and finish() refuses the take.
            frame_time_ = 1.0 / positive_number(value, "\"fps\"");
        } else if (capture_key_ == "options") {
            if (!value.is_object())
                throw take_error("\"options\" must be an object of named numbers, not " + kind_of(value));
            for (auto const& [name, option] : value.items()) {
                if (!option.is_number())
                    throw take_error("option " + in_quotes(name) + " must be a number, not " + kind_of(option));
                options_[name] = option.get<double>();
            }
        }
    }

    // --- "frames": an array of frames, each an array of numbers.

    std::string frame_name() const { return "frames[" + std::to_string(frame_index_) + "]"; }

    // Depth 0 is before the outer bracket, 1 between frames, 2 inside a frame. The count is
    // checked as a frame opens, since the take stores it in 32 bits.
    void frames_start_array() {
        if (frames_depth_ == 0) {
            frames_depth_ = 1;
        } else if (frames_depth_ == 1) {
            if (frame_index_ == std::numeric_limits<std::uint32_t>::max())
                throw take_error("more frames than a take can count");
            frames_depth_ = 2;
            frame_values_ = 0;
        } else {
            frames_not_number("an array");
        }
    }

    // Always throws; callers rely on that and carry on as if it did not return.
    void frames_not_number(std::string const& kind) {
        if (frames_depth_ == 0)
            throw take_error("\"frames\" must be an array of frames, not " + kind);
        if (frames_depth_ == 1)
            throw take_error(frame_name() + " must be an array of numbers, not " + kind);
        throw take_error(frame_name() + " value " + std::to_string(frame_values_) + " is " + kind +
                         ", not a number");
    }

    // With the joints known, a value goes straight to its series, and the bound is checked first
    // because frame_values_ indexes the layout. Otherwise the value joins the flat buffer and its
    // frame's width is judged later.
    void frame_value(double value) {
        if (skeleton_) {
            if (frame_values_ >= layout_.size())
                throw take_error(frame_name() + " has more than " + values(layout_.size()) + "; " +
                                 values_needed(layout_.size()));
            layout_[frame_values_]->push_back(value);
        } else {
            flat_frames_.push_back(value);
        }
        ++frame_values_;
    }

    void frames_end_array() {
        // At depth 1 the bracket closes the whole "frames" array; at depth 2 it closes one frame,
        // which is then checked and counted.
        if (frames_depth_ == 1) {
            mode_ = mode::top;
            have_frames_ = true;
            return;
        }
        frames_depth_ = 1;
        if (skeleton_) {
            if (frame_values_ != layout_.size())
                throw take_error(frame_name() + " has " + values(frame_values_) + "; " +
                                 values_needed(layout_.size()));
        } else if (frame_index_ == 0) {
            buffered_width_ = frame_values_;
        } else if (frame_values_ != buffered_width_ && !odd_frame_) {
            // Without joints the right width is unknown, so the first frame that differs from
            // frame 0 is noted rather than refused. Widths 6, 5, 6 store the pair (1, 5).
            odd_frame_ = std::make_pair(frame_index_, frame_values_);
        }
        ++frame_index_;
    }

    // Frames that came before the joints were kept in one flat buffer; they
    // move into the series now and the buffer is released.
    void distribute_buffered_frames() {
        // Frame 0 is checked before the odd one: if it has the right width, the noted frame is the
        // first wrong one. Past both checks each frame has exactly width values, which the index
        // arithmetic below depends on: with width 6, value 1 of frame 2 is at 2 * 6 + 1 = 13.
        std::size_t const width = layout_.size();
        if (buffered_width_ != width)
            throw take_error("frames[0] has " + values(buffered_width_) + "; " +
                             values_needed(width));
        if (odd_frame_)
            throw take_error("frames[" + std::to_string(odd_frame_->first) + "] has " + values(odd_frame_->second) +
                             "; " + values_needed(width));
        for (std::size_t k = 0; k < width; ++k) {
            layout_[k]->reserve(frame_index_);
            for (std::size_t frame = 0; frame < frame_index_; ++frame)
                layout_[k]->push_back(flat_frames_[frame * width + k]);
        }
        // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
        std::vector<double>().swap(flat_frames_);
    }

    // --- "samples": joint name -> {"position": [[x...], [y...], [z...]], "rotation": ...}.

    std::string group_name() const { return "samples." + joint_key_ + "." + group_key_; }
    // The series being read is the last in its group, hence size() - 1; valid only once a series
    // has been opened.
    std::string series_name() const {
        return group_name() + "[" + std::to_string(current_group_->size() - 1) + "]";
    }

    // Depth 1 is inside "samples", 2 inside a joint, 3 inside a group's outer array and 4 inside
    // one series. Objects open the first two levels and arrays the last two; a bracket of the
    // wrong kind is an error.
    void samples_start_object() {
        if (samples_depth_ == 0) {
            samples_depth_ = 1;
        } else if (samples_depth_ == 1) {
            samples_depth_ = 2;
        } else {
            samples_not_number("an object");
        }
    }

    // A name at depth 1 is a joint and at depth 2 a group. Joint names are accepted unchecked, as
    // the joints may come later in the text; move_samples_into_take matches them.
    void samples_key(std::string const& name) {
        if (samples_depth_ == 1) {
            if (sampled_.count(name))
                throw take_error("samples lists the joint " + in_quotes(name) + " twice");
            joint_key_ = name;
            // Map elements keep their address when others are inserted, so this pointer and the
            // group pointer below outlast later insertions.
            current_joint_ = &sampled_[name];
        } else {
            if (name != "position" && name != "rotation")
                throw take_error("samples." + joint_key_ + ": unknown key " + in_quotes(name) +
                                 " (expected \"position\" or \"rotation\")");
            if (current_joint_->groups.count(name))
                throw take_error("samples." + joint_key_ + " lists " + in_quotes(name) + " twice");
            group_key_ = name;
            current_group_ = &current_joint_->groups[name];
        }
    }

    void samples_end_object() {
        if (samples_depth_ == 2) {
            samples_depth_ = 1;
        } else {
            mode_ = mode::top;
            have_samples_ = true;
        }
    }

    void samples_start_array() {
        if (samples_depth_ == 2) {
            samples_depth_ = 3;
        } else if (samples_depth_ == 3) {
            if (current_group_->size() == 3)
                throw take_error(group_name() + " has more than three series (X, Y and Z)");
            current_group_->emplace_back();
            // Taken anew after each emplace_back, which may have moved the earlier series.
            series_ = &current_group_->back();
            samples_depth_ = 4;
        } else {
            samples_not_number("an array");
        }
    }

    void samples_end_array() {
        if (samples_depth_ == 4) {
            samples_depth_ = 3;
        } else {
            // Together with the limit at the start of a series, this ensures that a stored group
            // has exactly three, so later code can index axes 0 to 2 directly.
            if (current_group_->size() != 3)
                throw take_error(group_name() + " has " + std::to_string(current_group_->size()) +
                                 " series; it needs three (X, Y and Z)");
            samples_depth_ = 2;
        }
    }

    // Always throws, with wording that says what belongs at the current depth. The joint and group
    // names are set by then, because a key precedes the value it belongs to.
    void samples_not_number(std::string const& kind) {
        switch (samples_depth_) {
        case 0:
            throw take_error("\"samples\" must be an object of joints, not " + kind);
        case 1:
            throw take_error("samples." + joint_key_ + " must be an object of channel groups, not " + kind);
        case 2:
            throw take_error(group_name() + " must be an array of three series, not " + kind);
        case 3:
            throw take_error(group_name() + " must hold arrays of numbers, not " + kind);
        default:
            throw take_error(series_name() + " value " + std::to_string(series_->size()) + " is " + kind +
                             ", not a number");
        }
    }

    void move_samples_into_take();

    mode mode_ = mode::before;
    // Top-level keys met so far. finish() also uses it to tell whether both frame_time and fps
    // were given, which frame_time_ alone cannot show.
    std::set<std::string> seen_;
    std::optional<document_builder> builder_;
    std::string capture_key_;

    std::vector<joint_spec> specs_;
    // Empty until "joints" has been read; the frame code tests it to choose between the series and
    // the buffer.
    std::optional<skeleton> skeleton_;
    std::vector<std::vector<double>*> layout_;
    std::optional<double> frame_time_;
    std::map<std::string, double> options_;

    int frames_depth_ = 0;
    // Frames closed so far, and so also the index of the one being read. For "samples" it stays 0
    // until it is set from the series length.
    std::size_t frame_index_ = 0;
    std::size_t frame_values_ = 0;
    bool have_frames_ = false;
    // Frame after frame without separators; the frames can be told apart only if they share one
    // width.
    std::vector<double> flat_frames_;
    std::size_t buffered_width_ = 0;
    std::optional<std::pair<std::size_t, std::size_t>> odd_frame_;

    int samples_depth_ = 0;
    std::map<std::string, sampled_joint> sampled_;
    std::string joint_key_, group_key_;
    sampled_joint* current_joint_ = nullptr;
    channel_group* current_group_ = nullptr;
    std::vector<double>* series_ = nullptr;
    bool have_samples_ = false;
};

// Matches the groups given with the channels the joints carry, in both directions, and moves them
// into the nodes without copying the samples.
void take_reader::move_samples_into_take() {
    // The first series met sets the length the others must have; its name is kept so that a
    // mismatch can cite both series.
    std::optional<std::pair<std::string, std::size_t>> first_length;
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        joint_spec const& spec = specs_[i];
        auto found = sampled_.find(spec.name);
        for (char const* group_key : {"position", "rotation"}) {
            bool const carried = std::string(group_key) == "position" ? spec.position : spec.rotation;
            bool const given = found != sampled_.end() && found->second.groups.count(group_key);
            std::string const name = "samples." + spec.name + "." + group_key;
            if (carried && !given)
                throw take_error("joint " + in_quotes(spec.name) + " carries " + group_key + " channels, but " +
                                 name + " is missing");
            if (!carried && given)
                throw take_error(name + " is given, but joint " + in_quotes(spec.name) + " carries no " +
                                 group_key + " channels");
            if (!carried)
                continue;
            // Reaching this line means the group is both carried and given, so found is a valid
            // iterator.
            channel_group& group = found->second.groups[group_key];
            for (std::size_t axis = 0; axis < 3; ++axis) {
                std::size_t const length = group[axis].size();
                std::string const series = name + "[" + std::to_string(axis) + "]";
                if (!first_length)
                    first_length = std::make_pair(series, length);
                else if (length != first_length->second)
                    throw take_error(series + " has " + values(length) + ", " + first_length->first + " has " +
                                     values(first_length->second) +
                                     ": every series needs one value per frame");
            }
            auto& target = std::string(group_key) == "position" ? skeleton_->joints[i]->position
                                                                : skeleton_->joints[i]->rotation;
            target = std::move(group);
        }
        // Joints are removed once handled, so what remains at the end belongs to names that no
        // joint has.
        if (found != sampled_.end())
            sampled_.erase(found);
    }
    if (!sampled_.empty())
        throw take_error("samples names " + in_quotes(sampled_.begin()->first) + ", which is not a joint");
    // Stays 0 if no joint carries channels or the series are empty, and finish() then reports a
    // take without frames.
    frame_index_ = first_length ? first_length->second : 0;
}

// Order matters: the skeleton must exist and "frames" and "samples" be known not to be combined
// before samples are moved, since the move replaces the series that frames would have filled. The
// reader can't be used again afterwards.
take_type take_reader::finish() {
    if (!skeleton_)
        throw take_error("the take has no \"joints\"");
    if (seen_.count("frame_time") && seen_.count("fps"))
        throw take_error("give either \"frame_time\" or \"fps\", not both");
    if (!frame_time_)
        throw take_error("the take has no \"frame_time\" (seconds per frame) or \"fps\"");
    if (have_frames_ && have_samples_)
        throw take_error("give the samples either as \"frames\" or as \"samples\", not both");
    if (!have_frames_ && !have_samples_)
        throw take_error("the take has no frames (give \"frames\" or \"samples\")");
    if (have_samples_)
        move_samples_into_take();
    if (frame_index_ == 0)
        throw take_error("the take has no frames: it needs at least one");
    // Frames are already limited while being read; this covers the length that came from
    // "samples", before it is narrowed to 32 bits.
    if (frame_index_ > std::numeric_limits<std::uint32_t>::max())
        throw take_error("more frames than a take can count");

    take_type take = std::move(skeleton_->take);
    skeleton_.reset();
    layout_.clear();
    // Growing series leave spare capacity behind; give it back, one series
    // at a time.
    for (auto const& node : take.nodes) {
        for (auto& series : node->position)
            series.shrink_to_fit();
        for (auto& series : node->rotation)
            series.shrink_to_fit();
    }
    take.frame_count = static_cast<std::uint32_t>(frame_index_);
    take.frame_time = *frame_time_;
    take.options = std::move(options_);
    return take;
}

} // namespace

// The stream must hold one JSON object and nothing after it but white space, as the parser is
// strict by default. Empty or broken text surfaces as take_error through parse_error, so finish()
// runs only on a complete parse.
take_type read_take(std::istream& json_text) {
    take_reader reader;
    nlohmann::json::sax_parse(json_text, &reader);
    return reader.finish();
}

} // namespace take_export
