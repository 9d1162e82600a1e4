// What the command line says about turning a sensor file into a take.
#ifndef TAKE_EXPORT_SENSOR_SETTINGS_HPP
#define TAKE_EXPORT_SENSOR_SETTINGS_HPP

#include <array>
#include <optional>
#include <string>

#include "host/sensors/sensor_axes.hpp"
#include "host/sensors/sensor_calibration.hpp"

namespace take_export {

struct sensor_settings {
    std::string skeleton; // --skeleton: a BVH or JSON take
    sensor_up up = sensor_up::z;
    std::optional<calibration_window> calibration;
    bool root_from_feet = false; // --root-motion feet
    std::optional<std::array<std::string, 2>> feet; // left, right
    std::optional<double> fps; // resample at this rate
    bool given = false; // any of the above but fps (which also serves BVH files) given
};

} // namespace take_export

#endif
