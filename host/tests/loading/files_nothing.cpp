// A plug-in whose entry point files no exporter at all.
#include "plugin/entry_point.hpp"

extern "C" void export_plugin_base(boost::extensions::factory_map&) {}
