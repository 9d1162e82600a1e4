/*
 * Builds a take in stages: joints are declared, close_skeleton checks them and makes the graph,
 * samples arrive either frame by frame or one group at a time, and finish hands the result over.
 * stage_ enforces that order and keeps the two ways of giving samples from being mixed. columns_
 * points at the nodes' series in declaration order, positions before rotations within a joint, and
 * this is the layout of a frame's values. Bad input throws take_error, a call out of order
 * std::logic_error.
 */
#include "host/take/take_builder.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/make_shared.hpp>

#include "host/support/counted.hpp"
#include "host/support/quoted_text.hpp"
#include "host/support/value_count.hpp"
#include "host/take/joint_names.hpp"
#include "host/take/memory_budget.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

char const* group_name(channel_group group) {
    return group == channel_group::position ? "position" : "rotation";
}

// Following parent links from a joint that the root does not reach either
// ends in a loop; names the joints on that loop.
std::string describe_cycle(std::vector<joint_declaration> const& joints,
                           std::map<std::string, std::size_t> const& index, std::size_t start) {
    // An entry of joints.size() means not visited; any other is the joint's place in path. If a
    // has parent b, b has c and c has b, the walk from a stops at b with place 1, and the text is
    // "b -> c -> b", without a.
    std::vector<std::size_t> seen_at(joints.size(), joints.size());
    std::vector<std::size_t> path;
    std::size_t at = start;
    while (seen_at[at] == joints.size()) {
        seen_at[at] = path.size();
        path.push_back(at);
        // The parent is there to be read: callers start only where no joint is a root or where the
        // root does not reach, so the walk cannot arrive at a joint without a parent.
        at = index.at(*joints[at].parent);
    }
    std::string text;
    for (std::size_t k = seen_at[at]; k < path.size(); ++k)
        text += shown_text(joints[path[k]].name) + " -> ";
    return text + shown_text(joints[at].name);
}

// The plug-in writes samples in single precision: a value beyond its range
// would come out as inf (and NaN cannot come from a take file at all).
bool fits_a_sample(double value) { return std::fabs(value) <= FLT_MAX; }

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

} // namespace

// Looks at the parent, so that must be set beforehand: a joint without one gets position and
// rotation channels, any other rotations alone.
void use_default_channels(joint_declaration& joint) {
    joint.position = !joint.parent;
    joint.rotation = true;
}

void take_builder::expect(stage wanted, char const* operation) const {
    if (stage_ != wanted)
        throw std::logic_error(std::string("take_builder: ") + operation + " called out of order");
}

std::size_t take_builder::declare_joint(joint_declaration joint) {
    expect(stage::declaring, "declare_joint");
    joints_.push_back(std::move(joint));
    // The index stays the joint's number for series_count and fill_group, whatever place the joint
    // takes in the graph.
    return joints_.size() - 1;
}

void take_builder::close_skeleton() {
    expect(stage::declaring, "close_skeleton");
    if (joints_.empty())
        throw take_error("the take has no joints");
    // All names are entered before parents are looked up, so a joint may name a parent that is
    // declared after it.
    for (std::size_t i = 0; i < joints_.size(); ++i) {
        std::string const& name = joints_[i].name;
        std::string const where = "joint " + std::to_string(i);
        if (auto const problem = name_problem(name))
            throw take_error(where + " " + *problem);
        // On a duplicate emplace leaves the first entry alone, so index_ still gives the earlier
        // joint for the message.
        if (!index_.emplace(name, i).second)
            throw take_error(where + " repeats the name " + in_quotes(name) + " of joint " +
                             std::to_string(index_[name]));
    }

    std::vector<std::vector<std::size_t>> children(joints_.size());
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < joints_.size(); ++i) {
        if (!joints_[i].parent) {
            roots.push_back(i);
            continue;
        }
        auto const parent = index_.find(*joints_[i].parent);
        if (parent == index_.end())
            throw take_error("joint " + in_quotes(joints_[i].name) + " names the unknown parent " +
                             in_quotes(*joints_[i].parent));
        children[parent->second].push_back(i);
    }
    // Here each joint has a known parent, so following parents from joint 0 must end in a loop.
    if (roots.empty())
        throw take_error("no joint is the root (one joint must have no parent): " +
                         describe_cycle(joints_, index_, 0) + " form a cycle");
    if (roots.size() > 1)
        throw take_error("joints " + in_quotes(joints_[roots[0]].name) + " and " +
                         in_quotes(joints_[roots[1]].name) +
                         " both have no parent; a take has exactly one root");

    nodes_.resize(joints_.size());
    filled_.assign(joints_.size(), {false, false});
    for (std::size_t i = 0; i < joints_.size(); ++i) {
        joint_declaration const& joint = joints_[i];
        auto node = boost::make_shared<take_type::node>();
        node->name = joint.name;
        if (joint.offset)
            node->offset.assign(joint.offset->begin(), joint.offset->end());
        if (joint.position)
            node->position.resize(3);
        if (joint.rotation)
            node->rotation.resize(rotation_value_count(joint.form));
        // These pointers hold only while the groups are neither resized nor replaced. fill_group
        // does replace them, and the stage check keeps append_frame and reserve_frames from
        // running after it.
        for (auto& series : node->position)
            columns_.push_back(&series);
        for (auto& series : node->rotation)
            columns_.push_back(&series);
        nodes_[i] = std::move(node);
    }

    // Depth-first pre-order without recursion, so that a long chain of
    // joints cannot exhaust the stack.
    std::vector<std::pair<std::size_t, std::size_t>> pending{{roots[0], 0}}; // joint, parent vertex
    // Stays false for joints that hang apart from the root, which the check after the walk relies
    // on.
    std::vector<bool> reached(joints_.size(), false);
    while (!pending.empty()) {
        auto const [joint, parent_vertex] = pending.back();
        pending.pop_back();
        reached[joint] = true;
        auto const vertex = boost::add_vertex(nodes_[joint], take_.graph);
        // The root comes off the stack first and becomes vertex 0, the start that deepest_chain
        // assumes. It gets no edge; the parent vertex of 0 paired with it is only a filler.
        if (vertex != 0)
            boost::add_edge(parent_vertex, vertex, take_.graph);
        take_.nodes.push_back(nodes_[joint]);
        // Pushed last to first, so that the stack returns them as declared: children 1 and 2 go on
        // as 2, 1, and 1 comes off first with its whole subtree.
        for (auto child = children[joint].rbegin(); child != children[joint].rend(); ++child)
            pending.emplace_back(*child, vertex);
    }
    // One root does not rule out a loop elsewhere: beside it, a and b may name each other as
    // parent, and neither is ever pushed.
    for (std::size_t i = 0; i < joints_.size(); ++i)
        if (!reached[i])
            throw take_error("joints " + describe_cycle(joints_, index_, i) + " form a cycle");
    take_.has_content = 1;
    stage_ = stage::skeleton_closed;
}

std::optional<std::size_t> take_builder::find_joint(std::string const& name) const {
    auto const found = index_.find(name);
    if (found == index_.end())
        return std::nullopt;
    return found->second;
}

// Gives 0 for a group the joint does not carry; an index that was never declared throws
// std::out_of_range.
std::size_t take_builder::series_count(std::size_t joint, channel_group group) const {
    joint_declaration const& declared = joints_.at(joint);
    if (group == channel_group::position)
        return declared.position ? 3 : 0;
    return declared.rotation ? rotation_value_count(declared.form) : 0;
}

void take_builder::reserve_frames(std::size_t frames) {
    // Allowed before the first frame and between frames, and leaves the stage as it is.
    if (stage_ != stage::appending_frames)
        expect(stage::skeleton_closed, "reserve_frames");
    // Computed in double, where a huge frame count cannot wrap around as an integer product could.
    // For 1000000 frames of 63 columns it gives 504 MB.
    double const needed = static_cast<double>(frames) * static_cast<double>(columns_.size()) * sizeof(double);
    double const usable = static_cast<double>(usable_memory());
    if (needed > usable)
        throw take_error(counted(frames, "frame") + " of " + value_count(columns_.size()) + " need " +
                         megabytes(needed) + " of memory, more than the " + megabytes(usable) +
                         " this process can have");
    for (auto* column : columns_)
        column->reserve(frames);
}

// The array must hold one value per column; its length cannot be checked here.
void take_builder::append_frame(double const* values) {
    if (stage_ != stage::appending_frames)
        expect(stage::skeleton_closed, "append_frame");
    stage_ = stage::appending_frames;
    // The whole frame is checked before a value is stored, so a refused frame leaves the series
    // equally long.
    for (std::size_t k = 0; k < columns_.size(); ++k)
        if (!fits_a_sample(values[k]))
            refuse_sample(locate(k), frames_, values[k]);
    for (std::size_t k = 0; k < columns_.size(); ++k)
        columns_[k]->push_back(values[k]);
    ++frames_;
}

// Always throws. Frame and series numbers in the message count from 0.
void take_builder::refuse_sample(column_place const& place, std::size_t frame, double value) const {
    throw take_error("frame " + std::to_string(frame) + " of joint " + in_quotes(joints_[place.joint].name) +
                     " " + group_name(place.group) + " series " + std::to_string(place.axis) + " is " +
                     number_text(value) + ", beyond the single-precision range (" + number_text(FLT_MAX) +
                     ") the exporter writes samples in");
}

// Which joint, group and series the k-th value of a frame goes to; walked
// only to name a refused value.
take_builder::column_place take_builder::locate(std::size_t column) const {
    // Must go through joints and groups as close_skeleton filled columns_. With a root of 3
    // position and 3 rotation series and a second joint of 3 rotation series, column 7 falls to 4,
    // then 1, passes the empty position group and lands on rotation series 1 of the second joint.
    for (std::size_t i = 0; i < joints_.size(); ++i)
        for (channel_group group : {channel_group::position, channel_group::rotation}) {
            std::size_t const count = series_count(i, group);
            if (column < count)
                return {i, group, column};
            column -= count;
        }
    throw std::logic_error("take_builder: no such column");
}

series_group& take_builder::group_of(std::size_t joint, channel_group group) {
    auto& node = *nodes_.at(joint);
    return group == channel_group::position ? node.position : node.rotation;
}

void take_builder::fill_group(std::size_t joint, channel_group group, series_group series) {
    if (stage_ != stage::filling_groups)
        expect(stage::skeleton_closed, "fill_group");
    stage_ = stage::filling_groups;
    // A group the joint does not carry wants 0 series and is refused even when given none.
    std::size_t const wanted = series_count(joint, group);
    if (wanted == 0 || series.size() != wanted)
        throw std::logic_error(std::string("take_builder: fill_group with the wrong series for ") +
                               group_name(group) + " of joint " + std::to_string(joint));
    bool& filled = filled_[joint][group == channel_group::position ? 0 : 1];
    if (filled)
        throw std::logic_error("take_builder: fill_group twice for one group");
    // Checked before the group is marked or moved in, so a refused group can be filled again.
    // Lengths are compared only in filled_frame_count, once the groups are in.
    for (std::size_t axis = 0; axis < series.size(); ++axis)
        for (std::size_t frame = 0; frame < series[axis].size(); ++frame)
            if (!fits_a_sample(series[axis][frame]))
                refuse_sample({joint, group, axis}, frame, series[axis][frame]);
    filled = true;
    group_of(joint, group) = std::move(series);
}

// The frame count of filled groups: every carried group filled, every
// series of one length.
std::size_t take_builder::filled_frame_count() const {
    // The first series met sets the length the others must match; its name is kept for the
    // message.
    std::optional<std::pair<std::string, std::size_t>> first;
    for (std::size_t i = 0; i < joints_.size(); ++i) {
        for (channel_group group : {channel_group::position, channel_group::rotation}) {
            if (series_count(i, group) == 0)
                continue;
            std::string const where = "joint " + in_quotes(joints_[i].name) + " " + group_name(group);
            // Tells a group never given from one given with empty series, which passes here and
            // leads to a count of 0 that finish refuses.
            if (!filled_[i][group == channel_group::position ? 0 : 1])
                throw take_error(where + " has no samples");
            auto const& node = *nodes_[i];
            auto const& series = group == channel_group::position ? node.position : node.rotation;
            for (std::size_t axis = 0; axis < series.size(); ++axis) {
                std::string const name = where + " series " + std::to_string(axis);
                if (!first)
                    first = std::make_pair(name, series[axis].size());
                else if (series[axis].size() != first->second)
                    throw take_error(name + " has " + value_count(series[axis].size()) + ", " + first->first +
                                     " has " + value_count(first->second) +
                                     ": every series needs one value per frame");
            }
        }
    }
    return first ? first->second : 0;
}

built_take take_builder::finish(double frame_time, std::map<std::string, double> options) {
    // Calling this right after close_skeleton is in order, but frames_ is still 0 then and the
    // take is refused.
    if (stage_ != stage::appending_frames && stage_ != stage::filling_groups)
        expect(stage::skeleton_closed, "finish");
    std::size_t const frames = stage_ == stage::filling_groups ? filled_frame_count() : frames_;
    if (frames == 0)
        throw take_error("the take has no frames: it needs at least one");
    // The take's frame count has 32 bits; this keeps the cast further down exact.
    if (frames > std::numeric_limits<std::uint32_t>::max())
        throw take_error("more frames than a take can count");
    // Written as a negation so that NaN, for which every such comparison is false, is refused too.
    if (!(frame_time > 0) || !std::isfinite(frame_time))
        throw take_error("the frame time must be a finite number of seconds above 0, not " +
                         number_text(frame_time));
    // Set only after the checks, so a refused frame time leaves the samples in place and finish
    // can be called again.
    stage_ = stage::finished;

    built_take result;
    result.take = std::move(take_);
    take_ = take_type();
    // These point into nodes that now belong to the result, so the builder lets go of them.
    columns_.clear();
    nodes_.clear();
    // Growing series leave spare capacity behind; give it back, one series
    // at a time.
    for (auto const& node : result.take.nodes) {
        for (auto& series : node->position)
            series.shrink_to_fit();
        for (auto& series : node->rotation)
            series.shrink_to_fit();
    }
    result.take.frame_count = static_cast<std::uint32_t>(frames);
    result.take.frame_time = frame_time;
    result.take.options = std::move(options);
    // Follows the depth-first order of take.nodes, which can differ from the declaration order of
    // joints_, hence the lookup by name. A node without rotation channels gets an entry as well.
    for (auto const& node : result.take.nodes)
        result.rotation_forms.push_back(joints_[index_.at(node->name)].form);
    return result;
}

} // namespace take_export
