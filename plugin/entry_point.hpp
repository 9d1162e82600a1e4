// The one symbol an exporter plug-in exports. A host resolves it by its
// plain C name and calls it once with a factory map of its own, in which
// the plug-in files its creators. Plug-in and host both take its type from
// here, so the compiler holds them to the same contract: a C function cannot be
// overloaded, so a plug-in defining it extern "C" with another type does not
// compile.
#ifndef ZUV_PLUGIN_ENTRY_POINT_HPP
#define ZUV_PLUGIN_ENTRY_POINT_HPP

#include "plugin/factory_map.hpp"

namespace ZUV {
namespace plugin {

typedef void entry_point_function(boost::extensions::factory_map& factories);

// What a host turns the address it resolved into.
typedef entry_point_function* entry_point;

// The name a host resolves.
constexpr char entry_point_name[] = "export_plugin_base";

} // namespace plugin
} // namespace ZUV

// Exported from the plug-in whatever visibility it compiles with.
extern "C" __attribute__((visibility("default"))) ZUV::plugin::entry_point_function export_plugin_base;

#endif
