// libFuzzer target: take_export's BVH reader on arbitrary bytes.
//
// Properties, beyond "no crash, no sanitizer report, no hang, no leak":
// - the reader either refuses the text with a message that says where
//   ("line N...") or what ("the file is empty"), or gives a take whose
//   graph and node list agree and whose every series covers every frame;
// - a take it gives, its rotations converted to X Y Z and its position
//   channels prepared for every reader, exports through the plug-in's
//   exporter, and the file written reads back, needs no more preparing and
//   exports again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "bvh/export_bvh.hpp"
#include "fuzz_property.hpp"
#include "host/formats/bvh/bvh_input.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/take/position_channels.hpp"
#include "host/take/take_error.hpp"
#include "support/scratch_dir.hpp"

namespace {

using fuzz_property::require;
using fuzz_property::violated;

test_support::scratch_dir* scratch = nullptr;

// Reads the text; false when it is refused (as it may be).
bool read(std::string const& text, take_export::bvh_take& result) {
    std::istringstream in(text);
    take_export::bvh_start start;
    start.size = text.size();
    try {
        result = take_export::read_bvh(in, start);
        return true;
    } catch (take_export::take_error const& error) {
        std::string const message = error.what();
        require(message.rfind("line ", 0) == 0 || message == "the file is empty",
                "a message that says where");
        return false;
    }
}

void check_take(take_export::bvh_take const& read) {
    auto const& take = read.take;
    require(take.has_content == 1 && take.frame_count > 0 && take.frame_time > 0, "a take with frames");
    require(boost::num_vertices(take.graph) == take.nodes.size() && read.forms.size() == take.nodes.size(),
            "graph, nodes and forms agree");
    for (auto const& node : take.nodes) {
        require(node && !node->name.empty(), "a named node");
        for (auto const* group : {&node->position, &node->rotation}) {
            require(group->empty() || group->size() == 3, "groups of three series");
            for (auto const& series : *group)
                require(series.size() == take.frame_count, "series cover the frames");
        }
    }
}

std::string export_take(take_export::take_type& take, std::string const& path) {
    ZUV::imu::export_bvh exporter;
    take.file_name = path;
    require(exporter.copy_take_to_state(take), "copy_take_to_state accepts the take");
    require(exporter.write_state_to_file(take), "write_state_to_file writes the take");
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool all_xyz(take_export::bvh_take const& read) {
    for (auto form : read.forms)
        if (form != take_export::rotation_form::xyz)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new test_support::scratch_dir;
    std::atexit([] { delete scratch; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    take_export::bvh_take first;
    if (!read(text, first))
        return 0;
    check_take(first);
    try {
        take_export::convert_rotations(first.take, first.forms);
    } catch (take_export::take_error const&) {
        violated("finite angles convert");
    }
    take_export::prepare_position_channels(first.take, 7);
    std::string const written = export_take(first.take, scratch->file("first.bvh"));
    take_export::bvh_take again;
    require(read(written, again), "the exported file reads back");
    check_take(again);
    require(all_xyz(again), "the plug-in's file has X Y Z rotations");
    require(!take_export::prepare_position_channels(again.take, 7).any(),
            "a prepared take needs nothing more");
    require(again.take.nodes.size() == first.take.nodes.size() &&
                again.take.frame_count == first.take.frame_count,
            "the same joints and frames");
    require(export_take(again.take, scratch->file("again.bvh")) == written,
            "a second export gives the same bytes");
    return 0;
}
