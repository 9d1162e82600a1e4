#include "host/formats/json/json_take_reader.hpp"

#include <cmath>
#include <cstdint>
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

class json_take_reader final : public json_events {
public:
    explicit json_take_reader(std::uint64_t text_size) : text_size_(text_size) {}

    void read(std::istream& text) {
        json_event_parser parser(text, *this);
        parser_ = &parser;
        parser.parse();
        parser_ = nullptr;
    }

    void null() override { scalar(json(nullptr)); }
    void boolean(bool value) override { scalar(json(value)); }
    void number_integer(std::int64_t value) override {
        if (!sample(static_cast<double>(value)))
            scalar(json(value));
    }
    void number_unsigned(std::uint64_t value) override {
        if (!sample(static_cast<double>(value)))
            scalar(json(value));
    }
    void number_float(double value) override {
        if (!sample(value))
            scalar(json(value));
    }
    void string(std::string& value) override { scalar(json(std::move(value))); }

    void start_object() override;
    void key(std::string& name) override;
    void end_object() override;
    void start_array() override;
    void end_array() override;

    built_take finish();

private:
    // Where the parser is in the take. Each state says what may come next.
    enum class state {
        before_take, // the take's object
        in_take, // a top-level key, or the take's end
        in_part, // inside joints, frame_time, fps or options: into a document
        frames_expected, // after "frames": its array
        in_frames, // a frame, or the end of the frames
        in_frame, // a number, or the end of the frame
        samples_expected, // after "samples": its object
        in_samples, // a joint's name, or the end of the samples
        joint_samples_expected, // after a joint's name: its object of groups
        in_joint_samples, // a group's name, or the end of the joint's groups
        group_expected, // after a group's name: its array of series
        in_group, // a series, or the end of the group
        in_series, // a number, or the end of the series
        after_take,
    };

    void scalar(json value);
    // A number in a frame or series; false elsewhere.
    bool sample(double value);

    void top_key(std::string const& name);
    void start_in_part(json container);
    void finish_part();
    void skeleton_read(json const& joints);

    std::string frame_name() const { return "frames[" + std::to_string(frame_index_) + "]"; }
    [[noreturn]] void frames_not_number(std::string const& kind) const;
    void start_frame();
    void frame_value(double value);
    void end_frame();
    void reserve_estimated_frames();
    void append_buffered_frames();

    std::string group_name() const { return "samples." + shown_text(joint_key_) + "." + group_key_; }
    [[noreturn]] void samples_not_number(std::string const& kind) const;
    void samples_key(std::string const& name);
    void start_series();
    std::size_t wanted_series() const;
    void end_group();
    void fill_groups();

    json_event_parser const* parser_ = nullptr;
    state state_ = state::before_take;
    take_builder builder_;
    bool skeleton_closed_ = false;
    std::set<std::string> seen_;
    std::optional<json_document_builder> part_;
    std::string part_key_;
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
    std::map<std::string, series_group>* joint_samples_ = nullptr;
    series_group* group_ = nullptr;
    bool have_samples_ = false;
};

void json_take_reader::start_object() {
    switch (state_) {
    case state::before_take:
        state_ = state::in_take;
        break;
    case state::in_part:
        start_in_part(json::object());
        break;
    case state::frames_expected:
    case state::in_frames:
    case state::in_frame:
        frames_not_number("an object");
    case state::samples_expected:
        state_ = state::in_samples;
        break;
    case state::joint_samples_expected:
        state_ = state::in_joint_samples;
        break;
    case state::group_expected:
    case state::in_group:
    case state::in_series:
        samples_not_number("an object");
    default:
        break;
    }
}

void json_take_reader::key(std::string& name) {
    switch (state_) {
    case state::in_take:
        top_key(name);
        break;
    case state::in_part:
        part_->key(name);
        break;
    case state::in_samples:
    case state::in_joint_samples:
        samples_key(name);
        break;
    default:
        break;
    }
}

void json_take_reader::end_object() {
    switch (state_) {
    case state::in_take:
        state_ = state::after_take;
        break;
    case state::in_part:
        part_->end();
        finish_part();
        break;
    case state::in_samples:
        state_ = state::in_take;
        have_samples_ = true;
        break;
    case state::in_joint_samples:
        state_ = state::in_samples;
        break;
    default:
        break;
    }
}

void json_take_reader::start_array() {
    switch (state_) {
    case state::before_take:
        throw take_error("a take must be a JSON object, not an array");
    case state::in_part:
        start_in_part(json::array());
        break;
    case state::frames_expected:
        state_ = state::in_frames;
        break;
    case state::in_frames:
        start_frame();
        break;
    case state::in_frame:
        frames_not_number("an array");
    case state::samples_expected:
    case state::joint_samples_expected:
        samples_not_number("an array");
    case state::group_expected:
        state_ = state::in_group;
        break;
    case state::in_group:
        start_series();
        break;
    case state::in_series:
        samples_not_number("an array");
    default:
        break;
    }
}

void json_take_reader::end_array() {
    switch (state_) {
    case state::in_part:
        part_->end();
        finish_part();
        break;
    case state::in_frames:
        state_ = state::in_take;
        have_frames_ = true;
        break;
    case state::in_frame:
        end_frame();
        break;
    case state::in_group:
        end_group();
        break;
    case state::in_series:
        state_ = state::in_group;
        break;
    default:
        break;
    }
}

void json_take_reader::scalar(json value) {
    switch (state_) {
    case state::before_take:
        throw take_error("a take must be a JSON object, not " + json_kind(value));
    case state::in_part:
        part_->value(std::move(value));
        finish_part();
        break;
    case state::frames_expected:
    case state::in_frames:
    case state::in_frame:
        frames_not_number(json_kind(value));
    case state::samples_expected:
    case state::joint_samples_expected:
    case state::group_expected:
    case state::in_group:
    case state::in_series:
        samples_not_number(json_kind(value));
    default:
        break;
    }
}

bool json_take_reader::sample(double value) {
    if (state_ == state::in_frame)
        frame_value(value);
    else if (state_ == state::in_series)
        group_->back().push_back(value);
    else
        return false;
    return true;
}

void json_take_reader::top_key(std::string const& name) {
    static std::set<std::string> const known{"joints", "frame_time", "fps", "options", "frames", "samples"};
    if (!known.count(name))
        throw take_error("unknown key " + in_quotes(name) +
                         " (a take has joints, frame_time or fps, frames or samples, and options)");
    if (!seen_.insert(name).second)
        throw take_error("the key " + in_quotes(name) + " appears twice");
    if (name == "frames") {
        state_ = state::frames_expected;
    } else if (name == "samples") {
        state_ = state::samples_expected;
    } else {
        state_ = state::in_part;
        part_.emplace(name);
        part_key_ = name;
    }
}

void json_take_reader::start_in_part(json container) {
    // The take's own object is one level above the part.
    if (part_->depth() + 2 > deepest_nesting) {
        throw take_error("at byte " + std::to_string(parser_->position()) + ": \"" + part_key_ +
                         "\" nests deeper than the " + std::to_string(deepest_nesting) +
                         " levels of arrays and objects a take needs");
    }
    part_->start(std::move(container));
}

void json_take_reader::finish_part() {
    if (!part_->complete())
        return;
    json value = std::move(part_->result());
    part_.reset();
    state_ = state::in_take;
    if (part_key_ == "joints")
        skeleton_read(value);
    else if (part_key_ == "frame_time")
        frame_time_ = read_positive_number(value, "frame_time");
    else if (part_key_ == "fps") {
        frame_time_ = 1.0 / read_positive_number(value, "fps");
        if (!std::isfinite(*frame_time_))
            throw take_error(
                "\"fps\" is too small: a frame would last longer than any number of seconds can say");
    } else if (part_key_ == "options")
        options_ = read_options(value);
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

void json_take_reader::frames_not_number(std::string const& kind) const {
    if (state_ == state::frames_expected)
        throw take_error("\"frames\" must be an array of frames, not " + kind);
    if (state_ == state::in_frames)
        throw take_error(frame_name() + " must be an array of numbers, not " + kind);
    throw take_error(frame_name() + " value " + std::to_string(frame_values_) + " is " + kind +
                     ", not a number");
}

void json_take_reader::start_frame() {
    if (frame_index_ == std::numeric_limits<std::uint32_t>::max())
        throw take_error("more frames than a take can count");
    state_ = state::in_frame;
    frame_values_ = 0;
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
    state_ = state::in_frames;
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

// --- "samples": joint name -> {"position": [[x...], [y...], [z...]], "rotation": ...}.

void json_take_reader::samples_not_number(std::string const& kind) const {
    switch (state_) {
    case state::samples_expected:
        throw take_error("\"samples\" must be an object of joints, not " + kind);
    case state::joint_samples_expected:
        throw take_error("samples." + shown_text(joint_key_) + " must be an object of channel groups, not " +
                         kind);
    case state::group_expected:
        throw take_error(group_name() + " must be an array of three series, not " + kind);
    case state::in_group:
        throw take_error(group_name() + " must hold arrays of numbers, not " + kind);
    default:
        throw take_error(group_name() + "[" + std::to_string(group_->size() - 1) + "] value " +
                         std::to_string(group_->back().size()) + " is " + kind + ", not a number");
    }
}

void json_take_reader::samples_key(std::string const& name) {
    if (state_ == state::in_samples) {
        if (samples_.count(name))
            throw take_error("samples lists the joint " + in_quotes(name) + " twice");
        joint_key_ = name;
        joint_samples_ = &samples_[name];
        state_ = state::joint_samples_expected;
        return;
    }
    if (name != "position" && name != "rotation")
        throw take_error("samples." + shown_text(joint_key_) + ": unknown key " + in_quotes(name) +
                         " (expected \"position\" or \"rotation\")");
    if (joint_samples_->count(name))
        throw take_error("samples." + shown_text(joint_key_) + " lists " + in_quotes(name) + " twice");
    group_key_ = name;
    group_ = &(*joint_samples_)[name];
    state_ = state::group_expected;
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

void json_take_reader::start_series() {
    std::size_t const wanted = wanted_series();
    if (group_->size() == wanted)
        throw take_error(group_name() + " has more than " + series_word(wanted) + " series " + axes(wanted));
    group_->emplace_back();
    state_ = state::in_series;
}

void json_take_reader::end_group() {
    // Exactly what the joint needs when it is known, at least three before.
    std::size_t const wanted = wanted_series();
    std::size_t const least = wanted == most_series ? 3 : wanted;
    if (group_->size() < least || group_->size() > wanted)
        throw take_error(group_name() + " has " + std::to_string(group_->size()) + " series; it needs " +
                         series_word(least) + " " + axes(least));
    state_ = state::in_joint_samples;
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
    json_take_reader reader(text_size);
    reader.read(json_text);
    return reader.finish();
}

} // namespace take_export
