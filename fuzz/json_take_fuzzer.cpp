// libFuzzer target: the JSON take reader on arbitrary bytes.
//
// Properties, beyond "no crash, no sanitizer report, no hang, no leak":
// - the reader either returns a take or throws take_error; anything else
//   escaping (a logic_error from the take builder, say) is a bug;
// - a take it returns is well formed: one vertex per node, a tree from
//   vertex 0, names non-empty, unique and free of white space, every group
//   empty or of the form's series count, every series one value per frame,
//   at least one frame, a frame time above 0;
// - written back with write_take_json, it reads again to the same take,
//   every number bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include <boost/range/iterator_range.hpp>

#include "fuzz_property.hpp"
#include "host/formats/json/json_take_reader.hpp"
#include "host/formats/json/take_json_writer.hpp"
#include "host/take/take_error.hpp"

namespace {

using namespace take_export;

using fuzz_property::require;
using fuzz_property::violated;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_series(series_group const& a, series_group const& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t axis = 0; axis < a.size(); ++axis) {
        if (a[axis].size() != b[axis].size())
            return false;
        for (std::size_t frame = 0; frame < a[axis].size(); ++frame)
            if (!same_bits(a[axis][frame], b[axis][frame]))
                return false;
    }
    return true;
}

// Parent of each node (as an index into take.nodes), -1 for the root.
std::vector<long> parents(take_type const& take) {
    std::vector<long> parent(take.nodes.size(), -2);
    parent[0] = -1;
    for (auto vertex : boost::make_iterator_range(boost::vertices(take.graph)))
        for (auto edge : boost::make_iterator_range(boost::out_edges(vertex, take.graph))) {
            auto const child = boost::target(edge, take.graph);
            require(parent[child] == -2, "a vertex with two parents");
            parent[child] = static_cast<long>(vertex);
        }
    return parent;
}

void check_well_formed(built_take const& built) {
    take_type const& take = built.take;
    std::size_t const vertices = boost::num_vertices(take.graph);
    require(vertices >= 1 && take.nodes.size() == vertices, "one node per vertex");
    require(built.rotation_forms.size() == vertices, "one rotation form per node");
    require(take.has_content != 0, "has_content");
    require(take.frame_count >= 1, "frame count");
    require(take.frame_time > 0, "frame time");
    std::set<std::string> names;
    for (std::size_t v = 0; v < vertices; ++v) {
        auto const& node = take.nodes[v];
        require(node && node == boost::get(boost::vertex_name, take.graph, v), "nodes in vertex order");
        require(!node->name.empty(), "empty name");
        require(node->name.find_first_of(" \t\n\r\v\f") == std::string::npos, "white space in a name");
        require(names.insert(node->name).second, "repeated name");
        require(node->offset.empty() || node->offset.size() == 3, "offset size");
        require(node->position.empty() || node->position.size() == 3, "position series");
        require(node->rotation.empty() ||
                    node->rotation.size() == rotation_value_count(built.rotation_forms[v]),
                "rotation series");
        for (auto const* group : {&node->position, &node->rotation})
            for (auto const& series : *group)
                require(series.size() == take.frame_count, "series length");
    }
    std::vector<long> const parent = parents(take);
    for (std::size_t v = 1; v < vertices; ++v)
        require(parent[v] >= 0 && parent[v] < static_cast<long>(v), "depth-first order from the root");
}

void check_round_trip(take_type const& take) {
    std::stringstream text;
    write_take_json(take, text);
    built_take again;
    try {
        again = read_json_take(text);
    } catch (take_error const& error) {
        std::fprintf(stderr, "%s\n", error.what());
        violated("a written take does not read back");
    }
    take_type const& copy = again.take;
    require(copy.frame_count == take.frame_count, "round trip: frame count");
    require(same_bits(copy.frame_time, take.frame_time), "round trip: frame time");
    require(copy.options.size() == take.options.size(), "round trip: options");
    for (auto const& [name, value] : take.options)
        require(copy.options.count(name) && same_bits(copy.options.at(name), value), "round trip: option");
    require(copy.nodes.size() == take.nodes.size(), "round trip: joints");
    require(parents(copy) == parents(take), "round trip: parents");
    for (std::size_t v = 0; v < take.nodes.size(); ++v) {
        auto const& a = *take.nodes[v];
        auto const& b = *copy.nodes[v];
        require(a.name == b.name, "round trip: name");
        require(a.offset.size() == b.offset.size(), "round trip: offset");
        for (std::size_t axis = 0; axis < a.offset.size(); ++axis)
            require(same_bits(a.offset[axis], b.offset[axis]), "round trip: offset value");
        require(same_series(a.position, b.position), "round trip: positions");
        require(same_series(a.rotation, b.rotation), "round trip: rotations");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::istringstream text(std::string(reinterpret_cast<char const*>(data), size));
    built_take built;
    try {
        built = read_json_take(text);
    } catch (take_error const&) {
        return 0;
    }
    check_well_formed(built);
    // The writer knows only X, Y, Z angles.
    for (auto const form : built.rotation_forms)
        if (form != rotation_form::xyz)
            return 0;
    check_round_trip(built.take);
    return 0;
}
