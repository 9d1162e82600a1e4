// One sample of a sensor stream as a quaternion, and back.
#ifndef TAKE_EXPORT_SENSOR_SAMPLES_HPP
#define TAKE_EXPORT_SENSOR_SAMPLES_HPP

#include <cstddef>

#include "host/rotation/quaternion.hpp"
#include "host/take/sensor_recording.hpp"

namespace take_export {

inline quaternion sample_of(sensor_stream const& stream, std::size_t i) {
    return {stream.wxyz[0][i], stream.wxyz[1][i], stream.wxyz[2][i], stream.wxyz[3][i]};
}

inline void set_sample(sensor_stream& stream, std::size_t i, quaternion const& q) {
    stream.wxyz[0][i] = q.w;
    stream.wxyz[1][i] = q.x;
    stream.wxyz[2][i] = q.y;
    stream.wxyz[3][i] = q.z;
}

} // namespace take_export

#endif
