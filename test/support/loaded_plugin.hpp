// Loads an exporter plug-in the way a host does: dlopen, resolve the entry
// point, register into a factory map, create exporters through the filed
// creator, and tear everything down in the order the host must keep
// (exporters, then holders, then the shared object).
#ifndef ZUV_TEST_LOADED_PLUGIN_HPP
#define ZUV_TEST_LOADED_PLUGIN_HPP

#include <stdexcept>
#include <string>

#include <dlfcn.h>

#include "imu/export_base.hpp"
#include "plugin/entry_point.hpp"
#include "plugin/factory_map.hpp"
#include "plugin/object_ptr.hpp"

namespace test_support {

// Path of the plug-in built beside the tests (set by the build).
inline std::string built_plugin_path() { return EXPORT_BVH_PLUGIN_PATH; }

class shared_object {
public:
    explicit shared_object(std::string const& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(::dlerror());
    }
    shared_object(shared_object const&) = delete;
    shared_object& operator=(shared_object const&) = delete;
    ~shared_object() { ::dlclose(handle_); }

    void* symbol(char const* name) const { return ::dlsym(handle_, name); }

    ZUV::plugin::entry_point registration() const {
        void* const found = symbol(ZUV::plugin::entry_point_name);
        if (!found)
            throw std::runtime_error("export_plugin_base not found");
        return reinterpret_cast<ZUV::plugin::entry_point>(found);
    }

private:
    void* handle_;
};

typedef ZUV::plugin::object_ptr<ZUV::imu::export_base> exporter_ptr;

typedef boost::extensions::factory_map::name_map<ZUV::imu::export_base> exporter_map;

// The plug-in loaded and registered into its own factory map. Members are
// declared so that the map (and the holders the plug-in allocated) goes
// before the shared object is closed.
class loaded_plugin {
public:
    explicit loaded_plugin(std::string const& path = built_plugin_path()) : library_(path) {
        library_.registration()(factories_);
    }

    boost::extensions::factory_map& factories() { return factories_; }
    shared_object const& library() const { return library_; }

    exporter_map& exporters() { return factories_.map_for<ZUV::imu::export_base>(); }

    exporter_ptr create(std::string const& name = "export_bvh") {
        auto const entry = exporters().find(name);
        if (entry == exporters().end() || !entry->second.creator)
            throw std::runtime_error("no exporter filed as " + name);
        return exporter_ptr(entry->second.creator());
    }

private:
    shared_object library_;
    boost::extensions::factory_map factories_;
};

} // namespace test_support

#endif
