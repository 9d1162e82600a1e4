// take_export and a plug-in built for the other std::string: the mismatch
// is told from the plug-in's file before it is loaded, and refused with a
// message instead of the crash the first shared string would cause.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/loading/elf_needs.hpp"
#include "host/loading/string_abi.hpp"
#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export::string_abi;
using take_export_tests::directory_entries;
using take_export_tests::run_take_export;

constexpr string_abi other_abi =
    take_export::own_string_abi == string_abi::cxx11 ? string_abi::classic : string_abi::cxx11;

std::string const mismatch_message =
    std::string("take_export: ") + OTHER_ABI_PLUGIN + ": the plug-in is built for the " +
    take_export::describe(other_abi) + " and take_export for the " +
    take_export::describe(take_export::own_string_abi) +
    "; they cannot share strings: use the plug-in of take_export's own build\n";

TEST(PluginStringAbi, ExportWithTheOtherAbisPluginIsRefusedAndWritesNothing) {
    test_support::scratch_dir dir;
    auto const result = run_take_export({"--demo", "-o", dir.file("walk.bvh"), "--plugin", OTHER_ABI_PLUGIN});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, mismatch_message);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

TEST(PluginStringAbi, ListingTheOtherAbisPluginIsRefused) {
    auto const result = run_take_export({"--list", "--plugin", OTHER_ABI_PLUGIN});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, mismatch_message);
}

TEST(PluginStringAbi, ListShowsTheOwnPluginsAbiAndVersions) {
    auto const result = run_take_export({"--list"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string const block = std::string("plug-in ") + EXPORT_BVH_PLUGIN_PATH +
                              "\n  string ABI: " + take_export::describe(take_export::own_string_abi) +
                              "\n  symbol versions needed at least: ";
    auto const at = result.out.find(block);
    ASSERT_NE(at, std::string::npos) << result.out;
    std::string const versions = result.out.substr(at + block.size());
    for (char const* prefix : {"CXXABI_1.3", "GLIBC_2.", "GLIBCXX_3.4"})
        EXPECT_NE(versions.find(prefix), std::string::npos) << versions;
}

// Both built plug-ins, read as files, tell their own string.
TEST(PluginStringAbi, BuiltPluginsTellTheirAbi) {
    EXPECT_EQ(
        take_export::string_abi_of(take_export::read_elf_needs(EXPORT_BVH_PLUGIN_PATH).undefined_symbols),
        take_export::own_string_abi);
    EXPECT_EQ(take_export::string_abi_of(take_export::read_elf_needs(OTHER_ABI_PLUGIN).undefined_symbols),
              other_abi);
}

// A cut plug-in file is refused with a message, never loaded into a
// crash: cut inside its headers it is left to the loader's words, cut
// inside its segments (which the loader would map, and the first touch
// beyond the end kill the process) it is refused before loading. Cut only
// in what the loader does not map, it still loads.
TEST(PluginStringAbi, TruncatedPluginsAreRefusedWithAMessage) {
    std::string const image = test_support::read_file(EXPORT_BVH_PLUGIN_PATH);
    test_support::scratch_dir dir;
    std::string const path = dir.file("export_bvh.so");
    std::string const cut_short =
        "take_export: " + path + ": the file is cut short: its loadable segments reach past its end\n";
    for (std::size_t const length : {std::size_t{0}, std::size_t{10}, std::size_t{64}, std::size_t{4096},
                                     std::size_t{20000}, std::size_t{40000}}) {
        test_support::write_file(path, image.substr(0, length));
        auto const result = run_take_export({"--list", "--plugin", path});
        EXPECT_EQ(result.status, 1) << length;
        EXPECT_EQ(result.err.rfind("take_export: " + path + ": ", 0), 0u) << length << ": " << result.err;
        if (length >= 4096) {
            EXPECT_EQ(result.err, cut_short) << length;
        }
        EXPECT_EQ(result.out, "") << length;
    }
    test_support::write_file(path, image.substr(0, image.size() - 1));
    EXPECT_EQ(run_take_export({"--list", "--plugin", path}).status, 0);
}

struct symbols_case {
    char const* label;
    std::vector<std::string> symbols;
    string_abi expected;
};

class StringAbiOfSymbols : public ::testing::TestWithParam<symbols_case> {};

TEST_P(StringAbiOfSymbols, NamesTheStringTheSymbolsCall) {
    EXPECT_EQ(take_export::string_abi_of(GetParam().symbols), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, StringAbiOfSymbols,
    ::testing::Values(
        symbols_case{"Cxx11StringMember",
                     {"memcpy", "_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE9_M_createERmm"},
                     string_abi::cxx11},
        symbols_case{"Cxx11Stream",
                     {"_ZTVNSt7__cxx1119basic_ostringstreamIcSt11char_traitsIcESaIcEEE"},
                     string_abi::cxx11},
        symbols_case{"ClassicStringMember", {"_ZNSs4_Rep20_S_empty_rep_storageE"}, string_abi::classic},
        symbols_case{"ClassicConstMember", {"_ZNKSs4sizeEv"}, string_abi::classic},
        symbols_case{
            "ClassicStream", {"_ZTVSt19basic_ostringstreamIcSt11char_traitsIcESaIcEE"}, string_abi::classic},
        symbols_case{"NoStrings", {"memcpy", "_ZdlPv", "_ZNSo5flushEv"}, string_abi::unknown},
        symbols_case{"Both",
                     {"_ZNKSs4sizeEv", "_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE10_M_disposeEv"},
                     string_abi::unknown}),
    [](auto const& param_info) { return std::string(param_info.param.label); });

} // namespace
