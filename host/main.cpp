// take_export: a host of exporter plug-ins on the command line. It loads the
// plug-in, lists what it filed, and exports the built-in walk or a take read
// from JSON through the plug-in's exporter.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "batch_export.hpp"
#include "demo_take.hpp"
#include "plugin_host.hpp"
#include "preview_file.hpp"
#include "staged_output.hpp"
#include "take_error.hpp"
#include "take_input.hpp"
#include "take_json.hpp"

namespace {

using namespace take_export;

struct settings {
    bool list = false;
    bool demo = false;
    std::string take_path;
    std::vector<std::string> take_paths;
    std::string output_dir;
    unsigned jobs = 0;
    std::string output_path;
    std::string save_take_path;
    std::string plugin_path;
    std::string exporter = "export_bvh";
    std::uint32_t frames = 120;
    double fps = 30;
    std::optional<int> precision;
    preview_request preview;
};

// A failure already put into words; main prints it and exits with 1.
struct failure {
    std::string message;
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
}

loaded_take load_take(settings const& options) {
    if (options.demo)
        return {demo_take(options.frames, options.fps), {}};
    try {
        return read_take_file(options.take_path);
    } catch (input_error const& error) {
        throw failure{error.what()};
    }
}

void save_take(take_type const& take, std::string const& path) {
    staged_output output(path);
    {
        std::ofstream out(output.temporary_path(), std::ios::binary | std::ios::trunc);
        write_take_json(take, out);
        out.close();
        if (!out)
            throw failure{path + ": writing the take failed"};
    }
    output.commit();
}

void export_take(plugin_host& host, std::string const& exporter_name, take_type& take, std::string const& path) {
    exporter_ptr const exporter = host.create(exporter_name);
    staged_output output(path);
    take.file_name = output.temporary_path();
    if (!exporter->copy_take_to_state(take))
        throw failure{path + ": the exporter " + exporter_name + " refused the take (copy_take_to_state failed)"};
    if (!exporter->write_state_to_file(take))
        throw failure{path + ": the exporter " + exporter_name + " failed to write the file (write_state_to_file failed)"};
    output.commit();
    take.file_name = path;
}

int export_into_directory(plugin_host& host, settings const& options) {
    batch_settings batch;
    batch.inputs = options.take_paths;
    batch.output_dir = options.output_dir;
    batch.exporter = options.exporter;
    batch.precision = options.precision;
    batch.workers = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    batch.progress = ::isatty(STDOUT_FILENO) == 1;
    try {
        return export_batch(host, batch, std::cout, std::cerr).failed ? 1 : 0;
    } catch (batch_error const& error) {
        throw failure{error.what()};
    }
}

int run(settings const& options) {
    std::string const plugin_path = options.plugin_path.empty() ? default_plugin_path() : options.plugin_path;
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
    auto [take, changes] = load_take(options);
    if (options.precision)
        take.options["precision"] = *options.precision;
    if (!options.save_take_path.empty())
        save_take(take, options.save_take_path);
    if (preview)
        preview->render(take);
    if (!options.output_path.empty()) {
        export_take(*host, options.exporter, take, options.output_path);
        std::cout << "wrote " << options.output_path << ": " << take.nodes.size() << " joints, " << take.frame_count
                  << " frames of " << take.frame_time << " s" << (changes.empty() ? "" : "; ") << changes << "\n";
    }
    if (preview) {
        preview->commit();
        std::cout << "wrote " << options.preview.path << ": " << preview->summary() << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    settings options;
    CLI::App app{"Exports motion takes through an exporter plug-in (by default export_bvh.so, which writes BVH)."};
    app.name("take_export");
    auto* source = app.add_option_group("source", "what to do");
    source->add_flag("--list", options.list, "List the exporters the plug-in files, with their identity");
    source->add_flag("--demo", options.demo, "Export the built-in take: a humanoid walking");
    source->add_option("--take", options.take_paths, "Export the take in this file (JSON or BVH); with --output-dir, several")
        ->type_name("FILE");
    source->require_option(1);
    app.add_option("-o,--output", options.output_path, "The file to write (replaced only when the export succeeds)")
        ->type_name("FILE");
    auto* output_dir = app.add_option("--output-dir", options.output_dir,
                                      "Export every --take file into this directory, as NAME.bvh")
                           ->type_name("DIR");
    app.add_option("--jobs", options.jobs, "Worker threads of --output-dir (default: one per core)")
        ->check(CLI::Range(1u, 1024u))
        ->needs(output_dir);
    app.add_option("--save-take", options.save_take_path, "Also write the take as JSON, in the format --take reads")
        ->type_name("FILE");
    app.add_option("--plugin", options.plugin_path,
                   "The plug-in to load (default: export_bvh.so beside this program, else the installed one)")
        ->type_name("PATH");
    app.add_option("--exporter", options.exporter, "The name the exporter is filed under")->capture_default_str();
    app.add_option("--frames", options.frames, "Frames of the built-in take")
        ->check(CLI::Range(1u, 100000000u))
        ->capture_default_str();
    app.add_option("--fps", options.fps, "Frames per second of the built-in take")
        ->check(CLI::Range(0.001, 100000.0))
        ->capture_default_str();
    app.add_option("--precision", options.precision,
                   "Significant digits of every number written (sets the take's \"precision\" option)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--preview", options.preview.path,
                   "Also draw the take: FILE.svg, a contact sheet of poses; FILE.html, a player page")
        ->type_name("FILE");
    app.add_option("--preview-poses", options.preview.poses, "Poses on the contact sheet, evenly spaced")
        ->check(CLI::Range(1u, 64u))
        ->capture_default_str();
    app.add_option_function<std::string>(
           "--up",
           [&options](std::string const& axis) {
               options.preview.up = axis == "auto"
                                        ? std::nullopt
                                        : std::optional<up_axis>(axis == "z" ? up_axis::z : up_axis::y);
           },
           "The take's up axis for the preview: y (the default, as BVH readers assume), z, or auto")
        ->check(CLI::IsMember({"y", "z", "auto"}));
    app.footer("Examples:\n  take_export --demo -o walk.bvh\n  take_export --take take.json -o take.bvh\n"
               "  take_export --take clips/*.bvh --output-dir converted\n"
               "  take_export --demo --preview walk.svg\n  take_export --list");
    try {
        app.parse(argc, argv);
        if (!options.output_dir.empty()) {
            if (options.take_paths.empty())
                throw CLI::ValidationError("--output-dir", "exports --take files: give at least one");
            if (!options.output_path.empty() || !options.save_take_path.empty() || !options.preview.path.empty())
                throw CLI::ValidationError("--output-dir", "writes one file per take: -o, --save-take and "
                                                           "--preview go with a single --take");
        } else if (options.take_paths.size() > 1) {
            throw CLI::ValidationError("--take", "several files need --output-dir");
        } else if (options.take_paths.size() == 1) {
            options.take_path = options.take_paths.front();
        }
        if (!options.list && options.output_dir.empty() && options.output_path.empty() && options.save_take_path.empty() &&
            options.preview.path.empty())
            throw CLI::ValidationError("-o",
                                       "--demo and --take need an output file (or --save-take or --preview)");
        options.preview.title = !options.output_path.empty() ? options.output_path
                                : options.demo               ? std::string("the built-in walk")
                                                             : options.take_path;
    } catch (CLI::ParseError const& error) {
        return app.exit(error);
    }

    try {
        return run(options);
    } catch (failure const& error) {
        std::cerr << "take_export: " << error.message << "\n";
    } catch (plugin_error const& error) {
        std::cerr << "take_export: " << error.what() << "\n";
    } catch (output_error const& error) {
        std::cerr << "take_export: " << error.what() << "\n";
    } catch (std::bad_alloc const&) {
        std::cerr << "take_export: out of memory\n";
    }
    return 1;
}
