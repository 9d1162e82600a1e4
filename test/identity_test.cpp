// The exporter's identity answers and lifetime, seen through the interface.
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;
// The four answers held as one value, so a single EXPECT_EQ compares them together and a mismatch
// prints all of them.
struct identity {
    int api_version;
    int plugin_api_version;
    std::string name;
    std::string description;

    bool operator==(identity const& other) const {
        return api_version == other.api_version && plugin_api_version == other.plugin_api_version &&
               name == other.name && description == other.description;
    }
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages;
// without it a mismatch would show as raw bytes.
void PrintTo(identity const& answers, std::ostream* out) {
    *out << answers.api_version << ", " << answers.plugin_api_version << ", \"" << answers.name << "\", \""
         << answers.description << '"';
}

// The braces fill the fields in declaration order, so the two versions, both int, must stay in
// this order: swapped, they would still compile.
identity identity_of(ZUV::imu::export_base const& exporter) {
    return {exporter.get_api_version(), exporter.get_plugin_api_version(), exporter.get_plugin_name(),
            exporter.get_plugin_description()};
}

identity const expected_identity{100000, 100000, "bvh", "Biovision BVH"};

TEST(Identity, FreshExporterAnswersItsConstants) {
    loaded_plugin plugin;
    auto exporter = plugin.create();
    EXPECT_EQ(exporter->get_api_version(), 100000);
    EXPECT_EQ(exporter->get_plugin_api_version(), 100000);
    // Exactly the format's short name, not the name it is filed under.
    EXPECT_EQ(exporter->get_plugin_name(), "bvh");
    EXPECT_EQ(exporter->get_plugin_description(), "Biovision BVH");
}

TEST(Identity, AnswersDoNotDependOnObjectOrTakes) {
    loaded_plugin plugin;
    scratch_dir dir;
    std::vector<exporter_ptr> exporters;
    for (int i = 0; i < 3; ++i)
        exporters.push_back(plugin.create());
    for (auto const& exporter : exporters)
        EXPECT_EQ(identity_of(*exporter), expected_identity);

    auto const take = two_joint_take(dir.file("take.bvh"));
    auto& worked = *exporters.front();
    ASSERT_TRUE(worked.copy_take_to_state(take));
    EXPECT_EQ(identity_of(worked), expected_identity);
    ASSERT_TRUE(worked.write_state_to_file(take));
    EXPECT_EQ(identity_of(worked), expected_identity);
    // A failing write is a working operation too.
    auto empty = take;
    // Only the copy is changed; a zero has_content makes the write return false.
    empty.has_content = 0;
    ASSERT_FALSE(worked.write_state_to_file(empty));
    EXPECT_EQ(identity_of(worked), expected_identity);
    // The second round includes the two exporters that never worked, so state shared between
    // objects would show here as well.
    for (auto const& exporter : exporters)
        EXPECT_EQ(identity_of(*exporter), expected_identity);
}

TEST(Identity, ObjectIsAnExportBvhAtTheInterfaceAddress) {
    loaded_plugin plugin;
    auto exporter = plugin.create();
    // The chain has single, non-virtual bases only: every class of it starts
    // at the object's own address.
    void const* const whole = dynamic_cast<void const*>(exporter.get());
    // dynamic_cast to void yields the address of the most derived object, so equality means the
    // export_base part lies at offset zero.
    EXPECT_EQ(whole, static_cast<void const*>(exporter.get()));
    EXPECT_EQ(static_cast<void const*>(static_cast<ZUV::plugin::base*>(exporter.get())), whole);
    // typeid on the dereferenced pointer reports the dynamic type. The literal is its Itanium ABI
    // mangled name, each part preceded by its length, such as 10 for export_bvh.
    EXPECT_STREQ(typeid(*exporter).name(), "N3ZUV3imu10export_bvhE");
}

} // namespace
