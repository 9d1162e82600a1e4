/*
 * Turns a take and its list of forms into the plan a rotation conversion follows. joints_of
 * gathers the joints with parents before children, checks each one's form against its rotation
 * series and marks which are rewritten and which must pass an orientation down. plan_conversion
 * keeps the joints with either mark, renumbers their parents to slots and picks the block size.
 * The plan holds plain node pointers into the take, so the take's nodes must outlive it.
 */
#include "host/rotation/conversion_plan.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <boost/graph/adjacency_list.hpp>

#include "host/rotation/joint_walk.hpp"

namespace take_export {

namespace {

typedef ZUV::imu::export_data take_type;
typedef take_type::node node_type;

// Every joint of the take, parents first, with its parent's index here.
std::vector<planned_joint> joints_of(take_type& take, std::vector<rotation_form> const& forms) {
    if (forms.size() != take.nodes.size())
        throw std::invalid_argument("convert_rotations: " + std::to_string(forms.size()) + " forms for " +
                                    std::to_string(take.nodes.size()) + " nodes");
    // Keyed by node address because take.nodes may list one node twice: the same form again is
    // accepted, a different one throws.
    std::unordered_map<node_type const*, rotation_form> form_of;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (!take.nodes[i])
            continue;
        auto const [entry, inserted] = form_of.emplace(take.nodes[i].get(), forms[i]);
        if (!inserted && entry->second != forms[i])
            throw std::invalid_argument("convert_rotations: node \"" + take.nodes[i]->name +
                                        "\" given two forms");
    }

    std::vector<planned_joint> joints;
    std::unordered_map<node_type const*, std::size_t> listed;
    // Returns false for a null node or one already listed, so the first listing and its parent
    // stand.
    auto add = [&](node_type* node, std::optional<std::size_t> parent) {
        if (!node || !listed.emplace(node, joints.size()).second)
            return false;
        auto const form = form_of.find(node);
        joints.push_back(
            {node, form == form_of.end() ? rotation_form::xyz : form->second, parent, false, false});
        return true;
    };
    auto const names = boost::get(boost::vertex_name, take.graph);
    // A vertex that adds no joint hands on its own parent's index, so its children hang from the
    // nearest joint above.
    walk_joints(take.graph, [&](take_type::node_graph::vertex_descriptor vertex,
                                std::optional<std::size_t> parent) {
        return add(boost::get(names, vertex).get(), parent) ? std::optional<std::size_t>(joints.size() - 1)
                                                            : parent;
    });
    // Has to follow the walk: a node added here first would become a root and lose its parent.
    for (auto const& node : take.nodes)
        add(node.get(), std::nullopt);

    for (auto& j : joints) {
        std::size_t const groups = j.node->rotation.size();
        if (groups == 0)
            continue;
        if (groups != rotation_value_count(j.form))
            throw std::invalid_argument("convert_rotations: joint \"" + j.node->name + "\" of the form " +
                                        std::string(rotation_form_name_of(j.form)) + " has " +
                                        std::to_string(groups) + " rotation series");
        for (auto const& series : j.node->rotation)
            if (series.size() < take.frame_count)
                throw std::invalid_argument("convert_rotations: joint \"" + j.node->name +
                                            "\" has a rotation series shorter than the take");
        j.converted = j.form != rotation_form::xyz;
    }
    // The climb stops at the first marked ancestor, because whatever marked it went on to the
    // root. In a chain 0-1-2-3 with 3 a world_quaternion, 2, 1 and 0 are marked; another such
    // child of 2 then stops at once.
    for (auto const& j : joints)
        if (j.form == rotation_form::world_quaternion && !j.node->rotation.empty())
            for (auto above = j.parent; above && !joints[*above].passes_orientation_on;
                 above = joints[*above].parent)
                joints[*above].passes_orientation_on = true;
    return joints;
}

} // namespace

conversion_plan plan_conversion(take_type& take, std::vector<rotation_form> const& forms) {
    std::vector<planned_joint> const all = joints_of(take, forms);
    // Slots run below the number of joints, so this value can't be a real one.
    std::size_t const not_taking_part = all.size();
    std::vector<std::size_t> slot(all.size(), not_taking_part);
    conversion_plan plan;
    for (std::size_t i = 0; i < all.size(); ++i) {
        planned_joint j = all[i];
        if (!j.converted && !j.passes_orientation_on)
            continue;
        // Parents come first: a parent taking part has its slot already.
        if (j.parent)
            j.parent = slot[*j.parent] == not_taking_part ? std::nullopt : std::optional(slot[*j.parent]);
        slot[i] = plan.joints.size();
        plan.joints.push_back(j);
    }
    // With no joints the division below would be by zero; block keeps its default of 1.
    if (!plan.joints.empty()) {
        // Whole groups of four frames, the widest lanes': a block that
        // ended in a part group would have each joint's last frames go
        // through them padded (blocks of 34 frames for 60 joints took 7 to
        // 13 % longer than blocks of 32).
        std::size_t const block = std::clamp<std::size_t>(2048 / plan.joints.size(), 1, 256);
        // 110 joints give 18 frames, cut to 16; 600 give 3, kept because rounding down would leave
        // 0.
        plan.block = block >= 4 ? block / 4 * 4 : block;
    }
    return plan;
}

} // namespace take_export
