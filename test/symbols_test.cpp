// What the built shared object offers a host's loader: its file name, its
// ELF class and machine, and its dynamic symbol table, read from the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"

namespace {

// Reads an ELF file whole into memory, reduces it to a class, a machine and a flat list of dynamic
// symbols, and compares these with what this test was itself built as. read_elf_file checks the
// identification bytes and picks the 32-bit or 64-bit instantiation of read_elf, which walks the
// section headers and turns each entry of a dynamic symbol section into a dynamic_symbol. A
// malformed file is reported by a std::runtime_error, not by a partial result. The tests share
// only the path in the fixture, and those that need the image parse it afresh.
struct dynamic_symbol {
    std::string name;
    unsigned char binding;
    unsigned char type;
    bool defined;
};

struct elf_image {
    unsigned char elf_class;
    unsigned machine;
    std::vector<dynamic_symbol> symbols;
};

// Copies a T from the image at offset, refusing to read past its end.
template <class T>
T read_at(std::string const& image, std::uint64_t offset) {
    // Testing offset first keeps the subtraction from wrapping, and no sum is formed that could
    // overflow. In a 100-byte image, offset 60 leaves 40 bytes, too few for a 64-byte Elf64_Ehdr,
    // so the read is refused.
    if (offset > image.size() || image.size() - offset < sizeof(T))
        throw std::runtime_error("ELF structure beyond the end of the file");
    T value;
    // The offset comes from the file and need not be aligned for T, so the bytes are copied rather
    // than read through a cast pointer. T has to be trivially copyable.
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

std::string string_at(std::string const& image, Elf64_Shdr const& table, std::uint64_t index) {
    if (index >= table.sh_size || table.sh_offset + table.sh_size > image.size())
        throw std::runtime_error("symbol name beyond its string table");
    auto const first = image.data() + table.sh_offset + index;
    // The scan is limited to what is left of the table, so a last name without a terminating null
    // stops at the table's end.
    auto const length = ::strnlen(first, static_cast<std::size_t>(table.sh_size - index));
    return std::string(first, length);
}

// The two classes differ only in field widths; widened section headers let
// the rest be written once.
template <class Header, class Section>
Elf64_Shdr section_at(std::string const& image, Header const& header, std::uint64_t index) {
    if (index >= header.e_shnum)
        throw std::runtime_error("section index out of range");
    // The 64-bit index makes the whole offset computation 64-bit, even for the 32-bit class with
    // its narrower header fields.
    auto const section = read_at<Section>(image, header.e_shoff + index * header.e_shentsize);
    // Fields not copied below stay zero; a caller that needs another one must add it here.
    Elf64_Shdr wide{};
    wide.sh_type = section.sh_type;
    wide.sh_link = section.sh_link;
    wide.sh_offset = section.sh_offset;
    wide.sh_size = section.sh_size;
    wide.sh_entsize = section.sh_entsize;
    return wide;
}

template <class Header, class Section, class Symbol>
elf_image read_elf(std::string const& image, unsigned char elf_class) {
    auto const header = read_at<Header>(image, 0);
    elf_image result{elf_class, header.e_machine, {}};
    // section_at steps by e_shentsize but copies a whole Section, so the two sizes must agree
    // before the first header is read.
    if (header.e_shentsize != sizeof(Section))
        throw std::runtime_error("unexpected section header size");
    for (std::uint64_t index = 0; index < header.e_shnum; ++index) {
        auto const table = section_at<Header, Section>(image, header, index);
        if (table.sh_type != SHT_DYNSYM)
            continue;
        if (table.sh_entsize != sizeof(Symbol))
            throw std::runtime_error("unexpected symbol entry size");
        // For a dynamic symbol section, sh_link is the section index of the string table holding
        // its names.
        auto const names = section_at<Header, Section>(image, header, table.sh_link);
        for (std::uint64_t offset = 0; offset < table.sh_size; offset += sizeof(Symbol)) {
            auto const symbol = read_at<Symbol>(image, table.sh_offset + offset);
            // st_info packs the binding into the high four bits and the type into the low four:
            // 0x12 gives 1, STB_GLOBAL, and 2, STT_FUNC. A symbol whose section index is SHN_UNDEF
            // has to be supplied by another object.
            result.symbols.push_back(
                {string_at(image, names, symbol.st_name), static_cast<unsigned char>(symbol.st_info >> 4),
                 static_cast<unsigned char>(symbol.st_info & 0xf), symbol.st_shndx != SHN_UNDEF});
        }
    }
    return result;
}

elf_image read_elf_file(std::string const& path) {
    std::string const image = test_support::read_file(path);
    // The size test comes first, so the class and data bytes indexed below are within the image.
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
        throw std::runtime_error(path + " is not an ELF file");
    // read_at copies bytes without swapping them, so the file's byte order has to be that of the
    // little-endian machines listed below.
    if (image[EI_DATA] != ELFDATA2LSB)
        throw std::runtime_error(path + " is not little-endian");
    switch (image[EI_CLASS]) {
    case ELFCLASS32:
        return read_elf<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(image, ELFCLASS32);
    case ELFCLASS64:
        return read_elf<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(image, ELFCLASS64);
    default:
        throw std::runtime_error(path + " has an unknown ELF class");
    }
}

// The class and machine this test was built for, which the plug-in must
// share to be loadable here.
constexpr unsigned char own_class = sizeof(void*) == 4 ? ELFCLASS32 : ELFCLASS64;
#if defined(__i386__)
constexpr unsigned own_machine = EM_386;
#elif defined(__x86_64__)
constexpr unsigned own_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned own_machine = EM_AARCH64;
#endif

class Symbols : public ::testing::Test {
protected:
    std::string const path_ = test_support::built_plugin_path();
};

TEST_F(Symbols, FileIsNamedForTheLoader) {
    EXPECT_EQ(std::filesystem::path(path_).filename(), "export_bvh.so");
}

TEST_F(Symbols, ClassAndMachineMatchTheHost) {
    auto const image = read_elf_file(path_);
    EXPECT_EQ(image.elf_class, own_class);
    EXPECT_EQ(image.machine, own_machine);
}

TEST_F(Symbols, EntryPointIsTheOnlyDefinedExport) {
    auto const image = read_elf_file(path_);
    ASSERT_FALSE(image.symbols.empty());
    std::vector<dynamic_symbol> exported;
    std::size_t imports = 0;
    for (auto const& symbol : image.symbols) {
        // Weak symbols count as exports just like global ones, so a stray inline function or
        // template instantiation with default visibility fails the test too.
        if (!symbol.defined)
            ++imports;
        else if (symbol.binding != STB_LOCAL)
            exported.push_back(symbol);
    }
    std::string listed;
    for (auto const& symbol : exported)
        listed += " " + symbol.name;
    // The message names whatever was exported, and the assertion stops the test before exported[0]
    // is read from an empty list.
    ASSERT_EQ(exported.size(), 1u) << "exported:" << listed;
    EXPECT_EQ(exported[0].name, "export_plugin_base");
    EXPECT_EQ(exported[0].binding, STB_GLOBAL);
    EXPECT_EQ(exported[0].type, STT_FUNC);
    // The plug-in uses the C++ runtime of the process it is loaded into.
    EXPECT_GT(imports, 0u);
}

} // namespace
