#include "host/app/run_command.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bvh/chain_limit.hpp"
#include "host/app/batch_export.hpp"
#include "host/app/command_line.hpp"
#include "host/app/program_version.hpp"
#include "host/app/take_loading.hpp"
#include "host/app/written_frame_time.hpp"
#include "host/demo/demo_take.hpp"
#include "host/formats/json/take_json_writer.hpp"
#include "host/loading/plugin_host.hpp"
#include "host/output/same_file.hpp"
#include "host/output/signal_cleanup.hpp"
#include "host/output/staged_output.hpp"
#include "host/preview/preview_file.hpp"
#include "host/rotation/angle_resolution.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/support/counted.hpp"
#include "host/take/chain_depth.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// A failure already put into words, file name first.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line the parser accepted but that asks for what cannot be:
// a usage error too.
class usage_failure : public failure {
public:
    using failure::failure;
};

// The name messages give an input: "standard input" for "-".
std::string shown_input(std::string const& path) { return path == "-" ? "standard input" : path; }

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
    if (auto const& needs = host.needs()) {
        std::cout << "  string ABI: " << describe(string_abi_of(needs->undefined_symbols)) << "\n"
                  << "  symbol versions needed at least:";
        char const* separator = " ";
        for (auto const& version : highest_versions(needs->versions)) {
            std::cout << separator << version;
            separator = ", ";
        }
        std::cout << "\n";
    }
    std::cout << program_version_line() << "\n";
}

scene_request scene_request_of(settings const& options) {
    scene_request request;
    request.animation = options.animation;
    request.fps = options.sensors.fps;
    request.scale = options.scale;
    return request;
}

loaded_take load_take(settings const& options) {
    if (options.demo) {
        try {
            loaded_take demo;
            demo.take = demo_take(options.frames, options.fps);
            return demo;
        } catch (take_error const& error) {
            throw usage_failure("--frames " + std::to_string(options.frames) + ": " + error.what());
        }
    }
    loaded_take loaded = load_take_file(options.take_path, available_cores(),
                                        {options.precision, options.sensors, scene_request_of(options)});
    for (auto const& warning : loaded.warnings)
        std::cerr << "take_export: warning: " << shown_input(options.take_path) << ": " << warning << "\n";
    return loaded;
}

// Written, but put in place only once the export has succeeded too.
std::unique_ptr<staged_output> save_take(take_type const& take, std::string const& path) {
    auto output = std::make_unique<staged_output>(path);
    std::ofstream out(output->temporary_path(), std::ios::binary | std::ios::trunc);
    if (!out)
        throw failure(staged_output::shown_name(path) +
                      ": cannot be opened for writing: " + std::strerror(errno));
    write_take_json(take, out);
    out.close();
    if (!out) {
        std::string const reason = output->write_failure();
        throw failure(staged_output::shown_name(path) + ": writing the take failed" +
                      (reason.empty() ? "" : ": " + reason));
    }
    return output;
}

void export_take(plugin_host& host, std::string const& exporter_name, take_type& take,
                 std::string const& path, std::string const& take_name) {
    exporter_ptr const exporter = host.create(exporter_name);
    staged_output output(path);
    take.file_name = output.temporary_path();
    if (!exporter->copy_take_to_state(take)) {
        // The one refusal whose reason the host can see.
        std::size_t const depth = deepest_chain(take);
        if (exporter_name == "export_bvh" && depth > ZUV::bvh::deepest_exportable_chain)
            throw failure(take_name + ": the take's deepest chain holds " + counted(depth, "joint") +
                          ", more than the " + std::to_string(ZUV::bvh::deepest_exportable_chain) +
                          " the exporter export_bvh writes (copy_take_to_state refused it)");
        throw failure(staged_output::shown_name(path) + ": the exporter " + exporter_name +
                      " refused the take (copy_take_to_state failed)");
    }
    if (!exporter->write_state_to_file(take)) {
        std::string const reason = output.write_failure();
        throw failure(staged_output::shown_name(path) + ": the exporter " + exporter_name +
                      " failed to write the file (write_state_to_file failed)" +
                      (reason.empty() ? "" : ": " + reason));
    }
    output.commit();
    take.file_name = path;
}

// Once per joint whose converted angles grew to where the file no longer
// resolves them; the export itself has succeeded.
void warn_of_coarse_angles(std::string const& take_path, std::vector<angle_reach> const& reaches,
                           int precision) {
    for (auto const& reach : reaches) {
        std::string const warning = angle_resolution_warning(reach, precision);
        if (!warning.empty())
            std::cerr << "take_export: warning: " << take_path << ": " << warning << "\n";
    }
}

// Refuses an output that is the input (or another output) under any name.
void refuse_same_files(settings const& options) {
    std::vector<std::pair<char const*, std::string>> const outputs{{"-o", options.output_path},
                                                                   {"--save-take", options.save_take_path}};
    // The standard streams are the files they were redirected to, if any;
    // a terminal or a pipe on both sides is no file to overwrite.
    std::string const input = options.take_path == "-" ? "/dev/stdin" : options.take_path;
    auto const as_file = [](std::string const& output) {
        return output == "-" ? std::string("/dev/stdout") : output;
    };
    for (auto const& [option, output] : outputs) {
        if (output.empty() || input.empty())
            continue;
        struct stat status {};
        bool const regular = ::stat(as_file(output).c_str(), &status) == 0 && S_ISREG(status.st_mode);
        if ((output != "-" || regular) && same_file(as_file(output), input))
            throw failure(staged_output::shown_name(output) + ": is the input take " +
                          shown_input(options.take_path) + " (" + option + " would overwrite it)");
    }
    if (!options.output_path.empty() && !options.save_take_path.empty() &&
        same_file(as_file(options.output_path), as_file(options.save_take_path)))
        throw failure(staged_output::shown_name(options.save_take_path) +
                      ": is also the output file (-o); give them different names");
}

int export_into_directory(plugin_host& host, settings const& options) {
    // As mkdir -p would; once, before any take is read.
    std::error_code error;
    std::filesystem::create_directories(options.output_dir, error);
    if (error || !std::filesystem::is_directory(options.output_dir, error))
        throw failure(options.output_dir + ": cannot be made a directory: " +
                      (error ? error.message() : std::string("a file of that name is there")));
    batch_settings batch;
    batch.inputs = options.take_paths;
    batch.output_dir = options.output_dir;
    batch.exporter = options.exporter;
    batch.precision = options.precision;
    batch.scene = scene_request_of(options);
    batch.workers = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    batch.progress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    batch.sensors = options.sensors;
    // The summary is a success line like the others: standard error, not
    // with -q.
    std::ostringstream unreported;
    return export_batch(host, batch, options.quiet ? static_cast<std::ostream&>(unreported) : std::cerr,
                        std::cerr)
                   .failed
               ? 1
               : 0;
}

int run(settings const& options) {
    refuse_same_files(options);
    // A name without a slash means the file here, as everywhere on the
    // command line, not a search of the library path.
    std::string plugin_path = options.plugin_path.empty() ? default_plugin_path() : options.plugin_path;
    if (plugin_path.find('/') == std::string::npos)
        plugin_path = "./" + plugin_path;
    // Loaded first: a plug-in that cannot be used fails before a long take
    // is read.
    std::optional<plugin_host> host;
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
    auto [take, changes, source, reaches, warnings] = load_take(options);
    if (options.precision)
        take.options["precision"] = *options.precision;
    std::unique_ptr<staged_output> saved;
    if (!options.save_take_path.empty())
        saved = save_take(take, options.save_take_path);
    if (preview)
        preview->render(take);
    std::string const take_name =
        options.demo ? std::string("the built-in take") : shown_input(options.take_path);
    if (!options.output_path.empty())
        export_take(*host, options.exporter, take, options.output_path, take_name);
    if (saved)
        saved->commit();
    int const precision = written_precision(take.options);
    std::string const output_name = staged_output::shown_name(options.output_path);
    if (!options.output_path.empty()) {
        warn_of_coarse_angles(take_name, reaches, precision);
        std::string const drift = frame_time_warning(take.frame_count, take.frame_time, precision);
        if (!drift.empty())
            std::cerr << "take_export: warning: " << output_name << ": " << drift << "\n";
    }
    if (!options.output_path.empty() && !options.quiet)
        std::cerr << "wrote " << output_name << ": " << counted(take.nodes.size(), "joint") << ", "
                  << counted(take.frame_count, "frame") << " of "
                  << written_frame_time(take.frame_time, precision) << " s" << (changes.empty() ? "" : "; ")
                  << changes << (source.empty() ? "" : "; ") << source << "\n";
    if (preview) {
        preview->commit();
        if (!options.quiet)
            std::cerr << "wrote " << options.preview.path << ": " << preview->summary() << "\n";
    }
    return 0;
}

} // namespace

int run_command(settings const& options) {
    install_signal_cleanup();
    // Every failure is already in words (the file, then the problem);
    // plug-in and output failures carry the loader's or the system's.
    try {
        return run(options);
    } catch (usage_failure const& error) {
        std::cerr << "take_export: " << error.what() << "\n";
        return usage_status;
    } catch (std::bad_alloc const&) {
        std::cerr << "take_export: out of memory\n";
    } catch (std::exception const& error) {
        std::cerr << "take_export: " << error.what() << "\n";
    }
    return 1;
}

} // namespace take_export
