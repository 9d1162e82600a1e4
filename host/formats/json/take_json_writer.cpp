/*
 * Lays a take out as JSON text: frame time and options, then the joints, then the samples. Parents
 * are looked up first from the graph's edges, while the take's node list sets the order of both
 * joints and samples. Everything goes straight to the stream through small helpers for numbers,
 * strings and channel groups, so the order of the calls is the order of the text.
 */
#include "host/formats/json/take_json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <boost/range/iterator_range.hpp>

namespace take_export {

namespace {

void write_number(std::ostream& out, double value) {
    // "-0" reads back as the integer 0, losing the sign the file would show.
    if (value == 0 && std::signbit(value)) {
        out << "-0.0";
        return;
    }
    // The shortest exact text of a double takes at most 24 characters, as in
    // -2.2250738585072014e-308, so the buffer suffices. to_chars also ignores the locale and adds
    // no terminator, hence the write by length.
    char text[32];
    auto const result = std::to_chars(text, text + sizeof text, value);
    out.write(text, result.ptr - text);
}

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes as they are (names are bytes, written verbatim into the BVH file).
void write_string(std::ostream& out, std::string const& text) {
    out << '"';
    for (char const c : text) {
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out << escaped;
        } else {
            out << c;
        }
    }
    out << '"';
}

// Writes one row per axis, each with `frames` numbers: 3 axes over 2 frames give three rows of
// two. The index is unchecked, so each axis must hold at least `frames` values.
void write_group(std::ostream& out, std::vector<std::vector<double>> const& group, std::uint32_t frames) {
    out << '[';
    for (std::size_t axis = 0; axis < group.size(); ++axis) {
        out << (axis ? ",\n      [" : "\n      [");
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            if (frame)
                out << ',';
            write_number(out, group[axis][frame]);
        }
        out << ']';
    }
    out << ']';
}

} // namespace

void write_take_json(take_type const& take, std::ostream& out) {
    typedef take_type::node node_type;
    auto const& graph = take.graph;
    // Child to parent, keyed by node address. A root is no edge's target, so it gets no entry and
    // its parent is written as null.
    std::map<node_type const*, node_type const*> parent_of;
    for (auto vertex : boost::make_iterator_range(boost::vertices(graph)))
        for (auto edge : boost::make_iterator_range(boost::out_edges(vertex, graph)))
            parent_of[boost::get(boost::vertex_name, graph, boost::target(edge, graph)).get()] =
                boost::get(boost::vertex_name, graph, vertex).get();

    out << "{\n  \"frame_time\": ";
    write_number(out, take.frame_time);
    out << ",\n  \"options\": {";
    // Starts empty and is set after each entry, so that no comma trails the last one, which JSON
    // forbids.
    char const* separator = "";
    for (auto const& [name, value] : take.options) {
        out << separator;
        write_string(out, name);
        out << ": ";
        write_number(out, value);
        separator = ", ";
    }
    out << "},\n  \"joints\": [";
    separator = "\n";
    for (auto const& node : take.nodes) {
        out << separator << "    {\"name\": ";
        write_string(out, node->name);
        out << ", \"parent\": ";
        auto const parent = parent_of.find(node.get());
        if (parent == parent_of.end())
            out << "null";
        else
            write_string(out, parent->second->name);
        out << ", \"offset\": ";
        // An offset with fewer than three values is written as null instead of being read past its
        // end.
        if (node->offset.size() < 3) {
            out << "null";
        } else {
            out << '[';
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (axis)
                    out << ", ";
                write_number(out, node->offset[axis]);
            }
            out << ']';
        }
        out << ", \"channels\": [";
        if (!node->position.empty())
            out << "\"position\"" << (node->rotation.empty() ? "" : ", ");
        if (!node->rotation.empty())
            out << "\"rotation\"";
        out << "]}";
        separator = ",\n";
    }
    out << "\n  ],\n  \"samples\": {";
    separator = "\n";
    for (auto const& node : take.nodes) {
        // The same emptiness tests chose the joint's "channels" above, so both sections agree; a
        // joint without channels has no entry here.
        if (node->position.empty() && node->rotation.empty())
            continue;
        out << separator << "    ";
        write_string(out, node->name);
        out << ": {";
        if (!node->position.empty()) {
            out << "\n     \"position\": ";
            write_group(out, node->position, take.frame_count);
        }
        if (!node->rotation.empty()) {
            out << (node->position.empty() ? "\n" : ",\n") << "     \"rotation\": ";
            write_group(out, node->rotation, take.frame_count);
        }
        out << '}';
        separator = ",\n";
    }
    out << "\n  }\n}\n";
}

} // namespace take_export
