// The plug-in's one exported symbol: files the BVH exporter in the host's
// factory map.
#include "bvh/export_bvh.hpp"
#include "imu/export_base.hpp"
#include "plugin/factory_map.hpp"

extern "C" __attribute__((visibility("default"))) void
export_plugin_base(boost::extensions::basic_factory_map<std::string>& factories) {
    factories.map_for<ZUV::imu::export_base>()["export_bvh"]
        .set_creator<ZUV::imu::export_bvh>();
}
