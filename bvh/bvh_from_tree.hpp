// Tree visitor that writes the HIERARCHY block of a BVH file while a walk
// enters (preorder), passes (inorder) and leaves (postorder) each joint.
#ifndef ZUV_BVH_BVH_FROM_TREE_HPP
#define ZUV_BVH_BVH_FROM_TREE_HPP

#include <cstdint>
#include <ostream>

#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>
#include <boost/shared_ptr.hpp>

#include "bvh/number_format.hpp"

namespace ZUV {
namespace imu {

// A plain value: the walk copies it into every level, so a change of depth
// is seen by the joint's later steps and its children, never by its parent.
template <class Graph>
class bvh_from_tree {
public:
    // Nesting level; each line is indented by two spaces per level.
    std::int32_t depth;
    std::ostream* out;
    // The graph whose out-edges decide which joints get an End Site.
    Graph const* source_graph;

    template <class Vertex, class Tree>
    void preorder(Vertex v, Tree& tree) {
        auto const joint = boost::get(boost::vertex_name, tree._g, v);
        line() << (depth == 0 ? "ROOT " : "JOINT ") << joint->name << std::endl;
        line() << "{" << std::endl;
        ++depth;
        if (joint->offset.size() > 2) {
            line() << "OFFSET ";
            bvh::write_general(*out, joint->offset[0]);
            *out << ' ';
            bvh::write_general(*out, joint->offset[1]);
            *out << ' ';
            bvh::write_general(*out, joint->offset[2]);
            *out << std::endl;
        }
        // Three channels per non-empty group, positions first.
        unsigned channel_count = 0;
        char const* position_channels = "";
        char const* rotation_channels = "";
        if (!joint->position.empty()) {
            position_channels = " Xposition Yposition Zposition";
            channel_count += 3;
        }
        if (!joint->rotation.empty()) {
            rotation_channels = " Xrotation Yrotation Zrotation";
            channel_count += 3;
        }
        line() << "CHANNELS " << channel_count << position_channels << rotation_channels << std::endl;
    }

    template <class Vertex, class Tree>
    void inorder(Vertex v, Tree&) {
        if (boost::out_degree(v, *source_graph) != 0)
            return;
        line() << "End Site" << std::endl;
        line() << "{" << std::endl;
        ++depth;
        line() << "OFFSET 0 0 0" << std::endl;
        --depth;
        line() << "}" << std::endl;
    }

    template <class Vertex, class Tree>
    void postorder(Vertex, Tree&) {
        if (depth != 0)
            --depth;
        line() << "}" << std::endl;
    }

private:
    // Starts a line at the current indentation.
    std::ostream& line() {
        for (std::int32_t level = 0; level < depth; ++level)
            *out << "  ";
        return *out;
    }
};

} // namespace imu
} // namespace ZUV

#endif
