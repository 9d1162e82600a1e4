// Writes takes through the plug-in export_bvh.so as take_export does: a
// fresh exporter per take, the file staged and put in place only once the
// plug-in has written it all. The plug-in is loaded once per process, from
// beside the module (a build tree) or where the Debian package installs it.
#ifndef EXPORT_BVH_PYTHON_PLUGIN_EXPORT_HPP
#define EXPORT_BVH_PYTHON_PLUGIN_EXPORT_HPP

#include <string>

#include "host/take/take_builder.hpp"

namespace export_bvh_python {

// The plug-in the module writes through; plugin_error when there is none,
// or it cannot be loaded.
std::string const& plugin_path();

// Writes `take` (rotations already XYZ) to `path`. Safe from several
// threads at once. Throws output_error for the file, take_error when the
// plug-in refuses the take, plugin_error for the plug-in.
void write_through_plugin(take_export::take_type& take, std::string const& path);

} // namespace export_bvh_python

#endif
