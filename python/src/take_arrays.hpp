// A take as the Python module hands it over: plain arrays in the file's
// own layout (joints in the order the file lists them, each joint's
// channels as it lists them, one row of values per frame), and back into a
// take, checked as a JSON take is.
#ifndef EXPORT_BVH_PYTHON_TAKE_ARRAYS_HPP
#define EXPORT_BVH_PYTHON_TAKE_ARRAYS_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/formats/take_input.hpp"

namespace export_bvh_python {

struct skeleton_arrays {
    std::vector<std::string> names;
    std::vector<std::int64_t> parents; // -1 for the root
    std::vector<double> offsets; // x, y, z per joint
    std::vector<std::vector<std::string>> channels;

    std::size_t column_count() const;
};

struct take_arrays {
    skeleton_arrays skeleton;
    std::vector<double> motion; // frame_count rows of column_count() values
    std::size_t frame_count = 0;
    double frame_time = 0;
};

// From a take as a reader handed it over. A joint without offset gets
// 0 0 0.
take_arrays arrays_of(take_export::read_take const& read);

// Values of a take, `frames` rows of `columns` values, row after row.
struct motion_view {
    double const* values = nullptr;
    std::size_t frames = 0;
    std::size_t columns = 0;
};

// The take the arrays describe, as a reader would hand it over. Throws
// take_error naming the joint, or the joint and the frame.
take_export::read_take take_of(skeleton_arrays const& skeleton, motion_view motion, double frame_time);

} // namespace export_bvh_python

#endif
