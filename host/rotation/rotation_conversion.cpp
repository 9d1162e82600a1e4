#include "host/rotation/rotation_conversion.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <boost/graph/adjacency_list.hpp>

#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/euler_quaternion.hpp"
#include "host/rotation/joint_walk.hpp"
#include "host/rotation/quaternion.hpp"
#include "host/support/worker_team.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

typedef take_type::node node_type;
typedef take_type::node_graph node_graph;

struct joint {
    node_type* node;
    rotation_form form;
    std::optional<std::size_t> parent; // index into the joint list
    bool converted; // its series are rewritten
    bool passes_orientation_on; // a descendant is a world_quaternion joint
};

std::string number_text(double value) {
    char text[32];
    auto const end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string where(joint const& j, std::uint32_t frame) {
    return "joint \"" + j.node->name + "\", frame " + std::to_string(frame) + ": ";
}

// Why the quaternion q of a joint's frame is refused, as take_error. Out of
// line: the check that calls it is in every frame.
[[noreturn]] __attribute__((noinline, cold)) void refuse_quaternion(joint const& j, std::uint32_t frame,
                                                                    quaternion const& q) {
    std::string const text = "[" + number_text(q.w) + ", " + number_text(q.x) + ", " + number_text(q.y) +
                             ", " + number_text(q.z) + "]";
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        throw take_error(where(j, frame) + "the quaternion " + text +
                         " has a component that is not a finite number");
    // Free of overflow, unlike the sum of squares.
    double const length = std::hypot(std::hypot(q.w, q.x), std::hypot(q.y, q.z));
    if (length == 0)
        throw take_error(where(j, frame) + "the quaternion " + text + " has length 0 and gives no rotation");
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.6g", length);
    throw take_error(where(j, frame) + "the quaternion " + text + " has length " + rounded +
                     "; a unit quaternion is needed (a length from 0.9 to 1.1 is normalised)");
}

// The four series values as given, or take_error unless they are a unit
// quaternion within what is normalised; `squared` gets their squared length.
quaternion given_quaternion(joint const& j, std::uint32_t frame, double& squared) {
    auto const& group = j.node->rotation;
    quaternion const q{group[0][frame], group[1][frame], group[2][frame], group[3][frame]};
    squared = dot(q, q);
    // The usual case costs one comparison; 0.81 and 1.21 are 0.9^2 and 1.1^2.
    if (!(squared >= 0.81 && squared <= 1.21))
        refuse_quaternion(j, frame, q);
    return q;
}

// One division and four multiplications instead of four divisions.
quaternion normalised(quaternion const& q, double squared) {
    double const scale = 1 / std::sqrt(squared);
    return {q.w * scale, q.x * scale, q.y * scale, q.z * scale};
}

quaternion euler_quaternion(joint const& j, std::uint32_t frame) {
    auto const& group = j.node->rotation;
    double const first = group[0][frame], second = group[1][frame], third = group[2][frame];
    if (!std::isfinite(first) || !std::isfinite(second) || !std::isfinite(third))
        throw take_error(where(j, frame) + "the rotation angles [" + number_text(first) + ", " +
                         number_text(second) + ", " + number_text(third) + "] are not all finite numbers");
    return quaternion_from_euler_degrees(j.form, first, second, third);
}

// The joints in depth-first pre-order from vertex 0 (parents first), then
// any node of the take the graph does not reach, as a root of its own.
std::vector<joint> joints_of(take_type& take, std::vector<rotation_form> const& forms) {
    if (forms.size() != take.nodes.size())
        throw std::invalid_argument("convert_rotations: " + std::to_string(forms.size()) + " forms for " +
                                    std::to_string(take.nodes.size()) + " nodes");
    std::unordered_map<node_type const*, rotation_form> form_of;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (!take.nodes[i])
            continue;
        auto const [entry, inserted] = form_of.emplace(take.nodes[i].get(), forms[i]);
        if (!inserted && entry->second != forms[i])
            throw std::invalid_argument("convert_rotations: node \"" + take.nodes[i]->name +
                                        "\" given two forms");
    }

    std::vector<joint> joints;
    std::unordered_map<node_type const*, std::size_t> listed;
    auto add = [&](node_type* node, std::optional<std::size_t> parent) {
        if (!node || !listed.emplace(node, joints.size()).second)
            return false;
        auto const form = form_of.find(node);
        joints.push_back(
            {node, form == form_of.end() ? rotation_form::xyz : form->second, parent, false, false});
        return true;
    };
    auto const names = boost::get(boost::vertex_name, take.graph);
    walk_joints(take.graph, [&](node_graph::vertex_descriptor vertex, std::optional<std::size_t> parent) {
        return add(boost::get(names, vertex).get(), parent) ? std::optional<std::size_t>(joints.size() - 1)
                                                            : parent;
    });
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
    for (auto const& j : joints)
        if (j.form == rotation_form::world_quaternion && !j.node->rotation.empty())
            for (auto above = j.parent; above && !joints[*above].passes_orientation_on;
                 above = joints[*above].parent)
                joints[*above].passes_orientation_on = true;
    return joints;
}

} // namespace

std::vector<angle_reach> convert_rotations(take_type& take, std::vector<rotation_form> const& forms,
                                           unsigned threads) {
    std::vector<joint> joints = joints_of(take, forms);
    // Only the joints that are rewritten or whose world orientation a
    // descendant needs take part, in parents-first order.
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < joints.size(); ++i)
        if (joints[i].converted || joints[i].passes_orientation_on)
            active.push_back(i);
    if (active.empty())
        return {};

    // Frame block by frame block. In a block, first what each frame's
    // rotation fixes (xyz_basis_of), joint by joint over the block's
    // frames: no frame waits for another. Then the choice that follows the
    // frame before, frame by frame across the joints, so that the joints'
    // choices, each waiting on its own previous frame, overlap.
    //
    // With several threads the work goes in rounds: each thread finds the
    // bases of its own span of consecutive blocks, then each makes the
    // choices of its share of the joints over all the round's spans in
    // frame order. A frame's values therefore come out the same whatever
    // the thread count.
    //
    // Each thread holds the world orientations of one block and the bases
    // of its span for the joints taking part: at most about 700 KiB, or
    // 360 bytes a joint beyond 2048; one thread alone spans one block, at
    // most about 150 KiB.
    std::size_t const block = std::clamp<std::size_t>(2048 / active.size(), 1, 256);
    worker_team team(std::max(1u, threads));
    unsigned const members = team.size();
    std::size_t const span = block * (members == 1 ? 1 : 8);
    std::size_t const not_active = joints.size();
    std::vector<std::size_t> slot(joints.size(), not_active);
    for (std::size_t k = 0; k < active.size(); ++k)
        slot[active[k]] = k;

    struct member_work {
        std::vector<quaternion> world; // [slot * block + frame in the block]
        std::vector<quaternion> locals;
        std::vector<double> squares;
        std::vector<xyz_basis> bases; // [slot * span + frame in the span]
        std::uint32_t start = 0, end = 0; // this round's frames; end stops at a refusal
        std::exception_ptr refusal;
    };
    std::vector<member_work> work(members);
    for (member_work& m : work) {
        m.world.resize(active.size() * block);
        m.locals.resize(block);
        m.squares.resize(block);
        m.bases.resize(active.size() * span);
    }

    // The first refusal in file order: the earliest frame, and of its
    // joints the first listed, as if the take were walked frame by frame.
    // In a block, joints after one refused go only up to its frame; the
    // span's later blocks are left alone.
    auto const bases_of_span = [&](member_work& m) {
        for (std::uint32_t start = m.start; start < m.end;) {
            std::uint32_t end =
                static_cast<std::uint32_t>(std::min<std::size_t>(m.end - start, block)) + start;
            auto const world_at = [&](std::size_t index) { return m.world.data() + slot[index] * block; };
            for (std::size_t const index : active) {
                joint& j = joints[index];
                // A parent outside `active` passes no orientation on, so
                // nothing below it is a world joint that would need one.
                quaternion const* const above =
                    j.parent && slot[*j.parent] != not_active ? world_at(*j.parent) : nullptr;
                quaternion* const own = world_at(index);
                std::uint32_t frame = start;
                if (j.node->rotation.empty()) {
                    for (; frame < end; ++frame)
                        own[frame - start] = above ? above[frame - start] : quaternion{};
                    continue;
                }
                try {
                    for (; frame < end; ++frame) {
                        quaternion const parent = above ? above[frame - start] : quaternion{};
                        // The angles do not depend on the quaternion's length,
                        // so they start from the given one: the normalised one
                        // is only needed for what a descendant composes with.
                        quaternion local;
                        double squared = 1; // of local
                        switch (j.form) {
                        case rotation_form::quaternion:
                            local = given_quaternion(j, frame, squared);
                            if (j.passes_orientation_on)
                                own[frame - start] = parent * normalised(local, squared);
                            break;
                        case rotation_form::world_quaternion: {
                            quaternion const given = given_quaternion(j, frame, squared);
                            if (j.passes_orientation_on)
                                own[frame - start] = normalised(given, squared);
                            local = conjugate(parent) * given; // parent is a unit quaternion
                            break;
                        }
                        default:
                            local = euler_quaternion(j, frame);
                            if (j.passes_orientation_on)
                                own[frame - start] = parent * local;
                            break;
                        }
                        m.locals[frame - start] = local;
                        m.squares[frame - start] = squared;
                    }
                } catch (take_error const&) {
                    m.refusal = std::current_exception();
                    end = frame;
                }
                if (j.converted)
                    xyz_bases_of(m.locals.data(), m.squares.data(), frame - start,
                                 m.bases.data() + slot[index] * span + (start - m.start));
            }
            if (m.refusal) {
                m.end = end;
                return;
            }
            start = end;
        }
    };

    // What the choices need of each rewritten joint, at hand.
    struct output {
        std::size_t slot;
        double *x, *y, *z;
        xyz_angles previous;
        double largest;
        std::string const* joint;
    };
    std::vector<output> outputs;
    for (std::size_t const index : active)
        if (joints[index].converted) {
            auto& group = joints[index].node->rotation;
            outputs.push_back({slot[index],
                               group[0].data(),
                               group[1].data(),
                               group[2].data(),
                               {},
                               0,
                               &joints[index].node->name});
        }
    // Over the spans up to `last`, for the member's share of the joints.
    auto const choices = [&](unsigned member, std::size_t last) {
        output* const first = outputs.data() + outputs.size() * member / members;
        output* const after = outputs.data() + outputs.size() * (member + 1) / members;
        for (std::size_t s = 0; s <= last; ++s) {
            member_work const& m = work[s];
            for (std::uint32_t frame = m.start; frame < m.end; ++frame)
                for (output* out = first; out != after; ++out) {
                    out->previous =
                        xyz_closest_from_basis(m.bases[out->slot * span + (frame - m.start)], out->previous);
                    out->x[frame] = out->previous.x;
                    out->y[frame] = out->previous.y;
                    out->z[frame] = out->previous.z;
                    out->largest = std::max({out->largest, std::fabs(out->previous.x),
                                             std::fabs(out->previous.y), std::fabs(out->previous.z)});
                }
        }
    };

    for (std::size_t round = 0; round < take.frame_count;) {
        for (unsigned t = 0; t < members; ++t) {
            work[t].start =
                static_cast<std::uint32_t>(std::min<std::size_t>(round + t * span, take.frame_count));
            work[t].end =
                static_cast<std::uint32_t>(std::min<std::size_t>(work[t].start + span, take.frame_count));
            work[t].refusal = nullptr;
        }
        team.run([&](unsigned member) { bases_of_span(work[member]); });
        std::size_t last = members - 1;
        std::exception_ptr refusal;
        for (unsigned t = 0; t < members && !refusal; ++t)
            if (work[t].refusal) {
                refusal = work[t].refusal;
                last = t;
            }
        team.run([&](unsigned member) { choices(member, last); });
        if (refusal)
            std::rethrow_exception(refusal);
        round = work[members - 1].end;
    }
    for (auto const& j : joints)
        if (is_quaternion_form(j.form) && j.node->rotation.size() == 4)
            j.node->rotation.pop_back();
    std::vector<angle_reach> reaches;
    for (output const& out : outputs)
        reaches.push_back({*out.joint, out.largest});
    return reaches;
}

} // namespace take_export
