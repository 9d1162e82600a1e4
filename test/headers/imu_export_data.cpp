// imu/export_data.hpp compiles as the first and only header of a host file; the
// second inclusion shows its include guard.
#include "imu/export_data.hpp"
