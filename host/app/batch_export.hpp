// Exports many takes into one directory on worker threads: each worker has
// an exporter of its own, all created from the factory map on the calling
// thread before any worker starts; the plug-in's exporters share nothing.
// One failed file does not stop the others.
#ifndef TAKE_EXPORT_BATCH_EXPORT_HPP
#define TAKE_EXPORT_BATCH_EXPORT_HPP

#include <cstddef>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/formats/scene/scene_take.hpp"
#include "host/loading/plugin_host.hpp"
#include "host/sensors/sensor_settings.hpp"

namespace take_export {

// The command line asks for something a batch cannot do.
class batch_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct batch_settings {
    std::vector<std::string> inputs;
    std::string output_dir;
    std::string exporter = "export_bvh";
    std::optional<int> precision;
    unsigned workers = 1;
    // Redraw a progress line on `report` (a terminal) while working.
    bool progress = false;
    // What to take from scene files; the animation "all" makes one output
    // per animation.
    scene_request scene;
    // For the inputs that are sensor files.
    sensor_settings sensors;
};

// DIR/NAME.bvh for each input DIR/.../NAME.EXT; batch_error when two
// inputs would write the same file.
std::vector<std::string> batch_outputs(std::vector<std::string> const& inputs, std::string const& output_dir);

struct batch_summary {
    std::size_t written = 0;
    std::size_t failed = 0;
};

// Writes each failure to `errors` as "take_export: FILE: reason" as it
// happens (and each warning as "take_export: warning: FILE: ..."), and the summary line to `report` at the
// end.
batch_summary export_batch(plugin_host& host, batch_settings const& settings, std::ostream& report,
                           std::ostream& errors);

} // namespace take_export

#endif
