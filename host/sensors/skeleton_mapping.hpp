// Sensor streams put on a skeleton: each sensor names the joint whose
// segment it gives the world orientation of. The skeleton's joints,
// offsets and rotation channels stay; its motion and position channels go.
#ifndef TAKE_EXPORT_SKELETON_MAPPING_HPP
#define TAKE_EXPORT_SKELETON_MAPPING_HPP

#include <string>
#include <vector>

#include "host/take/rotation_form.hpp"
#include "host/take/sensor_recording.hpp"
#include "imu/export_data.hpp"

namespace take_export {

struct mapped_take {
    ZUV::imu::export_data take;
    // forms[i] is the form of take.nodes[i]'s rotation group.
    std::vector<rotation_form> forms;
};

// Of `names`, the one closest to `name` (fewest single-letter edits, letter
// case aside); empty when there are none.
std::string closest_name(std::string const& name, std::vector<std::string> const& names);

// The sensors' series move into the take as world quaternions (segment
// orientations in the file's world); a joint without a sensor keeps its
// rest rotation relative to its parent (zero angles). Throws take_error for
// a sensor whose joint the skeleton does not have (naming the closest one)
// or whose joint has no rotation channels.
mapped_take map_onto_skeleton(ZUV::imu::export_data skeleton, sensor_recording recording, double frame_time);

} // namespace take_export

#endif
