// The exporter interface. Shared with hosts: the declaration order of the
// virtual operations is their order in the virtual table and must not change.
#ifndef ZUV_IMU_EXPORT_BASE_HPP
#define ZUV_IMU_EXPORT_BASE_HPP

#include <string>

#include "imu/export_data.hpp"
#include "plugin/plugin.hpp"

namespace ZUV {
namespace imu {

class export_base : public plugin::base {
public:
    virtual ~export_base() = 0;
    virtual int get_plugin_api_version() const = 0;
    virtual std::string get_plugin_name() const = 0;
    virtual std::string get_plugin_description() const = 0;
    // Keeps the HIERARCHY block of the take as the exporter's state.
    virtual bool copy_take_to_state(export_data const& take) = 0;
    // Writes the BVH file named by the take from the kept block and the take.
    virtual bool write_state_to_file(export_data const& take) = 0;
};

inline export_base::~export_base() {}

} // namespace imu
} // namespace ZUV

#endif
