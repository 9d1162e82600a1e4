#include "bvh/export_bvh.hpp"

#include <fstream>
#include <locale>
#include <sstream>

#include "bvh/bvh_from_tree.hpp"
#include "bvh/file_writer.hpp"
#include "bvh/output_precision.hpp"
#include "bvh/partial_output.hpp"
#include "bvh/traverse_node_tree.hpp"
#include "bvh/tree_check.hpp"

namespace ZUV {
namespace imu {

bool export_bvh::copy_take_to_state(export_data const& take) {
    // First, so that nothing of an earlier take survives any failure below.
    hierarchy_text.clear();
    std::ostringstream block;
    // The classic locale keeps "." as decimal point whatever the host set.
    block.imbue(std::locale::classic());
    block.precision(bvh::output_precision(take.options));
    // A stream swallows a failed allocation of its buffer and only sets
    // badbit; rethrowing it keeps a truncated block from passing as whole.
    block.exceptions(std::ios::badbit);
    if (!bvh::is_exportable_tree(take.graph))
        return false;
    bvh_from_tree<export_data::node_graph> const visitor{0, &block, &take.graph};
    if (traverse_node_tree(take.graph, visitor))
        hierarchy_text = block.str();
    return true;
}

bool export_bvh::write_state_to_file(export_data const& take) {
    if (take.has_content == 0 || take.frame_count == 0)
        return false;
    // Checked before the file is touched: a short series would be read past
    // its end.
    if (!bvh::series_cover_frames(take))
        return false;

    std::ofstream file;
    file.imbue(std::locale::classic());
    bool written = false;
    try {
        // Inside the try: the stream may create or truncate the file and then
        // fail to allocate its buffer.
        file.open(take.file_name, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!file.is_open())
            return false;
        file.precision(bvh::output_precision(take.options));
        written = bvh::write_file(file, hierarchy_text, take);
        file.close();
        written = written && !file.fail();
    } catch (...) {
        // Only a file this call opened is removed, never one it left alone.
        if (file.is_open()) {
            file.close();
            bvh::remove_partial_output(take.file_name);
        }
        throw;
    }
    if (!written)
        bvh::remove_partial_output(take.file_name);
    return written;
}

} // namespace imu
} // namespace ZUV
