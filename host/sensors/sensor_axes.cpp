#include "host/sensors/sensor_axes.hpp"

#include <cmath>
#include <cstddef>

#include "host/sensors/quaternion_slerp.hpp"
#include "host/sensors/sensor_samples.hpp"

namespace take_export {

quaternion z_up_to_y_up() {
    // A turn of -90 degrees about X takes y to -z and z to y.
    double const half = std::sqrt(0.5);
    return {half, -half, 0, 0};
}

void turn_to_file_world(sensor_recording& recording, sensor_up up) {
    quaternion const change = z_up_to_y_up();
    for (auto& stream : recording.sensors) {
        std::size_t const samples = stream.wxyz[0].size();
        for (std::size_t i = 0; i < samples; ++i) {
            quaternion q = normalized(sample_of(stream, i));
            if (up == sensor_up::z)
                q = change * q * conjugate(change);
            set_sample(stream, i, q);
        }
    }
}

} // namespace take_export
