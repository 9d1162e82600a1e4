// A sensor file made into a take: read, its gaps filled and its times
// evened out, turned into the file's world, calibrated, put on the
// skeleton, its rotations converted, and the body carried by its feet.
#ifndef TAKE_EXPORT_SENSOR_LOADING_HPP
#define TAKE_EXPORT_SENSOR_LOADING_HPP

#include <string>

#include "host/app/take_loading.hpp"
#include "host/formats/take_source.hpp"
#include "host/sensors/sensor_settings.hpp"

namespace take_export {

// Whether the file starts as a sensor file does ("time,"): a regular file
// by name (false for anything else), or an opened one by its head.
bool is_sensor_file(std::string const& path);
bool is_sensor_file(take_source const& source);

// Throws input_error, naming the file.
loaded_take load_sensor_take(std::string const& path, sensor_settings const& sensors, unsigned cores = 1);
loaded_take load_sensor_take(take_source& source, sensor_settings const& sensors, unsigned cores = 1);

} // namespace take_export

#endif
