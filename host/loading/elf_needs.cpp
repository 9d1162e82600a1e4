/*
 * Reads ELF structures straight from disk, gathers the symbol versions and undefined symbols they
 * list, and picks the highest version needed under each prefix. read_elf_needs() checks the
 * identification bytes and chooses the 32-bit or 64-bit form of read_needs(), which walks the
 * program headers first and the sections after. Offsets and sizes come from the file itself, so
 * elf_file::bytes(), object_in() and name_in() check them before use, and a bad one ends in
 * elf_error. highest_versions() works on the finished list alone, through parse_version() and
 * compare_version_numbers().
 */
#include "host/loading/elf_needs.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include <elf.h>

namespace take_export {

namespace {

// No table of a real plug-in comes near this; a larger one is refused
// rather than read into memory.
constexpr std::uint64_t largest_table = 64u << 20;

class elf_file {
public:
    explicit elf_file(std::string const& path) : path_(path), in_(path, std::ios::binary) {
        if (!in_)
            throw elf_error(path + ": cannot be opened for reading");
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
    }

    // The bytes [offset, offset + length), which must lie in the file.
    std::string bytes(std::uint64_t offset, std::uint64_t length) {
        // Subtracting once offset is known to be within the file avoids a sum that could wrap:
        // offset 2^64 - 8 with length 16 would add up to 8 and pass.
        if (length > largest_table || offset > size_ || size_ - offset < length)
            throw elf_error(path_ + ": truncated or malformed ELF file");
        std::string data(static_cast<std::size_t>(length), '\0');
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(data.data(), static_cast<std::streamsize>(length));
        if (!in_)
            throw elf_error(path_ + ": cannot be read");
        return data;
    }

    template <class T>
    T object(std::uint64_t offset) {
        std::string const data = bytes(offset, sizeof(T));
        T value;
        // The bytes of a string need not be aligned for T, so they are copied out, not read
        // through a cast pointer.
        std::memcpy(&value, data.data(), sizeof(T));
        return value;
    }

    std::string const& path() const { return path_; }
    std::uint64_t size() const { return size_; }

private:
    std::string path_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

template <class T>
T object_in(std::string const& table, std::uint64_t offset, std::string const& path) {
    if (offset > table.size() || table.size() - offset < sizeof(T))
        throw elf_error(path + ": malformed ELF table");
    T value;
    std::memcpy(&value, table.data() + static_cast<std::size_t>(offset), sizeof(T));
    return value;
}

// strnlen stops at the end of the table, so a last name without its terminating zero is cut there
// and not read beyond.
std::string name_in(std::string const& names, std::uint64_t offset, std::string const& path) {
    if (offset >= names.size())
        throw elf_error(path + ": name beyond its string table");
    auto const start = static_cast<std::size_t>(offset);
    return std::string(names.data() + start, ::strnlen(names.data() + start, names.size() - start));
}

// Both ELF classes in one walk; they differ in field widths only (the
// version structures are the same in both).
template <class Header, class Segment, class Section, class Symbol>
elf_needs read_needs(elf_file& file, unsigned char elf_class) {
    auto const header = file.object<Header>(0);
    elf_needs needs;
    needs.elf_class = elf_class;
    needs.machine = header.e_machine;
    if (header.e_phnum != 0 && header.e_phentsize != sizeof(Segment))
        throw elf_error(file.path() + ": unexpected program header size");
    std::string const segments = file.bytes(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Segment));
    for (std::uint64_t index = 0; index < header.e_phnum; ++index) {
        auto const segment = object_in<Segment>(segments, index * sizeof(Segment), file.path());
        // Counts the bytes the segment takes from the file, not its size in memory, which may be
        // larger for zero-filled data. In a file of 10000 bytes, a segment at 4096 with p_filesz
        // 8192 finds only 5904 left, so the walk stops.
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > file.size() || file.size() - segment.p_offset < segment.p_filesz)) {
            needs.segments_in_file = false;
            return needs;
        }
    }
    // Both tables are found through section headers; without those the two lists stay empty, which
    // is not an error.
    if (header.e_shnum == 0)
        return needs;
    if (header.e_shentsize != sizeof(Section))
        throw elf_error(file.path() + ": unexpected section header size");
    std::string const sections = file.bytes(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Section));
    auto const section = [&](std::uint64_t index) {
        if (index >= header.e_shnum)
            throw elf_error(file.path() + ": section index out of range");
        return object_in<Section>(sections, index * sizeof(Section), file.path());
    };
    auto const contents = [&](Section const& table) { return file.bytes(table.sh_offset, table.sh_size); };

    for (std::uint64_t index = 0; index < header.e_shnum; ++index) {
        Section const table = section(index);
        if (table.sh_type == SHT_DYNSYM) {
            std::string const symbols = contents(table);
            // In both kinds of table read here, sh_link is the index of the string table that
            // holds the names.
            std::string const names = contents(section(table.sh_link));
            for (std::uint64_t at = 0; at + sizeof(Symbol) <= symbols.size(); at += sizeof(Symbol)) {
                auto const symbol = object_in<Symbol>(symbols, at, file.path());
                // Entry 0 of a symbol table is a null symbol, undefined and nameless; the test of
                // st_name leaves it out.
                if (symbol.st_shndx == SHN_UNDEF && symbol.st_name != 0)
                    needs.undefined_symbols.push_back(name_in(names, symbol.st_name, file.path()));
            }
        } else if (table.sh_type == SHT_GNU_verneed) {
            std::string const entries = contents(table);
            std::string const names = contents(section(table.sh_link));
            // Each structure is at least 16 bytes: a chain longer than the
            // table holds structures is a loop.
            std::uint64_t const most_steps = entries.size() / 16 + 1;
            std::uint64_t at = 0;
            // The links are byte distances: vn_aux and vn_next count from the current need,
            // vna_next from the current aux. With vn_aux 16 and vna_next 16, a need at 0 has its
            // entries at 16 and 32. A next distance of 0 ends its chain.
            for (std::uint64_t file_steps = 0; file_steps < most_steps; ++file_steps) {
                auto const need = object_in<Elf32_Verneed>(entries, at, file.path());
                std::string const library = name_in(names, need.vn_file, file.path());
                std::uint64_t aux_at = at + need.vn_aux;
                for (unsigned count = 0; count < need.vn_cnt && count < most_steps; ++count) {
                    auto const aux = object_in<Elf32_Vernaux>(entries, aux_at, file.path());
                    needs.versions.push_back({library, name_in(names, aux.vna_name, file.path())});
                    if (aux.vna_next == 0)
                        break;
                    aux_at += aux.vna_next;
                }
                if (need.vn_next == 0)
                    break;
                at += need.vn_next;
            }
        }
    }
    return needs;
}

} // namespace

elf_needs read_elf_needs(std::string const& path) {
    elf_file file(path);
    std::string const ident = file.bytes(0, EI_NIDENT);
    if (std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0)
        throw elf_error(path + ": not an ELF file");
    // Structures are copied without swapping bytes, so the other byte order is refused before the
    // header is read.
    if (ident[EI_DATA] != ELFDATA2LSB)
        throw elf_error(path + ": not a little-endian ELF file");
    switch (ident[EI_CLASS]) {
    case ELFCLASS32:
        return read_needs<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr, Elf32_Sym>(file, ELFCLASS32);
    case ELFCLASS64:
        return read_needs<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr, Elf64_Sym>(file, ELFCLASS64);
    default:
        throw elf_error(path + ": unknown ELF class");
    }
}

version_number parse_version(std::string const& version) {
    version_number parsed;
    auto const separator = version.rfind('_');
    // A name with nothing after its last '_' goes back whole as the prefix, without numbers, as
    // does one that fails below, such as "GLIBC_PRIVATE".
    if (separator == std::string::npos || separator + 1 == version.size())
        return {version, {}};
    parsed.prefix = version.substr(0, separator);
    unsigned current = 0;
    bool digits = false;
    for (std::size_t i = separator + 1; i < version.size(); ++i) {
        char const c = version[i];
        // The bound keeps current from overflowing: 99999 can still take a digit and become at
        // most 999999, while a further digit after 100000 makes the whole name count as
        // unnumbered.
        if (c >= '0' && c <= '9' && current < 100000) {
            current = current * 10 + static_cast<unsigned>(c - '0');
            digits = true;
        } else if (c == '.' && digits) {
            parsed.numbers.push_back(current);
            current = 0;
            digits = false;
        } else {
            return {version, {}};
        }
    }
    // Catches a trailing dot, as in "GLIBC_2.".
    if (!digits)
        return {version, {}};
    parsed.numbers.push_back(current);
    return parsed;
}

int compare_version_numbers(std::vector<unsigned> const& left, std::vector<unsigned> const& right) {
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // A missing number counts as 0, so 3.4 equals 3.4.0 and is below 3.4.1.
        unsigned const a = i < left.size() ? left[i] : 0;
        unsigned const b = i < right.size() ? right[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

std::vector<std::string> highest_versions(std::vector<version_need> const& versions) {
    std::map<std::string, version_number> highest;
    for (auto const& need : versions) {
        version_number parsed = parse_version(need.version);
        // Names without numbers cannot be ordered and are left out of the result.
        if (parsed.numbers.empty())
            continue;
        auto const found = highest.find(parsed.prefix);
        // 3.4.9 gives way to 3.4.21, since 9 and 21 are compared as numbers. std::move is only a
        // cast, so the prefix is still there to serve as the key when the assignment takes parsed
        // over.
        if (found == highest.end() || compare_version_numbers(found->second.numbers, parsed.numbers) < 0)
            highest[parsed.prefix] = std::move(parsed);
    }
    std::vector<std::string> names;
    for (auto const& [prefix, number] : highest) {
        std::string name = prefix + "_";
        for (std::size_t i = 0; i < number.numbers.size(); ++i)
            name += (i ? "." : "") + std::to_string(number.numbers[i]);
        names.push_back(name);
    }
    return names;
}

} // namespace take_export
