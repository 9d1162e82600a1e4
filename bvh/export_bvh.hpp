// The BVH exporter: keeps the HIERARCHY block of a take and writes the file.
#ifndef ZUV_BVH_EXPORT_BVH_HPP
#define ZUV_BVH_EXPORT_BVH_HPP

#include <string>

#include "imu/export_base.hpp"
#include "imu/export_data.hpp"
#include "plugin/plugin.hpp"

namespace ZUV {
namespace imu {

class export_bvh : public plugin::implementation<export_base> {
public:
    ~export_bvh() override {}

    int get_plugin_api_version() const override { return 100000; }
    std::string get_plugin_name() const override { return "bvh"; }
    std::string get_plugin_description() const override { return "Biovision BVH"; }

    // False, with the state left empty, for a graph the walk cannot run over
    // safely (a cycle, a joint without node, a chain too deep, shared
    // subtrees repeated into too many joints).
    bool copy_take_to_state(export_data const& take) override;

    // False, with no file left behind, for a take without content, frames or
    // samples for every frame, a path that cannot be opened, or an output
    // error; an existing file is then removed only if partly rewritten.
    bool write_state_to_file(export_data const& take) override;

    // The HIERARCHY block of the last take, empty until one was copied.
    std::string hierarchy_text;
};

} // namespace imu
} // namespace ZUV

#endif
