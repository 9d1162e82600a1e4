// Building blocks for takes in tests: joints, graphs and the two reference
// takes whose exact output is known.
#ifndef ZUV_TEST_TAKES_HPP
#define ZUV_TEST_TAKES_HPP

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "imu/export_data.hpp"

namespace test_support {

// Builds small takes in memory and pairs them with the text expected for them. Joints come from
// make_joint, their motion from xyz_frames; add_vertices puts them in the graph, and edges then
// link parent to child by vertex index, so vertices have to be added first. Graph and node list
// share the same joint objects through their handles. A change to a take's values has to be
// matched by hand in its text function.
typedef ZUV::imu::export_data take_type;
typedef take_type::node joint_type;
typedef boost::shared_ptr<joint_type> joint_handle;
typedef take_type::node_graph graph_type;
typedef std::vector<std::vector<double>> channel_group;

// A group of three series (X, Y, Z) given frame by frame.
inline channel_group xyz_frames(std::initializer_list<std::vector<double>> frames) {
    // Turns rows per frame into series per axis: {0, 90, 0} and {0.5, 90.25, -1.5} become X {0,
    // 0.5}, Y {90, 90.25}, Z {0, -1.5}. Each row needs at least three values, as the index is
    // unchecked. No rows still gives three empty series, unlike a default channel_group, which has
    // none.
    channel_group group(3);
    for (auto const& frame : frames)
        for (std::size_t axis = 0; axis < 3; ++axis)
            group[axis].push_back(frame[axis]);
    return group;
}

inline joint_handle make_joint(std::string name, std::vector<double> offset, channel_group position = {},
                               channel_group rotation = {}) {
    auto joint = boost::make_shared<joint_type>();
    joint->name = std::move(name);
    joint->offset = std::move(offset);
    joint->position = std::move(position);
    joint->rotation = std::move(rotation);
    return joint;
}

// Adds one vertex per joint, in order (vertex i carries joints[i]).
inline void add_vertices(graph_type& graph, std::vector<joint_handle> const& joints) {
    for (auto const& joint : joints)
        boost::add_vertex(joint, graph);
}

// Hips -> Chest, two frames at 1/30 s, default precision: the file's text is
// known byte for byte.
inline take_type two_joint_take(std::string file_name = {}) {
    take_type take;
    auto hips = make_joint("Hips", {0, 0, 0}, xyz_frames({{0, 90, 0}, {0.5, 90.25, -1.5}}),
                           xyz_frames({{0, 0, 0}, {0, 45, 1.0 / 30}}));
    // The empty position group is why Chest declares just three rotation channels in the expected
    // text.
    auto chest = make_joint("Chest", {0, 10.5, 0}, {}, xyz_frames({{10, 0, 0}, {12.5, 0, -7.125}}));
    add_vertices(take.graph, {hips, chest});
    boost::add_edge(0, 1, take.graph);
    take.nodes = {hips, chest};
    take.has_content = 1;
    // Has to agree with the two rows given to each xyz_frames call above; nothing here derives it
    // from them.
    take.frame_count = 2;
    take.frame_time = 1.0 / 30;
    take.file_name = std::move(file_name);
    return take;
}

inline char const* two_joint_file_text() {
    // Each motion row holds Hips's position and rotation, then Chest's rotation: 6 + 3 = 9
    // numbers. The value 1.0 / 30 shows up as 0.03333333 for the frame time but 0.03333334 as a
    // rotation; these are the seven-digit roundings of the double and of its nearest float.
    return "HIERARCHY\n"
           "ROOT Hips\n"
           "{\n"
           "  OFFSET 0 0 0\n"
           "  CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n"
           "  JOINT Chest\n"
           "  {\n"
           "    OFFSET 0 10.5 0\n"
           "    CHANNELS 3 Xrotation Yrotation Zrotation\n"
           "    End Site\n"
           "    {\n"
           "      OFFSET 0 0 0\n"
           "    }\n"
           "  }\n"
           "}\n"
           "MOTION\n"
           "Frames: 2\n"
           "Frame Time: 0.03333333\n"
           "0 90 0 0 0 0 10 0 0\n"
           "0.5 90.25 -1.5 0 45 0.03333334 12.5 0 -7.125\n";
}

// Four joints: Hips with children Chest (which has Head) and Leg, Leg
// without offset or channels.
inline take_type four_joint_take() {
    take_type take;
    auto hips = make_joint("Hips", {0, 0, 0}, xyz_frames({{0, 0, 0}}), xyz_frames({{0, 0, 0}}));
    auto chest = make_joint("Chest", {0, 10.5, 0}, {}, xyz_frames({{0, 0, 0}}));
    auto head = make_joint("Head", {0, 7.25, 0.125}, {}, xyz_frames({{0, 0, 0}}));
    // The empty offset drops the OFFSET line and the missing groups give CHANNELS 0, while the End
    // Site keeps its zero offset.
    auto leg = make_joint("Leg", {});
    add_vertices(take.graph, {hips, chest, head, leg});
    boost::add_edge(0, 1, take.graph);
    boost::add_edge(0, 3, take.graph);
    // Head, vertex 2, hangs below Chest, so it is listed before Leg although Leg is a direct child
    // of Hips.
    boost::add_edge(1, 2, take.graph);
    take.nodes = {hips, chest, head, leg};
    take.has_content = 1;
    take.frame_count = 1;
    take.frame_time = 1.0 / 30;
    return take;
}

inline char const* four_joint_hierarchy_text() {
    // Starts at ROOT and ends with its closing brace, so it matches a section of the output, not a
    // whole file.
    return "ROOT Hips\n"
           "{\n"
           "  OFFSET 0 0 0\n"
           "  CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n"
           "  JOINT Chest\n"
           "  {\n"
           "    OFFSET 0 10.5 0\n"
           "    CHANNELS 3 Xrotation Yrotation Zrotation\n"
           "    JOINT Head\n"
           "    {\n"
           "      OFFSET 0 7.25 0.125\n"
           "      CHANNELS 3 Xrotation Yrotation Zrotation\n"
           "      End Site\n"
           "      {\n"
           "        OFFSET 0 0 0\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "  JOINT Leg\n"
           "  {\n"
           "    CHANNELS 0\n"
           "    End Site\n"
           "    {\n"
           "      OFFSET 0 0 0\n"
           "    }\n"
           "  }\n"
           "}\n";
}

} // namespace test_support

#endif
