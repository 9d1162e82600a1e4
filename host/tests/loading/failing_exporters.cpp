// A plug-in with exporters that fail the way a host must cope with:
// "refuses_copy" answers false to copy_take_to_state, "fails_write" writes
// part of a file and then answers false to write_state_to_file,
// "waits_in_write" writes part of a file and then waits (for a signal) for
// up to a minute.
#include <fstream>
#include <string>

#include <unistd.h>

#include "imu/export_base.hpp"
#include "plugin/entry_point.hpp"
#include "plugin/factory_map.hpp"

namespace {

class failing_exporter : public ZUV::plugin::implementation<ZUV::imu::export_base> {
public:
    int get_plugin_api_version() const override { return 100000; }
    std::string get_plugin_description() const override { return "fails on purpose"; }
};

class refuses_copy : public failing_exporter {
public:
    std::string get_plugin_name() const override { return "refuses_copy"; }
    bool copy_take_to_state(ZUV::imu::export_data const&) override { return false; }
    bool write_state_to_file(ZUV::imu::export_data const&) override { return true; }
};

class fails_write : public failing_exporter {
public:
    std::string get_plugin_name() const override { return "fails_write"; }
    bool copy_take_to_state(ZUV::imu::export_data const&) override { return true; }
    bool write_state_to_file(ZUV::imu::export_data const& take) override {
        std::ofstream(take.file_name, std::ios::binary) << "HIERARCHY\nROOT Half";
        return false;
    }
};

class waits_in_write : public failing_exporter {
public:
    std::string get_plugin_name() const override { return "waits_in_write"; }
    bool copy_take_to_state(ZUV::imu::export_data const&) override { return true; }
    bool write_state_to_file(ZUV::imu::export_data const& take) override {
        std::ofstream(take.file_name, std::ios::binary) << "HIERARCHY\nROOT Half";
        for (int second = 0; second < 60; ++second)
            ::sleep(1);
        return false;
    }
};

} // namespace

extern "C" void export_plugin_base(boost::extensions::factory_map& factories) {
    auto& exporters = factories.map_for<ZUV::imu::export_base>();
    exporters["refuses_copy"].set_creator<refuses_copy>();
    exporters["fails_write"].set_creator<fails_write>();
    exporters["waits_in_write"].set_creator<waits_in_write>();
}
