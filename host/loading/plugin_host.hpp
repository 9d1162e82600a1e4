// Hosts an exporter plug-in: loads the shared object, lets it register in a
// factory map of our own, and creates exporters through what it filed.
// Teardown keeps the order the plug-in's code requires: exporters first
// (their owners go out of scope before the host), then the map's holders,
// then the shared object.
#ifndef TAKE_EXPORT_PLUGIN_HOST_HPP
#define TAKE_EXPORT_PLUGIN_HOST_HPP

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/loading/elf_needs.hpp"
#include "host/loading/string_abi.hpp"
#include "imu/export_base.hpp"
#include "plugin/factory_map.hpp"
#include "plugin/object_ptr.hpp"

namespace take_export {

// The loader's or the factory map's own words about a plug-in that cannot
// be used.
class plugin_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

typedef ZUV::plugin::object_ptr<ZUV::imu::export_base> exporter_ptr;

// An open shared object, closed with the object.
class shared_library {
public:
    explicit shared_library(std::string const& path);
    shared_library(shared_library const&) = delete;
    shared_library& operator=(shared_library const&) = delete;
    ~shared_library();

    // The address of a symbol; plugin_error with the loader's message when
    // it is missing.
    void* symbol(char const* name) const;

private:
    void* handle_;
};

class plugin_host {
public:
    // Reads what the plug-in needs and refuses one built for the other
    // std::string (it would crash on the first string it touches), then
    // loads it and calls its entry point once.
    explicit plugin_host(std::string const& path);

    // Names filed for the exporter interface, in the map's order.
    std::vector<std::string> exporter_names();

    // A new exporter from the creator filed under `name`.
    exporter_ptr create(std::string const& name);

    std::string const& path() const { return path_; }

    // What the plug-in's file says it needs; nothing when the file could
    // not be read as ELF (the loader then had the last word).
    std::optional<elf_needs> const& needs() const { return needs_; }

private:
    std::string path_;
    std::optional<elf_needs> needs_;
    // Declared before the map, so that the holders (whose destructors are
    // the plug-in's code) go before the library is closed.
    shared_library library_;
    boost::extensions::factory_map factories_;
};

// The plug-in next to the running program, or where an installation puts it.
std::string default_plugin_path();

} // namespace take_export

#endif
