// The take a host hands to an exporter: skeleton graph, per-joint channel
// series, frame count and time, output path and numeric options.
#ifndef ZUV_IMU_EXPORT_DATA_HPP
#define ZUV_IMU_EXPORT_DATA_HPP

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/shared_ptr.hpp>

namespace ZUV {
namespace imu {

class export_data {
public:
    // One joint. Its channel groups are empty or hold three series (X, Y, Z),
    // each series indexed by frame number.
    class node {
    public:
        std::string name;
        std::vector<std::vector<double>> rotation;
        std::vector<std::vector<double>> position;
        // Offset from the parent joint (the origin for the root): x, y, z.
        std::vector<double> offset;
    };

    // One vertex per joint, an edge from each joint to each child in child
    // order; vertex 0 is the root.
    typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS,
                                  boost::property<boost::vertex_name_t, boost::shared_ptr<node>>,
                                  boost::no_property, boost::no_property, boost::listS>
        node_graph;

    // Zero when the take holds nothing to export.
    std::int32_t has_content = 0;
    node_graph graph;
    // Joints in the order their values appear on every frame line; may hold
    // null handles, which the writer passes over.
    std::vector<boost::shared_ptr<node>> nodes;
    std::uint32_t frame_count = 0;
    // Seconds per frame.
    double frame_time = 0.0;
    std::string file_name;
    // Numeric export settings; the exporter reads "precision".
    std::map<std::string, double> options;
};

} // namespace imu
} // namespace ZUV

#endif
