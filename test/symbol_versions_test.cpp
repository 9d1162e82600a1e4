// The oldest systems the plug-in loads on: every symbol version it needs
// is at most the baseline below (Ubuntu 18.04, Debian 10), read from the
// built file's version references. A change that pulls in a newer C or
// C++ runtime entry point fails here instead of at a user's dlopen.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/loading/elf_needs.hpp"
#include "support/loaded_plugin.hpp"

namespace {

using take_export::version_need;

// The highest version of each name space the plug-in may need.
std::map<std::string, std::vector<unsigned>> const baseline = {
    {"GLIBC", {2, 27}}, // glibc 2.27
    {"GLIBCXX", {3, 4, 25}}, // libstdc++ of GCC 8
    {"CXXABI", {1, 3, 11}}, // the same
    {"GCC", {7, 0, 0}}, // libgcc_s of GCC 8
};

// The needs above the baseline, or of a name space it does not know, as
// "library: version" lines.
std::string needs_above_baseline(std::vector<version_need> const& needs) {
    std::string above;
    for (auto const& need : needs) {
        auto const parsed = take_export::parse_version(need.version);
        auto const allowed = baseline.find(parsed.prefix);
        if (parsed.numbers.empty() || allowed == baseline.end() ||
            take_export::compare_version_numbers(parsed.numbers, allowed->second) > 0)
            above += need.library + ": " + need.version + "\n";
    }
    return above;
}

TEST(SymbolVersions, PluginNeedsNothingAboveTheBaseline) {
    auto const needs = take_export::read_elf_needs(test_support::built_plugin_path());
    EXPECT_EQ(needs_above_baseline(needs.versions), "");
}

// The reader sees what every C++ plug-in needs, so an empty list above does
// not come from reading nothing.
TEST(SymbolVersions, ReaderFindsTheRuntimesVersions) {
    auto const needs = take_export::read_elf_needs(test_support::built_plugin_path());
    std::map<std::string, bool> libraries;
    for (auto const& need : needs.versions)
        libraries[need.library] = true;
    EXPECT_TRUE(libraries.count("libc.so.6"));
    EXPECT_TRUE(libraries.count("libstdc++.so.6"));
    std::map<std::string, bool> prefixes;
    for (auto const& version : take_export::highest_versions(needs.versions))
        prefixes[take_export::parse_version(version).prefix] = true;
    EXPECT_TRUE(prefixes.count("GLIBC"));
    EXPECT_TRUE(prefixes.count("GLIBCXX"));
    EXPECT_TRUE(prefixes.count("CXXABI"));
}

// The check itself, on needs that lie on both sides of the baseline.
struct baseline_case {
    char const* label;
    char const* version;
    bool allowed;
};

class BaselineCheck : public ::testing::TestWithParam<baseline_case> {};

TEST_P(BaselineCheck, ComparesVersionNumbersNotText) {
    std::string const above = needs_above_baseline({{"libx.so", GetParam().version}});
    EXPECT_EQ(above.empty(), GetParam().allowed) << GetParam().version;
}

INSTANTIATE_TEST_SUITE_P(Versions, BaselineCheck,
                         ::testing::Values(baseline_case{"Glibc2Dot0", "GLIBC_2.0", true},
                                           baseline_case{"Glibc2Dot2Dot5", "GLIBC_2.2.5", true},
                                           baseline_case{"Glibc2Dot27", "GLIBC_2.27", true},
                                           baseline_case{"Glibc2Dot28", "GLIBC_2.28", false},
                                           baseline_case{"Glibc2Dot33", "GLIBC_2.33", false},
                                           baseline_case{"Glibc3Dot0", "GLIBC_3.0", false},
                                           baseline_case{"Glibcxx3Dot4", "GLIBCXX_3.4", true},
                                           baseline_case{"Glibcxx3Dot4Dot9", "GLIBCXX_3.4.9", true},
                                           baseline_case{"Glibcxx3Dot4Dot25", "GLIBCXX_3.4.25", true},
                                           baseline_case{"Glibcxx3Dot4Dot26", "GLIBCXX_3.4.26", false},
                                           baseline_case{"Glibcxx3Dot4Dot29", "GLIBCXX_3.4.29", false},
                                           baseline_case{"Cxxabi1Dot3Dot11", "CXXABI_1.3.11", true},
                                           baseline_case{"Cxxabi1Dot3Dot13", "CXXABI_1.3.13", false},
                                           baseline_case{"Gcc3Dot0", "GCC_3.0", true},
                                           baseline_case{"Gcc12Dot0Dot0", "GCC_12.0.0", false},
                                           baseline_case{"GlibcPrivate", "GLIBC_PRIVATE", false},
                                           baseline_case{"UnknownLibrary", "LIBFOO_1.0", false}),
                         [](auto const& param_info) { return std::string(param_info.param.label); });

} // namespace
