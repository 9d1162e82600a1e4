// take_export's command line: what it can be asked, and the rules between
// the options that the parser itself does not know.
#ifndef TAKE_EXPORT_COMMAND_LINE_HPP
#define TAKE_EXPORT_COMMAND_LINE_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/preview/preview_request.hpp"
#include "host/sensors/sensor_settings.hpp"

namespace take_export {

// The status of every wrong command line, whatever the parser calls it.
constexpr int usage_status = 2;

// Beyond it the plug-in writes no more digits: a larger --precision would
// be silently cut down.
constexpr unsigned highest_precision = 800;

struct settings {
    bool list = false;
    bool quiet = false; // no success or progress lines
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
    sensor_settings sensors;
    // Of scene files (glTF, FBX, Collada): "all" with --output-dir for
    // every animation; a factor on every length. Their frame rate, where
    // keys are uneven, is sensors.fps (from --fps).
    std::optional<std::string> animation;
    double scale = 1;
};

// Parses and checks the command line into `options`; the exit status when
// the program is done already (0 after --help or --version, printed on
// standard output; usage_status for a wrong command line, reported on
// standard error as one "take_export: " line naming the argument), none
// when it should go on. The parser stays inside: its header is heavy, and
// only this file's code needs it.
std::optional<int> parse_command_line(settings& options, int argc, char** argv);

} // namespace take_export

#endif
