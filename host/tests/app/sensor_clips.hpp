// Sensor files made from known motion, and the measures that compare what
// take_export rebuilds from them with that motion: each joint carries a
// sensor at a random fixed mounting, in a Z-up sensor world, after a stretch
// of the rest pose to calibrate on.
#ifndef TAKE_EXPORT_TESTS_SENSOR_CLIPS_HPP
#define TAKE_EXPORT_TESTS_SENSOR_CLIPS_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "host/demo/demo_take.hpp"
#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/euler_quaternion.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/rotation/quaternion.hpp"
#include "host/sensors/sensor_axes.hpp"

namespace take_export_tests {

using take_export::point3;
using take_export::quaternion;
using take_export::rotation3;
using take_export::take_type;

inline double const degree = 3.14159265358979323846 / 180;

inline quaternion quaternion_of(rotation3 const& m) {
    // The largest of the four candidates keeps the division well away from 0.
    double const trace = m[0] + m[4] + m[8];
    quaternion q;
    if (trace > 0) {
        double const s = 2 * std::sqrt(1 + trace);
        q = {s / 4, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
    } else if (m[0] > m[4] && m[0] > m[8]) {
        double const s = 2 * std::sqrt(1 + m[0] - m[4] - m[8]);
        q = {(m[7] - m[5]) / s, s / 4, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
    } else if (m[4] > m[8]) {
        double const s = 2 * std::sqrt(1 + m[4] - m[0] - m[8]);
        q = {(m[2] - m[6]) / s, (m[1] + m[3]) / s, s / 4, (m[5] + m[7]) / s};
    } else {
        double const s = 2 * std::sqrt(1 + m[8] - m[0] - m[4]);
        q = {(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, s / 4};
    }
    return q;
}

inline quaternion random_rotation(std::mt19937& random) {
    std::normal_distribution<double> normal;
    quaternion q{normal(random), normal(random), normal(random), normal(random)};
    double const length = std::sqrt(take_export::dot(q, q));
    return {q.w / length, q.x / length, q.y / length, q.z / length};
}

// A turn by exactly `degrees` about a random axis.
inline quaternion random_turn(std::mt19937& random, double degrees) {
    std::normal_distribution<double> normal;
    double x = normal(random), y = normal(random), z = normal(random);
    double const length = std::sqrt(x * x + y * y + z * z);
    double const s = std::sin(degrees * degree / 2) / length;
    return {std::cos(degrees * degree / 2), x * s, y * s, z * s};
}

// The built-in walk turning left at a steady rate: the root's heading and
// its steps turned about the vertical by an angle growing with time.
inline take_type turning_walk(std::uint32_t frames, double fps, double degrees_per_second) {
    take_type take = take_export::demo_take(frames, fps);
    auto& root = *take.nodes.front();
    double previous_x = root.position[0][0], previous_z = root.position[2][0];
    double x = previous_x, z = previous_z;
    take_export::xyz_angles angles{root.rotation[0][0], root.rotation[1][0], root.rotation[2][0]};
    for (std::uint32_t f = 0; f < frames; ++f) {
        double const heading = degrees_per_second * f / fps;
        double const c = std::cos(heading * degree), s = std::sin(heading * degree);
        double const dx = root.position[0][f] - previous_x, dz = root.position[2][f] - previous_z;
        previous_x = root.position[0][f];
        previous_z = root.position[2][f];
        // Ry(heading) applied to the step.
        x += c * dx + s * dz;
        z += -s * dx + c * dz;
        root.position[0][f] = x;
        root.position[2][f] = z;
        quaternion const turned =
            take_export::axis_rotation(1, heading) *
            take_export::quaternion_from_euler_degrees(take_export::rotation_form::xyz, root.rotation[0][f],
                                                       root.rotation[1][f], root.rotation[2][f]);
        angles = take_export::xyz_closest_to(turned, angles);
        root.rotation[0][f] = angles.x;
        root.rotation[1][f] = angles.y;
        root.rotation[2][f] = angles.z;
    }
    return take;
}

struct sensor_clip {
    double rest_seconds = 1;
    double noise_degrees = 0; // a turn of this angle about a random axis, per sample
    std::uint32_t seed = 26;
    std::vector<std::string> joints; // the joints with sensors; empty: every joint
    bool z_up = true;
    int digits = 10; // significant digits of the values written
    bool scrambled = true; // columns in a random order, quaternions of random sign
};

inline bool has_sensor(sensor_clip const& clip, std::string const& joint) {
    return clip.joints.empty() ||
           std::find(clip.joints.begin(), clip.joints.end(), joint) != clip.joints.end();
}

// Whether the joint has rotation channels: one without (an end joint, as
// the built-in walk's fingertips) wears no sensor.
inline bool turns(take_type const& source, std::string const& joint) {
    for (auto const& node : source.nodes)
        if (node->name == joint)
            return !node->rotation.empty();
    return false;
}

// The sensor file of `source`'s motion: rest frames (every world
// orientation the identity), then the source's frames.
inline void write_sensor_csv(take_type const& source, std::string const& path, sensor_clip const& clip) {
    take_export::forward_kinematics const fk(source);
    std::mt19937 random(clip.seed);
    std::vector<std::size_t> sensors;
    std::vector<quaternion> mountings;
    for (std::size_t j = 0; j < fk.joint_count(); ++j)
        if (has_sensor(clip, fk.name(j)) && turns(source, fk.name(j))) {
            sensors.push_back(j);
            mountings.push_back(random_rotation(random));
        }
    std::vector<std::size_t> order(sensors.size() * 4);
    std::iota(order.begin(), order.end(), 0);
    if (clip.scrambled)
        std::shuffle(order.begin(), order.end(), random);
    std::ofstream out(path);
    out.precision(clip.digits);
    out << "time";
    for (std::size_t column : order)
        out << "," << fk.name(sensors[column / 4]) << "."
            << "wxyz"[column % 4];
    out << "\n";
    // Sensor worlds: Z up is the file's world turned back.
    quaternion const to_y_up = take_export::z_up_to_y_up();
    quaternion const to_sensor_world = clip.z_up ? take_export::conjugate(to_y_up) : quaternion{};
    std::uint32_t const rest_frames =
        static_cast<std::uint32_t>(std::lround(clip.rest_seconds / source.frame_time));
    std::vector<take_export::joint_pose> poses;
    std::vector<double> values(4);
    std::vector<double> row(order.size());
    for (std::uint32_t f = 0; f < rest_frames + source.frame_count; ++f) {
        if (f >= rest_frames)
            fk.pose(f - rest_frames, poses);
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            quaternion const world =
                f >= rest_frames ? quaternion_of(poses[sensors[i]].rotation) : quaternion{};
            quaternion q = to_sensor_world * world * mountings[i];
            if (clip.noise_degrees > 0)
                q = q * random_turn(random, clip.noise_degrees);
            double const sign = clip.scrambled ? (random() % 2 == 0 ? 1 : -1) : q.w < 0 ? -1 : 1;
            double const components[4] = {q.w, q.x, q.y, q.z};
            for (std::size_t k = 0; k < 4; ++k)
                row[i * 4 + k] = sign * components[k];
        }
        out << f * source.frame_time;
        for (std::size_t column : order)
            out << "," << row[column];
        out << "\n";
    }
}

// The skeleton's height: its rest pose from the lowest joint to the highest.
inline double skeleton_height(take_type const& take) {
    take_export::forward_kinematics const fk(take);
    std::vector<point3> rest(fk.joint_count());
    double low = 1e300, high = -1e300;
    for (std::size_t j = 0; j < fk.joint_count(); ++j) {
        point3 base = fk.parent(j) ? rest[*fk.parent(j)] : point3{0, 0, 0};
        for (auto const& node : take.nodes)
            if (node && node->name == fk.name(j))
                for (std::size_t a = 0; a < node->offset.size() && a < 3; ++a)
                    base[a] += node->offset[a];
        rest[j] = base;
        low = std::min(low, base[1]);
        high = std::max(high, base[1]);
    }
    return high - low;
}

struct clip_errors {
    double pose = 0; // largest joint position error relative to the root
    double path = 0; // largest horizontal error of the root's way from the start
    double height = 0; // largest error of the root's height
    double walked = 0; // the source root's horizontal path length
    double step = 0, source_step = 0; // the largest horizontal move of the root in one frame
};

// `rebuilt` frames rest_frames + f against `source` frame f, joints by name.
inline clip_errors compare_with_source(take_type const& source, take_type const& rebuilt,
                                       std::uint32_t rest_frames) {
    take_export::forward_kinematics const a(source), b(rebuilt);
    std::vector<std::size_t> match(a.joint_count());
    for (std::size_t j = 0; j < a.joint_count(); ++j)
        for (std::size_t k = 0; k < b.joint_count(); ++k)
            if (a.name(j) == b.name(k))
                match[j] = k;
    std::vector<take_export::joint_pose> pa, pb;
    clip_errors errors;
    point3 start_a{}, start_b{}, last_a{}, last_b{};
    for (std::uint32_t f = 0; f < source.frame_count; ++f) {
        a.pose(f, pa);
        b.pose(f + rest_frames, pb);
        point3 const ra = pa[0].position, rb = pb[0].position;
        if (f == 0) {
            start_a = ra;
            start_b = rb;
            last_a = ra;
            last_b = rb;
        }
        for (std::size_t j = 0; j < a.joint_count(); ++j) {
            double squared = 0;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                double const d = (pa[j].position[axis] - ra[axis]) - (pb[match[j]].position[axis] - rb[axis]);
                squared += d * d;
            }
            errors.pose = std::max(errors.pose, std::sqrt(squared));
        }
        double const dx = (ra[0] - start_a[0]) - (rb[0] - start_b[0]);
        double const dz = (ra[2] - start_a[2]) - (rb[2] - start_b[2]);
        errors.path = std::max(errors.path, std::hypot(dx, dz));
        errors.height = std::max(errors.height, std::abs(ra[1] - rb[1]));
        double const source_step = std::hypot(ra[0] - last_a[0], ra[2] - last_a[2]);
        errors.walked += source_step;
        errors.source_step = std::max(errors.source_step, source_step);
        errors.step = std::max(errors.step, std::hypot(rb[0] - last_b[0], rb[2] - last_b[2]));
        last_a = ra;
        last_b = rb;
    }
    return errors;
}

} // namespace take_export_tests

#endif
