// Writes a BVH file, line by line, from a HIERARCHY block and a take.
#ifndef ZUV_BVH_MOTION_WRITER_HPP
#define ZUV_BVH_MOTION_WRITER_HPP

#include <ostream>
#include <string>

#include "imu/export_data.hpp"

namespace ZUV {
namespace imu {

// True when every series of every joint in the take's node list has a sample
// for each frame.
bool series_cover_frames(export_data const& take);

// Writes "HIERARCHY", the block, and the MOTION section at file's precision,
// flushing after every line. Stops at the first output error; returns
// whether the stream is still good.
bool write_bvh(std::ostream& file, std::string const& hierarchy, export_data const& take);

} // namespace imu
} // namespace ZUV

#endif
