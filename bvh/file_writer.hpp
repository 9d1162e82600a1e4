// Writes a whole BVH file: "HIERARCHY", the block kept from the take's
// graph, and the MOTION section with one line of values per frame.
#ifndef ZUV_BVH_FILE_WRITER_HPP
#define ZUV_BVH_FILE_WRITER_HPP

#include <ostream>
#include <string>

#include "imu/export_data.hpp"

namespace ZUV {
namespace bvh {

// True when every series of every joint in the take's node list has a sample
// for each frame.
bool series_cover_frames(imu::export_data const& take);

// Writes the file to `file` at its precision. Every line written here
// ("HIERARCHY", "MOTION", the frame count, the frame time, each frame line)
// is followed by a flush of its own; the block goes in as one piece,
// unflushed, and reaches the file with the flush that ends "MOTION". Stops
// at the first failed flush; returns whether the stream is still good.
bool write_file(std::ostream& file, std::string const& hierarchy, imu::export_data const& take);

} // namespace bvh
} // namespace ZUV

#endif
