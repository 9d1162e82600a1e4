/*
 * Carries out one invocation: it lists the plug-in's exporters, converts a batch into a directory,
 * or brings a single take through loading, optional saving, preview and export. The order in run
 * makes cheap checks fail before long work starts. The saved take and the exported file are first
 * written to a staged_output's temporary path and committed only once the writer has reported
 * success. Helpers signal trouble by throwing, and run_command turns the exception into a message
 * on stderr and exit status 1.
 */
#include "run_command.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "batch_export.hpp"
#include "demo_take.hpp"
#include "plugin_host.hpp"
#include "preview_file.hpp"
#include "staged_output.hpp"
#include "take_input.hpp"
#include "take_json_writer.hpp"

namespace take_export {

namespace {

// A failure already put into words, file name first.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void list_exporters(plugin_host& host) {
    auto const names = host.exporter_names();
    if (names.empty())
        std::cout << host.path() << ": no exporters filed\n";
    for (auto const& name : names) {
        exporter_ptr const exporter = host.create(name);
        std::cout << name << "\n"
                  << "  name: " << exporter->get_plugin_name() << "\n"
                  << "  description: " << exporter->get_plugin_description() << "\n"
                  << "  framework API version: " << exporter->get_api_version() << "\n"
                  << "  exporter API version: " << exporter->get_plugin_api_version() << "\n";
    }
    // What a host must offer the plug-in: its std::string, and the oldest
    // runtime libraries that have every symbol version it needs.
    std::cout << "plug-in " << host.path() << "\n";
    // When needs() yields nothing, both the ABI line and the versions line are left out.
    if (auto const& needs = host.needs()) {
        std::cout << "  string ABI: " << describe(string_abi_of(needs->undefined_symbols)) << "\n"
                  << "  symbol versions needed at least:";
        // Starts as a space and becomes a comma after the first version, giving "at least: A, B".
        char const* separator = " ";
        for (auto const& version : highest_versions(needs->versions)) {
            std::cout << separator << version;
            separator = ", ";
        }
        std::cout << "\n";
    }
}

loaded_take load_take(settings const& options) {
    // A demo take wins over take_path. Its change text is empty, so the closing "wrote" line gets
    // no suffix.
    if (options.demo)
        return {demo_take(options.frames, options.fps), {}};
    return read_take_file(options.take_path);
}

void save_take(take_type const& take, std::string const& path) {
    staged_output output(path);
    {
        std::ofstream out(output.temporary_path(), std::ios::binary | std::ios::trunc);
        write_take_json(take, out);
        // Closed by hand before the test: buffered data may reach the disk only here, and a full
        // disk would otherwise go unnoticed until after the commit.
        out.close();
        if (!out)
            throw failure(path + ": writing the take failed");
    }
    output.commit();
}

void export_take(plugin_host& host, std::string const& exporter_name, take_type& take,
                 std::string const& path) {
    exporter_ptr const exporter = host.create(exporter_name);
    staged_output output(path);
    // The plug-in learns its destination from the take itself, so the temporary path must be in
    // place before either exporter call. The real name is put back only after the commit; if a
    // step throws, the take keeps the temporary one.
    take.file_name = output.temporary_path();
    if (!exporter->copy_take_to_state(take))
        throw failure(path + ": the exporter " + exporter_name +
                      " refused the take (copy_take_to_state failed)");
    if (!exporter->write_state_to_file(take))
        throw failure(path + ": the exporter " + exporter_name +
                      " failed to write the file (write_state_to_file failed)");
    output.commit();
    take.file_name = path;
}

int export_into_directory(plugin_host& host, settings const& options) {
    batch_settings batch;
    batch.inputs = options.take_paths;
    batch.output_dir = options.output_dir;
    batch.exporter = options.exporter;
    batch.precision = options.precision;
    // Zero jobs means one worker per hardware thread; hardware_concurrency may itself return 0
    // when it cannot tell, hence the floor of 1.
    batch.workers = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Progress is shown only on a terminal, which keeps redirected output free of it.
    batch.progress = ::isatty(STDOUT_FILENO) == 1;
    return export_batch(host, batch, std::cout, std::cerr).failed ? 1 : 0;
}

int run(settings const& options) {
    std::string const plugin_path = options.plugin_path.empty() ? default_plugin_path() : options.plugin_path;
    // Loaded first: a plug-in that cannot be used fails before a long take
    // is read.
    std::optional<plugin_host> host;
    // These three conditions must cover every later use of *host. A run that only saves or
    // previews a take leaves host empty and needs no plug-in.
    if (options.list || !options.output_path.empty() || !options.output_dir.empty())
        host.emplace(plugin_path);
    if (options.list) {
        list_exporters(*host);
        return 0;
    }
    if (!options.output_dir.empty())
        return export_into_directory(*host, options);
    // Checked and staged before the take is read, so that a bad preview
    // name fails at once.
    std::optional<preview_file> preview;
    if (!options.preview.path.empty())
        preview.emplace(options.preview, std::vector<std::string>{options.take_path, options.output_path,
                                                                  options.save_take_path});
    auto [take, changes] = load_take(options);
    // Set before saving, so the saved take is written from the same options the exporter sees;
    // without the setting, the take's own value stands.
    if (options.precision)
        take.options["precision"] = *options.precision;
    if (!options.save_take_path.empty())
        save_take(take, options.save_take_path);
    if (preview)
        preview->render(take);
    if (!options.output_path.empty()) {
        export_take(*host, options.exporter, take, options.output_path);
        std::cout << "wrote " << options.output_path << ": " << take.nodes.size() << " joints, "
                  << take.frame_count << " frames of " << take.frame_time << " s" << (changes.empty() ? "" : "; ")
                  << changes << "\n";
    }
    // Committed last: if the export throws, the rendered preview is never committed.
    if (preview) {
        preview->commit();
        std::cout << "wrote " << options.preview.path << ": " << preview->summary() << "\n";
    }
    return 0;
}

} // namespace

int run_command(settings const& options) {
    // Every failure is already in words (the file, then the problem);
    // plug-in and output failures carry the loader's or the system's.
    try {
        return run(options);
    } catch (std::bad_alloc const&) {
        // Must precede the std::exception handler, which would also catch bad_alloc.
        std::cerr << "take_export: out of memory\n";
    } catch (std::exception const& error) {
        std::cerr << "take_export: " << error.what() << "\n";
    }
    return 1;
}

} // namespace take_export
