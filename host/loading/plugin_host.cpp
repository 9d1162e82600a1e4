/*
 * Inspects a plug-in's file before any of its code runs, loads it, and creates exporters from the
 * creators it files. The members of plugin_host are set up in their declared order:
 * checked_needs() reads the file, shared_library opens it, and the entry point then fills
 * factories_, which exporter_names() and create() search. Problems that the file check does not
 * judge are left to dlopen, whose message loader_message() fetches for the error.
 */
#include "host/loading/plugin_host.hpp"

#include <filesystem>
#include <system_error>

#include <dlfcn.h>
#include <elf.h>

#include "plugin/entry_point.hpp"

namespace take_export {

namespace {

// The ELF class and machine of this program: only a plug-in of the same
// can be loaded, and for any other the loader's own message says why.
constexpr unsigned char own_elf_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if defined(__x86_64__)
constexpr std::uint16_t own_machine = EM_X86_64;
#elif defined(__i386__)
constexpr std::uint16_t own_machine = EM_386;
#elif defined(__aarch64__)
constexpr std::uint16_t own_machine = EM_AARCH64;
#else
constexpr std::uint16_t own_machine = EM_NONE;
#endif

std::optional<elf_needs> checked_needs(std::string const& path) {
    std::optional<elf_needs> needs;
    try {
        needs = read_elf_needs(path);
    } catch (elf_error const&) {
        return needs;
    }
    if (!needs->segments_in_file)
        throw plugin_error(path + ": the file is cut short: its loadable segments reach past its end");
    if (needs->elf_class != own_elf_class || needs->machine != own_machine)
        return needs;
    // Symbols that name neither string type, or both, give unknown, which is let through: only a
    // clear mismatch is refused.
    string_abi const plugin_abi = string_abi_of(needs->undefined_symbols);
    if (plugin_abi != string_abi::unknown && plugin_abi != own_string_abi)
        throw plugin_error(path + ": the plug-in is built for the " + describe(plugin_abi) +
                           " and take_export for the " + describe(own_string_abi) +
                           "; they cannot share strings: use the plug-in of take_export's own build");
    return needs;
}

// dlerror() hands out a message once and then null, and may reuse its buffer, so the text is
// copied into a string at once.
std::string loader_message(std::string const& fallback) {
    char const* const message = ::dlerror();
    return message ? message : fallback;
}

} // namespace

// RTLD_NOW resolves the undefined symbols here, so a missing function fails the constructor
// instead of the first call that needs it.
shared_library::shared_library(std::string const& path)
    : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_)
        throw plugin_error(loader_message(path + ": cannot be loaded"));
}

shared_library::~shared_library() { ::dlclose(handle_); }

// Clears any older message first, so that the one reported belongs to this dlsym call. A null
// address counts as missing.
void* shared_library::symbol(char const* name) const {
    ::dlerror();
    void* const address = ::dlsym(handle_, name);
    if (!address)
        throw plugin_error(loader_message(std::string(name) + ": symbol not found"));
    return address;
}

plugin_host::plugin_host(std::string const& path) : path_(path), needs_(checked_needs(path)), library_(path) {
    // POSIX allows the object-to-function pointer conversion dlsym needs.
    auto const registration =
        reinterpret_cast<ZUV::plugin::entry_point>(library_.symbol(ZUV::plugin::entry_point_name));
    registration(factories_);
}

std::vector<std::string> plugin_host::exporter_names() {
    std::vector<std::string> names;
    // Having filed nothing for this interface gives an empty list here, but an error in create().
    auto const holder = factories_.holders.find(factories_.type_key<ZUV::imu::export_base>());
    if (holder == factories_.holders.end())
        return names;
    for (auto const& entry : factories_.map_for<ZUV::imu::export_base>())
        names.push_back(entry.first);
    return names;
}

exporter_ptr plugin_host::create(std::string const& name) {
    auto const holder = factories_.holders.find(factories_.type_key<ZUV::imu::export_base>());
    if (holder == factories_.holders.end())
        throw plugin_error(path_ + ": the plug-in filed no exporters");
    auto& exporters = factories_.map_for<ZUV::imu::export_base>();
    auto const entry = exporters.find(name);
    if (entry == exporters.end() || !entry->second.creator)
        throw plugin_error(path_ + ": the plug-in filed no exporter named " + name);
    exporter_ptr exporter(entry->second.creator());
    if (!exporter)
        throw plugin_error(path_ + ": the creator of " + name + " returned no exporter");
    return exporter;
}

std::string default_plugin_path() {
    std::error_code error;
    auto const program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "export_bvh.so";
    auto const directory = program.parent_path();
    auto const beside = directory / "export_bvh.so";
    auto const installed = directory / EXPORT_BVH_INSTALLED_PLUGIN;
    // The installed copy is used only when it exists and the one beside the program does not; with
    // neither, the path beside the program is returned.
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
        return installed.lexically_normal().string();
    return beside.string();
}

} // namespace take_export
