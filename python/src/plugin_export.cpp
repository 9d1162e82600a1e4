#include "python/src/plugin_export.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <dlfcn.h>
#include <unistd.h>

#include "bvh/chain_limit.hpp"
#include "host/loading/plugin_host.hpp"
#include "host/output/staged_output.hpp"
#include "host/take/chain_depth.hpp"
#include "host/take/take_error.hpp"

namespace export_bvh_python {

namespace {

using take_export::plugin_error;

char const exporter_name[] = "export_bvh";

// The directory this module was loaded from.
std::string module_directory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&module_directory), &info) == 0 || !info.dli_fname)
        return ".";
    std::string const path = info.dli_fname;
    auto const slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Beside the module in a build tree; where the package export-bvh puts
// it, relative to the installed module, otherwise.
std::string find_plugin() {
    std::string const directory = module_directory();
    std::string const beside = directory + "/export_bvh.so";
    std::string const installed =
        (std::filesystem::path(directory) / EXPORT_BVH_PYTHON_INSTALLED_PLUGIN).lexically_normal().string();
    for (std::string const& candidate : {beside, installed})
        if (::access(candidate.c_str(), F_OK) == 0)
            return candidate;
    throw plugin_error("no plug-in export_bvh.so beside the module (" + beside + ") nor at " + installed +
                       " (the package export-bvh installs it)");
}

// Loaded on first use; a failed load is tried again on the next.
class loaded_plugin {
public:
    take_export::plugin_host& host() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!host_)
            host_.emplace(find_plugin());
        return *host_;
    }

    // The factory map is shared: exporters are created one at a time.
    take_export::exporter_ptr create() {
        take_export::plugin_host& loaded = host();
        std::lock_guard<std::mutex> lock(mutex_);
        return loaded.create(exporter_name);
    }

private:
    std::mutex mutex_;
    std::optional<take_export::plugin_host> host_;
};

// Never destroyed: exporters may still be in use on other threads while
// the interpreter shuts down, and the process unloads the plug-in anyway.
loaded_plugin& the_plugin() {
    static loaded_plugin* const plugin = new loaded_plugin;
    return *plugin;
}

} // namespace

std::string const& plugin_path() { return the_plugin().host().path(); }

void write_through_plugin(take_export::take_type& take, std::string const& path) {
    take_export::exporter_ptr const exporter = the_plugin().create();
    take_export::staged_output output(path);
    take.file_name = output.temporary_path();
    if (!exporter->copy_take_to_state(take)) {
        // The one refusal whose reason the host can see.
        std::size_t const depth = take_export::deepest_chain(take);
        if (depth > ZUV::bvh::deepest_exportable_chain)
            throw take_export::take_error("the take's deepest chain holds " + std::to_string(depth) +
                                          " joints, more than the " +
                                          std::to_string(ZUV::bvh::deepest_exportable_chain) +
                                          " the exporter export_bvh writes (copy_take_to_state refused it)");
        throw take_export::take_error("the exporter export_bvh refused the take (copy_take_to_state failed)");
    }
    if (!exporter->write_state_to_file(take)) {
        std::string const reason = output.write_failure();
        throw take_export::output_error(path +
                                        ": the exporter export_bvh failed to write the file "
                                        "(write_state_to_file failed)" +
                                        (reason.empty() ? "" : ": " + reason));
    }
    output.commit();
    take.file_name = path;
}

} // namespace export_bvh_python
