// Ownership of an object a plug-in created, for hosts: the object is
// released through its own destroy(), so that the plug-in's code frees what
// the plug-in allocated.
#ifndef ZUV_PLUGIN_OBJECT_PTR_HPP
#define ZUV_PLUGIN_OBJECT_PTR_HPP

#include <memory>

#include "plugin/plugin.hpp"

namespace ZUV {
namespace plugin {

struct destroy_object {
    void operator()(base* object) const { object->destroy(); }
};

// An exporter, for instance: object_ptr<ZUV::imu::export_base>.
template <class Interface>
using object_ptr = std::unique_ptr<Interface, destroy_object>;

} // namespace plugin
} // namespace ZUV

#endif
