/*
 * Builds a take's nodes and graph from a flat list in stages. Names are checked and indexed first,
 * then parents are resolved through that index into child lists, and last a walk from the single
 * root adds vertices, edges and `nodes` entries together. Joints are referred to throughout by
 * their position in `specs`. Each stage relies on the one before: the cycle report, for instance,
 * looks parents up without checking, as unknown ones have been refused by then.
 */
#include "skeleton.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include <boost/make_shared.hpp>

#include "take_error.hpp"

namespace take_export {

namespace {

bool has_white_space(std::string const& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

std::string in_quotes(std::string const& name) { return "\"" + name + "\""; }

// Fills `index` with each name's position in `specs` while checking, so the caller must pass it
// empty.
void check_names(std::vector<joint_spec> const& specs, std::map<std::string, std::size_t>& index) {
    for (std::size_t i = 0; i < specs.size(); ++i) {
        std::string const& name = specs[i].name;
        std::string const where = "joint " + std::to_string(i);
        if (name.empty())
            throw take_error(where + " has an empty name");
        // BVH readers split lines at white space: a name must stay one token.
        if (has_white_space(name))
            throw take_error(where + " has the name " + in_quotes(name) + ", which contains white space");
        // A failed emplace leaves the first entry in place, which is why index[name] still gives
        // the earlier joint for the message.
        if (!index.emplace(name, i).second)
            throw take_error(where + " repeats the name " + in_quotes(name) + " of joint " +
                             std::to_string(index[name]));
    }
}

// Following parent links from a joint that the root does not reach either
// ends in a loop; names the joints on that loop.
std::string describe_cycle(std::vector<joint_spec> const& specs,
                           std::map<std::string, std::size_t> const& index, std::size_t start) {
    // specs.size() marks a joint not yet visited; any smaller value is its position in `path`.
    std::vector<std::size_t> seen_at(specs.size(), specs.size());
    std::vector<std::size_t> path;
    std::size_t at = start;
    // Needs a start from which no parentless joint can be reached, otherwise `parent` would be
    // empty at the top. The list is finite, so the walk must come back to a joint it has seen.
    while (seen_at[at] == specs.size()) {
        seen_at[at] = path.size();
        path.push_back(at);
        at = index.at(*specs[at].parent);
    }
    std::string text;
    // Starts at the first joint of the loop and drops the ones that merely lead into it. If A's
    // parent is B, B's is C and C's is B, starting from A gives "B -> C -> B".
    for (std::size_t k = seen_at[at]; k < path.size(); ++k)
        text += specs[path[k]].name + " -> ";
    return text + specs[at].name;
}

} // namespace

// A root with both groups and 19 joints with rotation only take 6 + 57 = 63 values.
std::size_t channels_per_frame(std::vector<joint_spec> const& specs) {
    std::size_t count = 0;
    for (auto const& spec : specs)
        count += (spec.position ? 3u : 0u) + (spec.rotation ? 3u : 0u);
    return count;
}

skeleton build_skeleton(std::vector<joint_spec> const& specs) {
    if (specs.empty())
        throw take_error("the take has no joints");
    std::map<std::string, std::size_t> index;
    check_names(specs, index);

    // Filled in ascending order of position, which keeps siblings in the order they were listed.
    std::vector<std::vector<std::size_t>> children(specs.size());
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (!specs[i].parent) {
            roots.push_back(i);
            continue;
        }
        auto const parent = index.find(*specs[i].parent);
        if (parent == index.end())
            throw take_error("joint " + in_quotes(specs[i].name) + " names the unknown parent " +
                             in_quotes(*specs[i].parent));
        children[parent->second].push_back(i);
    }
    // Without a parentless joint each chain of parents ends in a loop, so joint 0 serves as well
    // as any other to find one.
    if (roots.empty())
        throw take_error("no joint is the root (one joint must have no parent): " +
                         describe_cycle(specs, index, 0) + " form a cycle");
    if (roots.size() > 1)
        throw take_error("joints " + in_quotes(specs[roots[0]].name) + " and " + in_quotes(specs[roots[1]].name) +
                         " both have no parent; a take has exactly one root");

    skeleton result;
    result.joints.resize(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        auto node = boost::make_shared<take_type::node>();
        node->name = specs[i].name;
        if (specs[i].offset)
            node->offset.assign(specs[i].offset->begin(), specs[i].offset->end());
        result.joints[i] = node;
    }

    // Depth-first pre-order without recursion, so that a long chain of
    // joints cannot exhaust the stack.
    take_type& take = result.take;
    // The root's parent vertex is a placeholder that is never read, as vertex 0 gets no edge.
    std::vector<std::pair<std::size_t, std::size_t>> pending{{roots[0], 0}}; // joint, parent vertex
    std::vector<bool> reached(specs.size(), false);
    while (!pending.empty()) {
        auto const [joint, parent_vertex] = pending.back();
        pending.pop_back();
        reached[joint] = true;
        auto const vertex = boost::add_vertex(result.joints[joint], take.graph);
        if (vertex != 0)
            boost::add_edge(parent_vertex, vertex, take.graph);
        take.nodes.push_back(result.joints[joint]);
        // The stack returns the last entry first, so children go on in reverse. With children 1
        // and 2, 2 is pushed before 1; then 1 and its whole subtree come out before 2.
        for (auto child = children[joint].rbegin(); child != children[joint].rend(); ++child)
            pending.emplace_back(*child, vertex);
    }
    // Parents are known and the root is unique by now, so a joint the walk missed lies on a cycle
    // or hangs below one. This also meets the start condition of describe_cycle.
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (!reached[i])
            throw take_error("joints " + describe_cycle(specs, index, i) + " form a cycle");
    take.has_content = 1;
    return result;
}

} // namespace take_export
