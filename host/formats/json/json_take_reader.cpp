#include "host/formats/json/json_take_reader.hpp"

#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/formats/json/json_document.hpp"
#include "host/formats/json/json_event_parser.hpp"
#include "host/formats/json/json_take_parts.hpp"
#include "host/support/quoted_text.hpp"
#include "host/support/value_count.hpp"
#include "host/take/memory_budget.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

std::string values_needed(std::size_t count) {
    return "the joints' channels take " + std::to_string(count) + " per frame";
}

// "three series (X, Y and Z)", or four for a quaternion.
std::string series_word(std::size_t count) { return count == 4 ? "four" : "three"; }
std::string axes(std::size_t count) { return count == 4 ? "(W, X, Y and Z)" : "(X, Y and Z)"; }

// Frames read before the number of frames in the text is estimated.
constexpr std::size_t frames_measured = 16;

// The most series a group may hold while its joint is not yet known.
constexpr std::size_t most_series = 4;

// Levels of arrays and objects a take needs: the take, "joints", a joint,
// its "offset". Anything deeper is refused as soon as it opens, so that
// neither the documents nor the messages grow with the nesting.
constexpr std::size_t deepest_nesting = 4;

// "null", "a number", "an array", ...: the kind of the value an event
// starts, for messages.
std::string kind(json_event event) {
    switch (event) {
    case json_event::null:
        return "null";
    case json_event::boolean:
        return "a boolean";
    case json_event::string:
        return "a string";
    case json_event::start_array:
        return "an array";
    case json_event::start_object:
        return "an object";
    default:
        return "a number";
    }
}

// The value of a number event as a sample; false for any other event.
bool sample(json_event event, json_event_parser const& parser, double& value) {
    switch (event) {
    case json_event::number_float:
        value = parser.floating();
        return true;
    case json_event::number_integer:
        value = static_cast<double>(parser.integer());
        return true;
    case json_event::number_unsigned:
        value = static_cast<double>(parser.unsigned_integer());
        return true;
    default:
        return false;
    }
}

class json_take_reader {
public:
    json_take_reader(std::istream& text, std::uint64_t text_size)
        : parser_(std::in_place, text), text_size_(text_size) {}

    built_take read();

private:
    void top_key(std::string const& name);
    json read_document(std::string const& key);
    void read_part(std::string const& key);
    void skeleton_read(json const& joints);

    std::string frame_name() const { return "frames[" + std::to_string(frame_index_) + "]"; }
    void read_frames();
    void frame_value(double value);
    void end_frame();
    void reserve_estimated_frames();
    void append_buffered_frames();

    std::string group_name() const { return "samples." + shown_text(joint_key_) + "." + group_key_; }
    void read_samples();
    void read_group(series_group& group);
    std::size_t wanted_series() const;
    void fill_groups();

    built_take finish();

    // Released with its block once the text is read, before the take is
    // put together.
    std::optional<json_event_parser> parser_;
    take_builder builder_;
    bool skeleton_closed_ = false;
    std::set<std::string> seen_;
    std::optional<double> frame_time_;
    std::map<std::string, double> options_;

    // "frames": the frame being read, and every frame while the joints are
    // not yet known (then in one flat buffer, checked against the joints
    // once they come).
    std::size_t frame_index_ = 0;
    std::size_t frame_values_ = 0;
    std::vector<double> frame_;
    bool have_frames_ = false;
    std::vector<double> buffered_frames_;
    std::size_t buffered_width_ = 0;
    std::optional<std::pair<std::size_t, std::size_t>> odd_frame_; // frame, values
    // The text's size when known, and where frame 0 ended in it: the first
    // frames tell how many the rest of the text holds.
    std::uint64_t text_size_;
    std::uint64_t first_frame_end_ = 0;

    // "samples": every group as given, moved into the take at the end.
    std::map<std::string, std::map<std::string, series_group>> samples_;
    std::string joint_key_, group_key_;
    bool have_samples_ = false;
};

// The take: an object of named parts, in any order, each once.
built_take json_take_reader::read() {
    json_event event = parser_->next();
    if (event == json_event::start_array)
        throw take_error("a take must be a JSON object, not an array");
    if (event != json_event::start_object)
        throw take_error("a take must be a JSON object, not " + kind(event));
    while (parser_->next() == json_event::key) {
        std::string const name = std::move(parser_->text());
        top_key(name);
        if (name == "frames")
            read_frames();
        else if (name == "samples")
            read_samples();
        else
            read_part(name);
    }
    parser_->next(); // nothing but white space after the take
    parser_.reset();
    return finish();
}

void json_take_reader::top_key(std::string const& name) {
    static std::set<std::string> const known{"joints", "frame_time", "fps", "options", "frames", "samples"};
    if (!known.count(name))
        throw take_error("unknown key " + in_quotes(name) +
                         " (a take has joints, frame_time or fps, frames or samples, and options)");
    if (!seen_.insert(name).second)
        throw take_error("the key " + in_quotes(name) + " appears twice");
}

// --- "joints", "frame_time", "fps", "options": read whole, then checked.

json json_take_reader::read_document(std::string const& key) {
    json_document_builder document(key);
    do {
        json_event const event = parser_->next();
        switch (event) {
        case json_event::start_object:
        case json_event::start_array:
            // The take's own object is one level above the part.
            if (document.depth() + 2 > deepest_nesting) {
                throw take_error("at byte " + std::to_string(parser_->position()) + ": \"" + key +
                                 "\" nests deeper than the " + std::to_string(deepest_nesting) +
                                 " levels of arrays and objects a take needs");
            }
            document.start(event == json_event::start_object ? json::object() : json::array());
            break;
        case json_event::end_object:
        case json_event::end_array:
            document.end();
            break;
        case json_event::key:
            document.key(parser_->text());
            break;
        case json_event::null:
            document.value(json(nullptr));
            break;
        case json_event::boolean:
            document.value(json(parser_->boolean()));
            break;
        case json_event::number_integer:
            document.value(json(parser_->integer()));
            break;
        case json_event::number_unsigned:
            document.value(json(parser_->unsigned_integer()));
            break;
        case json_event::number_float:
            document.value(json(parser_->floating()));
            break;
        case json_event::string:
            document.value(json(std::move(parser_->text())));
            break;
        case json_event::end_of_text:
            break; // the parser refuses the text before it ends here
        }
    } while (!document.complete());
    return std::move(document.result());
}

void json_take_reader::read_part(std::string const& key) {
    json const value = read_document(key);
    if (key == "joints") {
        skeleton_read(value);
    } else if (key == "frame_time") {
        frame_time_ = read_positive_number(value, "frame_time");
    } else if (key == "fps") {
        frame_time_ = 1.0 / read_positive_number(value, "fps");
        if (!std::isfinite(*frame_time_))
            throw take_error(
                "\"fps\" is too small: a frame would last longer than any number of seconds can say");
    } else {
        options_ = read_options(value);
    }
}

void json_take_reader::skeleton_read(json const& joints) {
    for (auto& joint : read_joints(joints))
        builder_.declare_joint(std::move(joint));
    builder_.close_skeleton();
    skeleton_closed_ = true;
    frame_.resize(builder_.values_per_frame());
    if (!buffered_frames_.empty() || frame_index_ > 0)
        append_buffered_frames();
}

// --- "frames": an array of frames, each an array of numbers.

void json_take_reader::read_frames() {
    json_event event = parser_->next();
    if (event != json_event::start_array)
        throw take_error("\"frames\" must be an array of frames, not " + kind(event));
    while ((event = parser_->next()) != json_event::end_array) {
        if (event != json_event::start_array)
            throw take_error(frame_name() + " must be an array of numbers, not " + kind(event));
        if (frame_index_ == std::numeric_limits<std::uint32_t>::max())
            throw take_error("more frames than a take can count");
        frame_values_ = 0;
        double value;
        while ((event = parser_->next()) != json_event::end_array) {
            if (!sample(event, *parser_, value))
                throw take_error(frame_name() + " value " + std::to_string(frame_values_) + " is " +
                                 kind(event) + ", not a number");
            frame_value(value);
        }
        end_frame();
    }
    have_frames_ = true;
}

void json_take_reader::frame_value(double value) {
    if (skeleton_closed_) {
        if (frame_values_ >= frame_.size())
            throw take_error(frame_name() + " has more than " + value_count(frame_.size()) + "; " +
                             values_needed(frame_.size()));
        frame_[frame_values_] = value;
    } else {
        buffered_frames_.push_back(value);
    }
    ++frame_values_;
}

void json_take_reader::end_frame() {
    if (skeleton_closed_) {
        if (frame_values_ != frame_.size())
            throw take_error(frame_name() + " has " + value_count(frame_values_) + "; " +
                             values_needed(frame_.size()));
        builder_.append_frame(frame_.data());
        if (frame_index_ == 0)
            first_frame_end_ = parser_->position();
        else if (frame_index_ == frames_measured)
            reserve_estimated_frames();
    } else if (frame_index_ == 0) {
        buffered_width_ = frame_values_;
    } else if (frame_values_ != buffered_width_ && !odd_frame_) {
        odd_frame_ = std::make_pair(frame_index_, frame_values_);
    }
    ++frame_index_;
}

// --- "samples": joint name -> {"position": [[x...], [y...], [z...]], "rotation": ...}.

void json_take_reader::read_samples() {
    json_event event = parser_->next();
    if (event != json_event::start_object)
        throw take_error("\"samples\" must be an object of joints, not " + kind(event));
    while (parser_->next() == json_event::key) {
        joint_key_ = std::move(parser_->text());
        if (samples_.count(joint_key_))
            throw take_error("samples lists the joint " + in_quotes(joint_key_) + " twice");
        auto& groups = samples_[joint_key_];
        if ((event = parser_->next()) != json_event::start_object)
            throw take_error("samples." + shown_text(joint_key_) +
                             " must be an object of channel groups, not " + kind(event));
        while (parser_->next() == json_event::key) {
            group_key_ = std::move(parser_->text());
            if (group_key_ != "position" && group_key_ != "rotation")
                throw take_error("samples." + shown_text(joint_key_) + ": unknown key " +
                                 in_quotes(group_key_) + " (expected \"position\" or \"rotation\")");
            if (groups.count(group_key_))
                throw take_error("samples." + shown_text(joint_key_) + " lists " + in_quotes(group_key_) +
                                 " twice");
            read_group(groups[group_key_]);
        }
    }
    have_samples_ = true;
}

// A group's array of series, each an array of numbers.
void json_take_reader::read_group(series_group& group) {
    json_event event = parser_->next();
    if (event != json_event::start_array)
        throw take_error(group_name() + " must be an array of three series, not " + kind(event));
    std::size_t const wanted = wanted_series();
    while ((event = parser_->next()) != json_event::end_array) {
        if (event != json_event::start_array)
            throw take_error(group_name() + " must hold arrays of numbers, not " + kind(event));
        if (group.size() == wanted)
            throw take_error(group_name() + " has more than " + series_word(wanted) + " series " +
                             axes(wanted));
        auto& series = group.emplace_back();
        double value;
        while ((event = parser_->next()) != json_event::end_array) {
            if (!sample(event, *parser_, value))
                throw take_error(group_name() + "[" + std::to_string(group.size() - 1) + "] value " +
                                 std::to_string(series.size()) + " is " + kind(event) + ", not a number");
            series.push_back(value);
        }
    }
    // Exactly what the joint needs when it is known, at least three before.
    std::size_t const least = wanted == most_series ? 3 : wanted;
    if (group.size() < least || group.size() > wanted)
        throw take_error(group_name() + " has " + std::to_string(group.size()) + " series; it needs " +
                         series_word(least) + " " + axes(least));
}

// Room for as many frames as the rest of the text holds if they are as long
// as the ones so far, and a few more, so that the series are not copied
// and their memory is not touched twice while they grow. Room never used
// costs address space only; a guess beyond the memory the process can have
// is left alone, and the series grow as they come.
void json_take_reader::reserve_estimated_frames() {
    std::uint64_t const here = parser_->position();
    if (text_size_ <= here || here <= first_frame_end_)
        return;
    std::uint64_t const frame_bytes = (here - first_frame_end_) / frames_measured + 1;
    std::uint64_t const frames = frame_index_ + 1 + (text_size_ - here) / frame_bytes * 17 / 16 + 16;
    std::uint64_t const bytes = frames * builder_.values_per_frame() * sizeof(double);
    if (bytes > usable_memory() / 2 || frames > std::numeric_limits<std::uint32_t>::max())
        return;
    try {
        builder_.reserve_frames(static_cast<std::size_t>(frames));
    } catch (std::bad_alloc const&) {
    }
}

// Frames that came before the joints move into the series now, and the
// buffer is released.
void json_take_reader::append_buffered_frames() {
    std::size_t const width = builder_.values_per_frame();
    if (buffered_width_ != width)
        throw take_error("frames[0] has " + value_count(buffered_width_) + "; " + values_needed(width));
    if (odd_frame_)
        throw take_error("frames[" + std::to_string(odd_frame_->first) + "] has " +
                         value_count(odd_frame_->second) + "; " + values_needed(width));
    builder_.reserve_frames(frame_index_);
    for (std::size_t frame = 0; frame < frame_index_; ++frame)
        builder_.append_frame(buffered_frames_.data() + frame * width);
    std::vector<double>().swap(buffered_frames_);
}

// The series the current group needs: known once its joint is, otherwise
// as many as any group may have.
std::size_t json_take_reader::wanted_series() const {
    if (skeleton_closed_)
        if (auto const joint = builder_.find_joint(joint_key_)) {
            auto const group = group_key_ == "position" ? channel_group::position : channel_group::rotation;
            if (std::size_t const count = builder_.series_count(*joint, group))
                return count;
        }
    return most_series;
}

// Every group given moves into the take, once its joint carries it and its
// series match the others in length.
void json_take_reader::fill_groups() {
    // Groups read before their joints were known could only be bounded by
    // the largest form; check their series counts first.
    for (auto const& [joint_name, groups] : samples_) {
        auto const joint = builder_.find_joint(joint_name);
        for (auto const& [key, series] : groups) {
            std::size_t const wanted =
                joint ? builder_.series_count(*joint, key == "position" ? channel_group::position
                                                                        : channel_group::rotation)
                      : 0;
            if (wanted && series.size() != wanted)
                throw take_error("samples." + shown_text(joint_name) + "." + key + " has " +
                                 std::to_string(series.size()) + " series; it needs " + series_word(wanted) +
                                 " " + axes(wanted));
        }
    }
    std::optional<std::pair<std::string, std::size_t>> first_length;
    for (std::size_t i = 0; i < builder_.joint_count(); ++i) {
        std::string const& joint_name = builder_.joint(i).name;
        auto const found = samples_.find(joint_name);
        for (channel_group group : {channel_group::position, channel_group::rotation}) {
            std::string const key = group == channel_group::position ? "position" : "rotation";
            std::size_t const wanted = builder_.series_count(i, group);
            bool const given = found != samples_.end() && found->second.count(key);
            std::string const name = "samples." + shown_text(joint_name) + "." + key;
            if (wanted && !given)
                throw take_error("joint " + in_quotes(joint_name) + " carries " + key + " channels, but " +
                                 name + " is missing");
            if (!wanted && given)
                throw take_error(name + " is given, but joint " + in_quotes(joint_name) + " carries no " +
                                 key + " channels");
            if (!wanted)
                continue;
            series_group& series = found->second[key];
            for (std::size_t axis = 0; axis < wanted; ++axis) {
                std::size_t const length = series[axis].size();
                std::string const series_name = name + "[" + std::to_string(axis) + "]";
                if (!first_length)
                    first_length = std::make_pair(series_name, length);
                else if (length != first_length->second)
                    throw take_error(series_name + " has " + value_count(length) + ", " +
                                     first_length->first + " has " + value_count(first_length->second) +
                                     ": every series needs one value per frame");
            }
            builder_.fill_group(i, group, std::move(series));
        }
        if (found != samples_.end())
            samples_.erase(found);
    }
    if (!samples_.empty())
        throw take_error("samples names " + in_quotes(samples_.begin()->first) + ", which is not a joint");
}

built_take json_take_reader::finish() {
    if (!skeleton_closed_)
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
        fill_groups();
    return builder_.finish(*frame_time_, std::move(options_));
}

} // namespace

built_take read_json_take(std::istream& json_text, std::uint64_t text_size) {
    return json_take_reader(json_text, text_size).read();
}

} // namespace take_export
