// A host to build on an old system with that system's own compiler and
// runtime: loads the plug-in given, exports take_export's built-in walk
// through it to the file given, and says what failed if anything did.
// scripts/old-system-load.sh builds and runs it in a chroot of an older
// Debian release.
//
//   old_system_host PLUGIN OUTPUT
#include <cstdio>
#include <string>

#include <dlfcn.h>

#include "host/demo/demo_take.hpp"
#include "imu/export_base.hpp"
#include "plugin/entry_point.hpp"
#include "plugin/factory_map.hpp"

namespace {

int fail(std::string const& what) {
    std::fprintf(stderr, "old_system_host: %s\n", what.c_str());
    return 1;
}

// Everything the plug-in made is gone when this returns.
int export_walk(void* library, char const* output) {
    auto const registration =
        reinterpret_cast<ZUV::plugin::entry_point>(::dlsym(library, ZUV::plugin::entry_point_name));
    if (!registration)
        return fail("no entry point");
    boost::extensions::factory_map factories;
    registration(factories);
    auto& exporters = factories.map_for<ZUV::imu::export_base>();
    auto const entry = exporters.find("export_bvh");
    if (entry == exporters.end() || !entry->second.creator)
        return fail("no exporter filed under export_bvh");
    take_export::take_type take = take_export::demo_take(120, 30);
    take.file_name = output;
    ZUV::imu::export_base* const exporter = entry->second.creator();
    bool const written = exporter->copy_take_to_state(take) && exporter->write_state_to_file(take);
    std::string const name = exporter->get_plugin_name();
    exporter->destroy();
    if (!written)
        return fail("the exporter failed");
    std::printf("exported the walk through exporter \"%s\" to %s\n", name.c_str(), output);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return fail("usage: old_system_host PLUGIN OUTPUT");
    void* const library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(::dlerror());
    int const status = export_walk(library, argv[2]);
    ::dlclose(library);
    return status;
}
