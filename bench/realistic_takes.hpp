// Takes shaped like real captures, for timing the exporter: joints whose
// channels move along smooth curves with a little sensor noise, positions
// in centimetres, angles in degrees.
#ifndef ZUV_BENCH_REALISTIC_TAKES_HPP
#define ZUV_BENCH_REALISTIC_TAKES_HPP

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "imu/export_data.hpp"

namespace bench_takes {

typedef ZUV::imu::export_data take_type;
typedef take_type::node joint_type;
typedef boost::shared_ptr<joint_type> joint_handle;

constexpr double frames_per_second = 120.0;

// One channel: a base value plus two sines of the given amplitude at
// gait-like frequencies and per-channel phases, plus Gaussian noise.
inline std::vector<double> smooth_series(std::uint32_t frames, double base, double amplitude, double noise,
                                         std::mt19937& random) {
    std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
    std::uniform_real_distribution<double> frequency(0.3, 1.8);
    std::normal_distribution<double> jitter(0.0, noise);
    double const phase_1 = phase(random), phase_2 = phase(random);
    double const frequency_1 = frequency(random), frequency_2 = 2.7 * frequency(random);
    std::vector<double> series(frames);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        double const time = frame / frames_per_second;
        series[frame] = base + amplitude * std::sin(6.283185307179586 * frequency_1 * time + phase_1) +
                        0.2 * amplitude * std::sin(6.283185307179586 * frequency_2 * time + phase_2) +
                        jitter(random);
    }
    return series;
}

inline std::vector<std::vector<double>> rotations(std::uint32_t frames, std::mt19937& random) {
    std::uniform_real_distribution<double> amplitude(2.0, 60.0);
    std::vector<std::vector<double>> group;
    for (int axis = 0; axis < 3; ++axis)
        group.push_back(smooth_series(frames, 0.0, amplitude(random), 0.05, random));
    return group;
}

// The root walks about the room: x and z sweep metres, y bobs around hip
// height.
inline std::vector<std::vector<double>> root_positions(std::uint32_t frames, std::mt19937& random) {
    return {smooth_series(frames, 0.0, 150.0, 0.1, random), smooth_series(frames, 95.0, 3.0, 0.1, random),
            smooth_series(frames, 40.0, 150.0, 0.1, random)};
}

inline joint_handle joint(std::string name, std::vector<double> offset) {
    auto made = boost::make_shared<joint_type>();
    made->name = std::move(name);
    made->offset = std::move(offset);
    return made;
}

// A take of joints whose parents are given by index (parents[0] unused:
// joint 0 is the root), listed in depth-first pre-order as the writer
// expects when the parents list is in pre-order.
inline take_type take_from_parents(std::vector<int> const& parents, std::uint32_t frames, bool with_samples,
                                   std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> bone(-30.0, 30.0);
    take_type take;
    take.has_content = 1;
    take.frame_count = frames;
    take.frame_time = 1.0 / frames_per_second;
    for (std::size_t index = 0; index < parents.size(); ++index) {
        auto made = joint("joint_" + std::to_string(index),
                          index == 0 ? std::vector<double>{0, 0, 0}
                                     : std::vector<double>{bone(random), bone(random), bone(random)});
        if (with_samples) {
            if (index == 0)
                made->position = root_positions(frames, random);
            made->rotation = rotations(frames, random);
        } else {
            // Groups only need to be non-empty for the hierarchy's CHANNELS.
            if (index == 0)
                made->position.resize(3);
            made->rotation.resize(3);
        }
        boost::add_vertex(made, take.graph);
        take.nodes.push_back(made);
        if (index != 0)
            boost::add_edge(static_cast<std::size_t>(parents[index]), index, take.graph);
    }
    return take;
}

// 22 joints: hips; spine, chest, neck, head; two arms of shoulder, upper
// arm, forearm, hand; two legs of thigh, shin, foot, toe. Parents in
// pre-order.
inline take_type humanoid_take(std::uint32_t frames) {
    std::vector<int> const parents = {-1, 0,  1,  2, 3,  4,  3,  6, 7,  8,  3,
                                      10, 11, 12, 0, 14, 15, 16, 0, 18, 19, 20};
    return take_from_parents(parents, frames, true, 22);
}

// A wide rig: a root with many short fingers-and-props chains of four.
inline take_type wide_take(std::uint32_t joints, std::uint32_t frames) {
    std::vector<int> parents = {-1};
    for (std::uint32_t index = 1; index < joints; ++index)
        parents.push_back((index - 1) % 4 == 0 ? 0 : static_cast<int>(index) - 1);
    return take_from_parents(parents, frames, true, joints);
}

// A large tree without samples, for the hierarchy walk: each joint has up
// to three children (a ternary heap), renumbered in pre-order.
inline take_type large_tree_take(std::uint32_t joints) {
    std::vector<std::vector<std::uint32_t>> children(joints);
    for (std::uint32_t index = 1; index < joints; ++index)
        children[(index - 1) / 3].push_back(index);
    std::vector<int> parents;
    std::vector<std::uint32_t> new_index(joints);
    std::vector<std::pair<std::uint32_t, int>> stack = {{0, -1}};
    while (!stack.empty()) {
        auto const [old_index, parent] = stack.back();
        stack.pop_back();
        new_index[old_index] = static_cast<std::uint32_t>(parents.size());
        parents.push_back(parent);
        for (auto child = children[old_index].rbegin(); child != children[old_index].rend(); ++child)
            stack.push_back({*child, static_cast<int>(new_index[old_index])});
    }
    return take_from_parents(parents, 1, false, joints);
}

// Number of values on each frame line and in the whole MOTION section.
inline std::uint64_t values_per_frame(take_type const& take) {
    std::uint64_t count = 0;
    for (auto const& node : take.nodes)
        if (node)
            count += node->position.size() + node->rotation.size();
    return count;
}

inline std::uint64_t sample_bytes(take_type const& take) {
    return values_per_frame(take) * take.frame_count * sizeof(double);
}

} // namespace bench_takes

#endif
