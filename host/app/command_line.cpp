#include "host/app/command_line.hpp"

#include <cmath>
#include <initializer_list>

#include "host/support/decimal_numbers.hpp"

namespace take_export {

namespace {

// NaN passes a range check (every comparison with it is false): refuse it,
// and the infinities, before.
CLI::Validator const finite_number(
    [](std::string& text) {
        double value = 0;
        if (CLI::detail::lexical_cast(text, value) && !std::isfinite(value))
            return "must be a finite number, not " + text;
        return std::string();
    },
    "FINITE");

// Options that only mean something in some modes: given elsewhere they
// would be silently ignored.
void refuse_unless(CLI::App const& app, bool applies, std::initializer_list<char const*> names,
                   char const* why) {
    if (applies)
        return;
    for (char const* name : names)
        if (app.count(name) > 0)
            throw CLI::ValidationError(name, why);
}

// Sensor files: the skeleton they move, their world, calibration and
// where the body goes.
void define_sensor_options(CLI::App& app, sensor_settings& sensors) {
    app.add_option("--skeleton", sensors.skeleton,
                   "The skeleton a sensor file's orientations move: a BVH or JSON take (its motion ignored)")
        ->type_name("FILE");
    app.add_option_function<std::string>(
           "--sensor-up",
           [&sensors](std::string const& axis) { sensors.up = axis == "y" ? sensor_up::y : sensor_up::z; },
           "The up axis of the sensors' world: z (the default, as sensor fusion gives) or y")
        ->check(CLI::IsMember({"y", "z"}));
    app.add_option_function<std::string>(
           "--calibrate",
           [&sensors](std::string const& window) {
               std::size_t const colon = window.find(':');
               auto const start = parse_finite(std::string_view(window).substr(0, colon));
               auto const end = colon == std::string::npos
                                    ? std::nullopt
                                    : parse_finite(std::string_view(window).substr(colon + 1));
               if (!start || !end)
                   throw CLI::ValidationError("--calibrate", "expects START:END in seconds, not " + window);
               if (!(*start < *end))
                   throw CLI::ValidationError("--calibrate",
                                              "the window's END must come after its START: " + window);
               sensors.calibration = calibration_window{*start, *end};
           },
           "Seconds in which the subject stands in the skeleton's rest pose facing +Z: each sensor's "
           "mounting is its mean orientation there")
        ->type_name("START:END");
    app.add_option_function<std::string>(
           "--root-motion", [&sensors](std::string const& mode) { sensors.root_from_feet = mode == "feet"; },
           "none (the default: the root stays at its rest offset) or feet (the body carried by its planted "
           "feet, the root given position channels)")
        ->check(CLI::IsMember({"none", "feet"}));
    app.add_option_function<std::string>(
           "--feet",
           [&sensors](std::string const& names) {
               std::size_t const comma = names.find(',');
               if (comma == std::string::npos || comma == 0 || comma + 1 == names.size() ||
                   names.find(',', comma + 1) != std::string::npos)
                   throw CLI::ValidationError("--feet", "expects two joint names, LEFT,RIGHT, not " + names);
               sensors.feet = std::array<std::string, 2>{names.substr(0, comma), names.substr(comma + 1)};
           },
           "The foot joints of --root-motion feet, when their names do not say so")
        ->type_name("LEFT,RIGHT");
}

} // namespace

void define_command_line(CLI::App& app, settings& options) {
    app.description(
        "Exports motion takes through an exporter plug-in (by default export_bvh.so, which writes BVH).");
    app.name("take_export");
    auto* source = app.add_option_group("source", "what to do");
    source->add_flag("--list", options.list, "List the exporters the plug-in files, with their identity");
    source->add_flag("--demo", options.demo, "Export the built-in take: a humanoid walking");
    source
        ->add_option("--take", options.take_paths,
                     "Export the take in this file (JSON or BVH); with --output-dir, several")
        ->type_name("FILE");
    source->require_option(1);
    app.add_option("-o,--output", options.output_path,
                   "The file to write (replaced only when the export succeeds)")
        ->type_name("FILE");
    auto* output_dir = app.add_option("--output-dir", options.output_dir,
                                      "Export every --take file into this directory, as NAME.bvh")
                           ->type_name("DIR");
    app.add_option("--jobs", options.jobs, "Worker threads of --output-dir (default: one per core)")
        ->check(CLI::Range(1u, 1024u))
        ->needs(output_dir);
    app.add_option("--save-take", options.save_take_path,
                   "Also write the take as JSON, in the format --take reads")
        ->type_name("FILE");
    app.add_option("--plugin", options.plugin_path,
                   "The plug-in to load (default: export_bvh.so beside this program, else the installed one)")
        ->type_name("PATH");
    app.add_option("--exporter", options.exporter, "The name the exporter is filed under")
        ->capture_default_str();
    app.add_option("--frames", options.frames, "Frames of the built-in take")
        ->check(CLI::Range(1u, 100000000u))
        ->capture_default_str();
    app.add_option("--fps", options.fps,
                   "Frames per second of the built-in take, or the rate a sensor file is resampled at")
        ->check(finite_number)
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
    define_sensor_options(app, options.sensors);
    app.footer("Examples:\n  take_export --demo -o walk.bvh\n  take_export --take take.json -o take.bvh\n"
               "  take_export --take clips/*.bvh --output-dir converted\n"
               "  take_export --demo --preview walk.svg\n  take_export --list");
}

void check_command_line(CLI::App const& app, settings& options) {
    refuse_unless(app, options.demo, {"--frames"}, "applies to the built-in take (--demo) only");
    refuse_unless(app, options.demo || !options.take_paths.empty(), {"--fps"},
                  "applies to the built-in take (--demo) and to sensor files (--take)");
    refuse_unless(app, !options.take_paths.empty(),
                  {"--skeleton", "--sensor-up", "--calibrate", "--root-motion", "--feet"},
                  "applies to sensor files (--take) only");
    refuse_unless(app, options.sensors.root_from_feet, {"--feet"}, "goes with --root-motion feet");
    if (!options.demo && app.count("--fps") > 0)
        options.sensors.fps = options.fps;
    for (char const* name : {"--skeleton", "--sensor-up", "--calibrate", "--root-motion", "--feet"})
        options.sensors.given = options.sensors.given || app.count(name) > 0;
    options.sensors.given = options.sensors.given || options.sensors.fps.has_value();
    refuse_unless(app, !options.list,
                  {"--output", "--output-dir", "--jobs", "--save-take", "--precision", "--preview",
                   "--preview-poses", "--up", "--exporter"},
                  "does not apply to --list, which lists every exporter");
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
    if (!options.list && options.output_dir.empty() && options.output_path.empty() &&
        options.save_take_path.empty() && options.preview.path.empty())
        throw CLI::ValidationError("-o",
                                   "--demo and --take need an output file (or --save-take or --preview)");
    options.preview.title = !options.output_path.empty() ? options.output_path
                            : options.demo               ? std::string("the built-in walk")
                                                         : options.take_path;
}

std::optional<int> parse_command_line(CLI::App& app, settings& options, int argc, char** argv) {
    app.failure_message([](CLI::App const*, CLI::Error const& error) {
        return "take_export: " + std::string(error.what()) + "\nRun with --help for more information.\n";
    });
    try {
        app.parse(argc, argv);
        check_command_line(app, options);
    } catch (CLI::ParseError const& error) {
        // An unknown option or a stray word is the likeliest mistake, even
        // when it also left a requirement unmet: name it first.
        std::vector<std::string> const extras = app.remaining();
        if (!extras.empty() && error.get_exit_code() != static_cast<int>(CLI::ExitCodes::Success)) {
            std::string words;
            for (auto const& word : extras)
                words += (words.empty() ? "" : " ") + word;
            return app.exit(CLI::ExtrasError("not an option or an argument take_export takes: " + words,
                                             CLI::ExitCodes::ExtrasError));
        }
        return app.exit(error);
    }
    return std::nullopt;
}

} // namespace take_export
