/*
 * Settles, node by node, whether a take's translation stays in its position channels or in its
 * offset, and counts what it changed. prepare_position_channels gathers the distinct nodes,
 * completes their offsets, then drops repeated channels or clears the offset beneath them. The
 * comparison rests on written_alike, and describe words the counts.
 */
#include "host/take/position_channels.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace take_export {

namespace {

std::string joints(std::size_t n) { return std::to_string(n) + (n == 1 ? " joint" : " joints"); }

double largest_magnitude(take_type::node const& node) {
    double scale = 0;
    for (double const value : node.offset)
        scale = std::max(scale, std::fabs(value));
    for (auto const& series : node.position)
        for (double const value : series)
            scale = std::max(scale, std::fabs(value));
    return scale;
}

// Position channels that say nothing the offset does not.
bool repeat_offset(take_type::node const& node, int precision) {
    // One scale serves all three axes, so a small value on one axis is judged against the joint's
    // largest.
    double const scale = largest_magnitude(node);
    for (std::size_t axis = 0; axis < 3; ++axis)
        for (double const value : node.position[axis])
            if (!written_alike(value, node.offset[axis], scale, precision))
                return false;
    return true;
}

bool has_channels(take_type::node const& node) { return !node.position.empty() || !node.rotation.empty(); }

} // namespace

bool written_alike(double value, double reference, double scale, int precision) {
    // Half a unit in the last written digit of the joint's largest value;
    // channel values are written in single precision, which resolves no
    // finer than 2^-24 of it.
    double const step = std::max(0.5 * std::pow(10.0, 1 - std::max(precision, 1)), std::ldexp(1.0, -24));
    // With 6 digits the step is 0.000005, so at a scale of 100 values up to 0.0005 apart are
    // alike; from 8 digits on, 2^-24 is the larger and takes over. At scale 0 only equal values
    // pass, hence <= and not <.
    return std::fabs(value - reference) <= step * scale;
}

std::string position_changes::describe() const {
    std::vector<std::string> parts;
    if (offsets_added)
        parts.push_back((offsets_added == 1 ? "offset of " : "offsets of ") + joints(offsets_added) +
                        " without one set to 0 0 0");
    if (channels_dropped)
        parts.push_back(
            "position channels of " + joints(channels_dropped) +
            (channels_dropped == 1 ? " equal to its offset dropped" : " equal to their offsets dropped"));
    if (offsets_zeroed)
        parts.push_back((offsets_zeroed == 1 ? "offset of " : "offsets of ") + joints(offsets_zeroed) +
                        " set to 0 0 0 under " + (offsets_zeroed == 1 ? "its" : "their") +
                        " position channels");
    if (rotations_added)
        parts.push_back("zero rotation channels added to " + joints(rotations_added) +
                        " with position channels only");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "; " : "") + parts[i];
    return text;
}

position_changes prepare_position_channels(take_type& take, int precision) {
    position_changes changes;
    std::vector<take_type::node*> nodes;
    // Two handles may share a node; it is then changed and counted once.
    std::unordered_set<take_type::node const*> seen;
    for (auto const& handle : take.nodes)
        if (handle && seen.insert(handle.get()).second)
            nodes.push_back(handle.get());

    for (auto* node : nodes)
        if (node->offset.size() < 3) {
            node->offset.resize(3, 0.0);
            ++changes.offsets_added;
        }

    // A take keeps at least one channel: frame lines cannot be empty.
    std::size_t with_channels = 0;
    for (auto const* node : nodes)
        if (has_channels(*node))
            ++with_channels;

    for (auto* node : nodes) {
        if (node->position.size() != 3)
            continue;
        // Readers agree on positions over an offset of 0 0 0.
        bool const zero_offset = node->offset[0] == 0 && node->offset[1] == 0 && node->offset[2] == 0;
        if (!zero_offset) {
            // True for the only node left with channels when it has positions alone. Its channels
            // stay even if they repeat the offset, which is zeroed instead.
            bool const last_channels = node->rotation.empty() && with_channels == 1;
            if (!last_channels && repeat_offset(*node, precision)) {
                node->position.clear();
                ++changes.channels_dropped;
                // Kept up to date for the nodes still to come: if three nodes with positions alone
                // all repeat their offsets, two lose their channels and the third keeps them.
                if (!has_channels(*node))
                    --with_channels;
                continue;
            }
            // Nothing is lost, since the position channels already hold the whole translation.
            std::fill(node->offset.begin(), node->offset.begin() + 3, 0.0);
            ++changes.offsets_zeroed;
        }
        if (node->rotation.empty()) {
            // As many zeros as there are position samples, so that the node's series stay of one
            // length.
            node->rotation.assign(3, std::vector<double>(node->position[0].size(), 0.0));
            ++changes.rotations_added;
        }
    }
    return changes;
}

} // namespace take_export
