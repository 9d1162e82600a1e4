// The plug-in's one exported symbol: files the BVH exporter in the host's
// factory map.
#include "plugin/entry_point.hpp"

#include "bvh/export_bvh.hpp"
#include "imu/export_base.hpp"
#include "plugin/factory_map.hpp"

extern "C" void export_plugin_base(boost::extensions::factory_map& factories) {
    factories.map_for<ZUV::imu::export_base>()["export_bvh"].set_creator<ZUV::imu::export_bvh>();
}
