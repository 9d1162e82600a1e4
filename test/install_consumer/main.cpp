// A minimal host: loads the installed plug-in, lets it register, creates an
// exporter through the filed creator and exports a two-joint take. Exits
// non-zero, saying why, on the first thing that is not as expected.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <boost/make_shared.hpp>
#include <dlfcn.h>

#include "imu/export_base.hpp"
#include "imu/export_data.hpp"
#include "plugin/entry_point.hpp"
#include "plugin/factory_map.hpp"

namespace {

int fail(char const* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

typedef ZUV::imu::export_data take;

// Each inner list is one channel's series, indexed by frame: two values for two frames. Without
// has_position the position group stays empty, which is why Chest gets CHANNELS 3 and Hips
// CHANNELS 6.
boost::shared_ptr<take::node> joint(char const* name, double y, bool has_position) {
    auto node = boost::make_shared<take::node>();
    node->name = name;
    node->offset = {0, y, 0};
    node->rotation = {{0, 10}, {0, 20}, {0, 30}};
    if (has_position)
        node->position = {{1, 2}, {0, 0}, {0.5, 0.25}};
    return node;
}

// The second frame line takes element 1 of each series: 2 0 0.25 and 10 20 30 from Hips, then 10
// 20 30 from Chest, which has no position.
char const expected_file[] = "HIERARCHY\n"
                             "ROOT Hips\n"
                             "{\n"
                             "  OFFSET 0 0 0\n"
                             "  CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n"
                             "  JOINT Chest\n"
                             "  {\n"
                             "    OFFSET 0 10.5 0\n"
                             "    CHANNELS 3 Xrotation Yrotation Zrotation\n"
                             "    End Site\n"
                             "    {\n"
                             "      OFFSET 0 0 0\n"
                             "    }\n"
                             "  }\n"
                             "}\n"
                             "MOTION\n"
                             "Frames: 2\n"
                             "Frame Time: 0.04\n"
                             "1 0 0.5 0 0 0 0 0 0\n"
                             "2 0 0.25 10 20 30 10 20 30\n";

// Everything plug-in made (exporter, holder) is gone before dlclose.
int export_with(void* library, std::string const& file_name) {
    auto const register_plugin =
        reinterpret_cast<ZUV::plugin::entry_point>(dlsym(library, ZUV::plugin::entry_point_name));
    if (!register_plugin)
        return fail("export_plugin_base not found");

    boost::extensions::factory_map factories;
    register_plugin(factories);
    auto& exporters = factories.map_for<ZUV::imu::export_base>();
    auto const entry = exporters.find("export_bvh");
    if (entry == exporters.end() || !entry->second.creator)
        return fail("no exporter filed as export_bvh");

    // The raw pointer is released through destroy(), not delete, so every return below has to call
    // it first.
    ZUV::imu::export_base* const exporter = entry->second.creator();
    if (exporter->get_plugin_name() != "bvh" || exporter->get_plugin_description() != "Biovision BVH" ||
        exporter->get_api_version() != 100000 || exporter->get_plugin_api_version() != 100000) {
        exporter->destroy();
        return fail("unexpected identity");
    }

    take recording;
    auto const hips = joint("Hips", 0, true);
    auto const chest = joint("Chest", 10.5, false);
    boost::add_vertex(hips, recording.graph);
    boost::add_vertex(chest, recording.graph);
    // 0 and 1 are the vertices in the order they were added: Hips first and thus the root, Chest
    // its child.
    boost::add_edge(0, 1, recording.graph);
    // The frame lines take their columns from this list in order, so Hips must come before Chest
    // here too.
    recording.nodes = {hips, chest};
    recording.has_content = 1;
    recording.frame_count = 2;
    recording.frame_time = 0.04;
    recording.file_name = file_name;

    // The hierarchy has to be copied into the exporter before the write; if the copy fails, &&
    // skips the write, and destroy() still runs.
    bool const exported = exporter->copy_take_to_state(recording) && exporter->write_state_to_file(recording);
    exporter->destroy();
    return exported ? 0 : fail("export failed");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return fail("usage: consumer <output.bvh>");
    // RTLD_NOW resolves undefined symbols at load, so an unresolved function fails here rather
    // than at its first call; RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded
    // later.
    void* const library = dlopen(EXPORT_BVH_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(dlerror());
    int const result = export_with(library, argv[1]);
    dlclose(library);
    if (result != 0)
        return result;

    std::ifstream written(argv[1], std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // could not be opened reads as empty and so fails the comparison.
    std::string const text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    return text == expected_file ? 0 : fail("the file differs from the expected text");
}
