// What an ELF shared object needs from the process that loads it, read from
// the file without loading it: the symbol versions it requires of each
// library, and the names of the dynamic symbols it leaves undefined.
#ifndef TAKE_EXPORT_ELF_NEEDS_HPP
#define TAKE_EXPORT_ELF_NEEDS_HPP

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace take_export {

// A file that is not an ELF object this reader understands, or cannot be read.
class elf_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct version_need {
    std::string library; // as the object names it, e.g. "libc.so.6"
    std::string version; // e.g. "GLIBC_2.14"
};

struct elf_needs {
    unsigned char elf_class = 0; // ELFCLASS32 or ELFCLASS64
    std::uint16_t machine = 0; // EM_386, EM_X86_64, ...
    // False when a loadable segment reaches past the end of the file: the
    // loader would map it and the process die of SIGBUS on first touch.
    // Nothing else is read then.
    bool segments_in_file = true;
    std::vector<version_need> versions;
    std::vector<std::string> undefined_symbols;
};

// Reads the needs of the ELF object at path. Only the headers, the dynamic
// symbol table and the version references are read, each at most a bounded
// size, whatever the file.
elf_needs read_elf_needs(std::string const& path);

// A version name split at its last '_' and its dots: "GLIBCXX_3.4.25" is
// {"GLIBCXX", {3, 4, 25}}. Empty numbers when the name has no such form.
struct version_number {
    std::string prefix;
    std::vector<unsigned> numbers;
};
version_number parse_version(std::string const& version);

// Orders two number lists as version numbers (3.4 < 3.4.1 < 3.10).
int compare_version_numbers(std::vector<unsigned> const& left, std::vector<unsigned> const& right);

// For each version prefix the object needs (GLIBC, GLIBCXX, CXXABI, GCC,
// ...), its highest version, as "PREFIX_x.y.z", in order of prefix.
std::vector<std::string> highest_versions(std::vector<version_need> const& versions);

} // namespace take_export

#endif
