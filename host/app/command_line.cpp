/*
 * Turns the program's arguments into a filled settings object or an exit status. The options are
 * bound to members of the settings, so parsing with CLI11 fills them directly or through small
 * callbacks; validators look at an option's text before it is converted. Rules that involve
 * several options are checked once parsing is over, because they depend on what else was given.
 * Both stages report mistakes as CLI11 parse errors, which end up in one handler that prints a
 * single message to standard error.
 */
#include "host/app/command_line.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "host/app/help_text.hpp"
#include "host/app/program_version.hpp"
#include "host/support/c_locale_strtod.hpp"
#include "host/support/decimal_numbers.hpp"

namespace take_export {

namespace {

// A stream drops trailing zeros where std::to_string would give six decimals: 100000 prints as
// "100000" and 1e-9 as "1e-09".
std::string shown(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The value as a message names it.
std::string given(std::string const& text) { return text.empty() ? std::string("an empty value") : text; }

// The parser's own checks name types and ranges in its words ("Value abc
// not in range 0.001000 to 100000.000000"): these run on the text first and
// say what is wrong with it. Their description stays empty, so that --help
// shows none.
CLI::Validator whole_number(std::uint64_t low, std::uint64_t high) {
    // CLI11 takes an empty result as acceptance and any other text as the error message.
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            std::uint64_t value = 0;
            char const* const end = text.data() + text.size();
            auto const [stop, error] = std::from_chars(text.data(), end, value);
            // from_chars succeeds on a leading number, so the whole text must have been used up:
            // "2.5" stops at the point and is refused. An empty text also has stop == end and
            // needs its own test. The unsigned type takes no minus sign, so "-3" is "not a whole
            // number", while "abc", without a digit, is "not a number".
            if (text.empty() || stop != end) {
                bool const has_digit = text.find_first_of("0123456789") != std::string::npos;
                return given(text) + (has_digit ? " is not a whole number" : " is not a number");
            }
            // For a number too big for 64 bits from_chars uses up all the digits but leaves
            // `value` at 0, so the error code has to be looked at as well, or the range test would
            // be judging that 0.
            if (error == std::errc::result_out_of_range || value < low || value > high)
                return given(text) + " is out of range: " + std::to_string(low) + " to " +
                       std::to_string(high);
            return {};
        },
        "");
}

CLI::Validator real_number(double low, double high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            // Decimal notation only: strtod would also take hexadecimal,
            // "nan" and "infinity".
            std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
            // `digits` counts those before and after the point together, so "5." and ".5" both
            // pass, while "." and "-" have none and fail.
            std::size_t digits = 0, exponent_digits = 0;
            for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
                ++digits;
            if (at < text.size() && text[at] == '.')
                for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
                    ++digits;
            // An exponent needs digits before it and at least one of its own. "1e" and "1e+" set
            // `digits` back to 0 and so fall into the refusal below.
            if (digits > 0 && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
                ++at;
                if (at < text.size() && (text[at] == '-' || text[at] == '+'))
                    ++at;
                for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
                    ++exponent_digits;
                if (exponent_digits == 0)
                    digits = 0;
            }
            // Anything left over after the number is refused as well: "0x10" stops at the x with
            // one digit read, and "30fps" stops at the f.
            if (text.empty() || digits == 0 || at != text.size())
                return given(text) + " is not a number";
            double const value = c_locale_strtod(text.data(), text.data() + text.size());
            // Written as a negated "inside the range", so that a NaN, for which every comparison
            // is false, would be refused too.
            if (!(value >= low && value <= high))
                return given(text) + " is out of range: " + shown(low) + " to " + shown(high);
            return {};
        },
        "");
}

CLI::Validator one_of(std::initializer_list<char const*> words) {
    // The words are copied because the array behind an initializer_list is gone by the time the
    // validator runs, during parsing.
    std::vector<std::string> allowed(words.begin(), words.end());
    return CLI::Validator(
        [allowed](std::string& text) -> std::string {
            // The list is complete only when no word matched, which is the only case that prints
            // it. The comparison is exact, so "Y" is not "y".
            std::string list;
            for (auto const& word : allowed) {
                if (word == text)
                    return {};
                list += (list.empty() ? "" : ", ") + word;
            }
            return given(text) + " is not one of " + list;
        },
        "");
}

// Options that only mean something in some modes: given elsewhere they
// would be silently ignored.
void refuse_unless(CLI::App const& app, bool applies, std::initializer_list<char const*> names,
                   char const* why) {
    if (applies)
        return;
    // Throws for the first of the names that was given. Each name must be one that
    // define_command_line adds, because CLI11's count throws a different error, not a parse error,
    // for an unknown option.
    for (char const* name : names)
        if (app.count(name) > 0)
            throw CLI::ValidationError(name, why);
}

// "--fps: 1 required FLOAT missing" and the like, for an option given
// without its value.
std::string plain_message(CLI::App const& app, CLI::ParseError const& error) {
    std::string const what = error.what();
    // Only this error type is reworded. Its text begins with the option's name and a colon, so the
    // part before the colon is looked up among the options. Flags have type size 0 and keep the
    // parser's own words, since they take no value to begin with.
    if (dynamic_cast<CLI::ArgumentMismatch const*>(&error)) {
        std::string const name = what.substr(0, what.find(':'));
        for (CLI::Option const* option : app.get_options())
            if (option->get_type_size() != 0 && option->get_name() == name)
                return name + " needs a value";
    }
    return what;
}

// Sensor files: the skeleton they move, their world, calibration and
// where the body goes.
void define_sensor_options(CLI::App& app, sensor_settings& sensors) {
    app.add_option("--skeleton", sensors.skeleton,
                   "The skeleton a sensor file's orientations move: a BVH or JSON take (its motion ignored)")
        ->type_name("FILE");
    // The check runs before the callback, so the axis is known to be "y" or "z" here and whatever
    // is not "y" means z.
    app.add_option_function<std::string>(
           "--sensor-up",
           [&sensors](std::string const& axis) { sensors.up = axis == "y" ? sensor_up::y : sensor_up::z; },
           "The up axis of the sensors' world: z (the default, as sensor fusion gives) or y")
        ->type_name("AXIS")
        ->check(one_of({"y", "z"}));
    app.add_option_function<std::string>(
           "--calibrate",
           [&sensors](std::string const& window) {
               // For "2:5" the colon is at 1, which gives a start of 2 and an end of 5. Without a
               // colon the first part is the whole text and `end` stays empty, which leads to the
               // refusal below.
               std::size_t const colon = window.find(':');
               auto const start = parse_finite(std::string_view(window).substr(0, colon));
               auto const end = colon == std::string::npos
                                    ? std::nullopt
                                    : parse_finite(std::string_view(window).substr(colon + 1));
               if (!start || !end)
                   throw CLI::ValidationError("--calibrate", "expects START:END in seconds, not " + window);
               // A window of no length, such as "3:3", is refused along with a reversed one, so a
               // stored calibration has its start strictly before its end.
               if (!(*start < *end))
                   throw CLI::ValidationError("--calibrate",
                                              "the window's END must come after its START: " + window);
               sensors.calibration = calibration_window{*start, *end};
           },
           "Seconds in which the subject stands in the skeleton's rest pose facing +Z: each sensor's "
           "mounting is its mean orientation there")
        ->type_name("START:END");
    // "none" clears root_from_feet. check_command_line later uses the same member to decide
    // whether --feet may be given.
    app.add_option_function<std::string>(
           "--root-motion", [&sensors](std::string const& mode) { sensors.root_from_feet = mode == "feet"; },
           "none (the default: the root stays at its rest offset) or feet (the body carried by its planted "
           "feet, the root given position channels)")
        ->type_name("MODE")
        ->check(one_of({"none", "feet"}));
    app.add_option_function<std::string>(
           "--feet",
           [&sensors](std::string const& names) {
               // Takes exactly one comma with a name on each side: "LeftFoot,RightFoot" is split
               // at 8, while "LeftFoot", ",RightFoot", "LeftFoot," and "a,b,c" are refused. The
               // test for a missing comma must come first, as the others calculate with its
               // position.
               std::size_t const comma = names.find(',');
               if (comma == std::string::npos || comma == 0 || comma + 1 == names.size() ||
                   names.find(',', comma + 1) != std::string::npos)
                   throw CLI::ValidationError("--feet", "expects two joint names, LEFT,RIGHT, not " + names);
               sensors.feet = std::array<std::string, 2>{names.substr(0, comma), names.substr(comma + 1)};
           },
           "The foot joints of --root-motion feet, when their names do not say so")
        ->type_name("LEFT,RIGHT");
}

// Adds every option to `app`, each filling its member of `options`.
void define_command_line(CLI::App& app, settings& options) {
    // The options keep references to members of `options`, which must therefore live until parsing
    // is over. A member whose option is not given keeps the value it had.
    app.description(
        "Exports motion takes through an exporter plug-in (by default export_bvh.so, which writes BVH).");
    app.name("take_export");
    app.formatter(std::make_shared<help_formatter>());
    // This flag makes the parser throw CLI::CallForVersion, which parse_command_line catches to
    // print the line.
    app.set_version_flag("--version", program_version_line(), "Print the program's version and exit");
    // What to do: exactly one of these (see check_command_line).
    app.add_flag("--list", options.list, "List the exporters the plug-in files, with their identity");
    app.add_flag("--demo", options.demo, "Export the built-in take: a humanoid walking");
    app.add_option("--take", options.take_paths,
                   "Export the take in this file (scene, sensor, BVH or JSON, told by content; - for "
                   "standard input); with --output-dir, several")
        ->type_name("FILE");
    app.add_option("-o,--output", options.output_path,
                   "The file to write, - for standard output (a file is replaced only when the export "
                   "succeeds)")
        ->type_name("FILE");
    app.add_option("--output-dir", options.output_dir,
                   "Export every --take file into this directory, as NAME.bvh; made when missing")
        ->type_name("DIR");
    app.add_option("--jobs", options.jobs, "Worker threads of --output-dir (default: one per core)")
        ->type_name("N")
        ->check(whole_number(1, 1024));
    app.add_option("--save-take", options.save_take_path,
                   "Also write the take as JSON, in the format --take reads")
        ->type_name("FILE");
    app.add_option("--plugin", options.plugin_path,
                   "The plug-in to load (default: export_bvh.so beside this program, else the installed one)")
        ->type_name("PATH");
    app.add_option("--exporter", options.exporter,
                   "The name the exporter is filed under (default: export_bvh)")
        ->type_name("NAME");
    app.add_option("--frames", options.frames, "Frames of the built-in take (default: 120)")
        ->type_name("N")
        ->check(whole_number(1, 100000000));
    app.add_option("--fps", options.fps,
                   "Frames per second of the built-in take (default: 30), the rate a sensor file is "
                   "resampled at, that of a BVH file whose frame time is 0 or missing, or the rate a scene "
                   "file whose keys are not evenly spaced is sampled at")
        ->type_name("F")
        ->check(real_number(0.001, 100000.0));
    // The help text and the check both use highest_precision, so they cannot drift apart.
    app.add_option("--precision", options.precision,
                   "Significant digits of every number written, 1 to " + std::to_string(highest_precision) +
                       " (sets the take's \"precision\" option)")
        ->type_name("N")
        ->check(whole_number(1, highest_precision));
    app.add_option("--preview", options.preview.path,
                   "Also draw the take: FILE.svg, a contact sheet of poses; FILE.html, a player page")
        ->type_name("FILE");
    app.add_option("--preview-poses", options.preview.poses,
                   "Poses on the contact sheet, evenly spaced, 1 to 64 (default: 8)")
        ->type_name("N")
        ->check(whole_number(1, 64));
    // "auto" is stored as an empty optional. The check has let through only three words, so what
    // is neither "auto" nor "z" is "y".
    app.add_option_function<std::string>(
           "--up",
           [&options](std::string const& axis) {
               options.preview.up = axis == "auto"
                                        ? std::nullopt
                                        : std::optional<up_axis>(axis == "z" ? up_axis::z : up_axis::y);
           },
           "The take's up axis for the preview: y (the default, as BVH readers assume), z, or auto")
        ->type_name("AXIS")
        ->check(one_of({"y", "z", "auto"}));
    define_sensor_options(app, options.sensors);
    app.add_flag("-q,--quiet", options.quiet,
                 "Print no success or progress lines (warnings and errors still go to standard error)");
    // Scene files (glTF, FBX, Collada).
    app.add_option("--animation", options.animation,
                   "The animation of a scene file to export, by name or index from 0 (default: the "
                   "first); with --output-dir, all for every one, as NAME.ANIMATION.bvh")
        ->type_name("NAME|INDEX");
    app.add_option("--scale", options.scale,
                   "A factor on every length of a scene file (default 1: the file's own unit)")
        ->type_name("F")
        ->check(real_number(1e-9, 1e9));
    app.footer("Examples:\n  take_export --demo -o walk.bvh\n  take_export --take take.json -o take.bvh\n"
               "  take_export --take - -o - < take.json > take.bvh\n"
               "  take_export --take clips/*.bvh --output-dir converted\n"
               "  take_export --demo --preview walk.svg\n  take_export --list\n\n"
               "Exit status: 0 success, 1 a failure of the work (input, output, plug-in),\n"
               "2 a wrong command line.");
}

// After parsing: CLI::ValidationError when the options do not go together;
// otherwise fills in what follows from them (the single take's path, the
// preview's title).
void check_command_line(CLI::App const& app, settings& options) {
    // Exactly one source is settled first, so the checks below can take it for granted. A
    // ValidationError with one argument is printed as it stands; with two, the option's name goes
    // in front, as in "--jobs: applies to --output-dir only".
    int const sources = (options.list ? 1 : 0) + (options.demo ? 1 : 0) + (app.count("--take") > 0 ? 1 : 0);
    if (sources == 0)
        throw CLI::ValidationError("give one of --list, --demo and --take");
    if (sources > 1)
        throw CLI::ValidationError("--list, --demo and --take do different things: give one of them");
    refuse_unless(app, options.demo, {"--frames"}, "applies to the built-in take (--demo) only");
    // A file source may use the rate as well, so only --list refuses --fps here.
    refuse_unless(app, options.demo || !options.take_paths.empty(), {"--fps"},
                  "applies to the built-in take (--demo), to sensor and scene files and to BVH files "
                  "without a frame time (--take)");
    refuse_unless(app, !options.take_paths.empty(),
                  {"--skeleton", "--sensor-up", "--calibrate", "--root-motion", "--feet"},
                  "applies to sensor files (--take) only");
    refuse_unless(app, options.sensors.root_from_feet, {"--feet"}, "goes with --root-motion feet");
    // Copied only when --fps was really given, so that the built-in take's default rate is not
    // mistaken for a rate asked of a sensor file.
    if (!options.demo && app.count("--fps") > 0)
        options.sensors.fps = options.fps;
    // --fps alone may also serve a BVH file.
    for (char const* name : {"--skeleton", "--sensor-up", "--calibrate", "--root-motion", "--feet"})
        options.sensors.given = options.sensors.given || app.count(name) > 0;
    refuse_unless(app, !options.take_paths.empty(), {"--animation", "--scale"},
                  "applies to scene files given with --take only");
    // With a single output path the animations would have nowhere to go, so "all" is tied to the
    // mode that makes up names.
    if (options.animation == "all" && options.output_dir.empty())
        throw CLI::ValidationError("--animation", "all writes one file per animation: it needs --output-dir");
    // --animation, --scale, --fps and the sensor options are missing from this list because the
    // checks above have already refused them without --take. --plugin and --quiet stay allowed.
    refuse_unless(app, !options.list,
                  {"--output", "--output-dir", "--jobs", "--save-take", "--precision", "--preview",
                   "--preview-poses", "--up", "--exporter"},
                  "does not apply to --list, which lists every exporter");
    refuse_unless(app, !options.output_dir.empty(), {"--jobs"}, "applies to --output-dir only");
    // From here on there are three cases: a directory for any number of files, several files
    // without one, which is an error, and a single file, whose path is copied to take_path. In
    // directory mode take_path is not set.
    if (!options.output_dir.empty()) {
        if (options.take_paths.empty())
            throw CLI::ValidationError("--output-dir", "exports --take files: give at least one");
        // Each of these names one file, which every take of the batch would write in turn.
        if (!options.output_path.empty() || !options.save_take_path.empty() || !options.preview.path.empty())
            throw CLI::ValidationError("--output-dir", "writes one file per take: -o, --save-take and "
                                                       "--preview go with a single --take");
        for (auto const& path : options.take_paths)
            if (path == "-")
                throw CLI::ValidationError("--output-dir", "takes files by name: standard input (-) has "
                                                           "none to name its output after");
    } else if (options.take_paths.size() > 1) {
        throw CLI::ValidationError("--take", "several files need --output-dir");
    } else if (options.take_paths.size() == 1) {
        options.take_path = options.take_paths.front();
    }
    // Reached only when --take files were given with the directory, as the block above refuses the
    // rest.
    if (options.output_dir == "-")
        throw CLI::ValidationError("--output-dir", "- is standard output, not a directory");
    // Without any of these outputs the work would leave no result. --list is exempt because it
    // only prints, and directory mode because it names its own files.
    if (!options.list && options.output_dir.empty() && options.output_path.empty() &&
        options.save_take_path.empty() && options.preview.path.empty())
        throw CLI::ValidationError("-o",
                                   "--demo and --take need an output file (or --save-take or --preview)");
    // Two documents on one stream would run into each other, so only one of the two may use
    // standard output.
    if (options.output_path == "-" && options.save_take_path == "-")
        throw CLI::ValidationError("--save-take", "- is standard output, which -o - writes already");
    if (options.preview.path == "-")
        throw CLI::ValidationError("--preview", "needs a file name ending in .svg or .html, not -");
    // The take's own name, never the output's (-o /dev/null is no name).
    options.preview.title = options.demo ? std::string("the built-in walk")
                            : options.take_path == "-"
                                ? std::string("standard input")
                                : std::filesystem::path(options.take_path).filename().string();
}

} // namespace

// An empty result tells the caller to go on with `options`; a number is the exit status to end
// with, 0 after --help or --version. After an error `options` may be partly filled.
std::optional<int> parse_command_line(settings& options, int argc, char** argv) {
    CLI::App app;
    define_command_line(app, options);
    try {
        app.parse(argc, argv);
        // Inside the same try block, so that its errors are worded and printed like the parser's
        // own.
        check_command_line(app, options);
    } catch (CLI::CallForHelp const&) {
        std::cout << app.help();
        // Help and version also reach us as exceptions, and their types derive from
        // CLI::ParseError. Their handlers must stay ahead of the general one, which would report
        // them as mistakes.
        return 0;
    } catch (CLI::CallForVersion const& version) {
        std::cout << version.what() << "\n";
        return 0;
    } catch (CLI::ParseError const& error) {
        // An unknown option or a stray word is the likeliest mistake, even
        // when it also left a requirement unmet: name it first.
        std::vector<std::string> const extras = app.remaining();
        std::string message;
        if (!extras.empty()) {
            std::string words;
            // All the leftover words are put into one message, so that several typing mistakes
            // show up in a single run.
            for (auto const& word : extras)
                words += (words.empty() ? "" : " ") + word;
            message = "not an option or an argument take_export takes: " + words;
        } else {
            message = plain_message(app, error);
        }
        std::cerr << "take_export: " << message << "\nRun take_export --help for the options.\n";
        return usage_status;
    }
    return std::nullopt;
}

} // namespace take_export
