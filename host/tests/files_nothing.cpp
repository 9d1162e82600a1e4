// A plug-in whose entry point files no exporter at all.
#include <string>

#include "plugin/factory_map.hpp"

extern "C" __attribute__((visibility("default"))) void
export_plugin_base(boost::extensions::basic_factory_map<std::string>&) {}
