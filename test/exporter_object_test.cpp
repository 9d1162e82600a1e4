// The exporter class itself, built into this test from the plug-in's
// sources: its place in the class chain and its one state member.
#include <string>
#include <type_traits>

#include <boost/noncopyable.hpp>
#include <gtest/gtest.h>

#include "bvh/export_bvh.hpp"
#include "imu/export_base.hpp"
#include "plugin/factory_map.hpp"
#include "plugin/object_ptr.hpp"
#include "plugin/plugin.hpp"
#include "support/takes.hpp"

namespace {

using ZUV::imu::export_base;
using ZUV::imu::export_bvh;
typedef ZUV::plugin::base plugin_base;
typedef ZUV::plugin::implementation<export_base> exporter_implementation;

// plugin::base <- export_base <- implementation<export_base> <- export_bvh,
// each base public except the private noncopyable root.
static_assert(std::is_abstract_v<plugin_base> && std::is_abstract_v<export_base> &&
              std::is_abstract_v<exporter_implementation> && !std::is_abstract_v<export_bvh>);
static_assert(std::is_polymorphic_v<export_base> && std::has_virtual_destructor_v<plugin_base> &&
              std::has_virtual_destructor_v<export_base>);
static_assert(std::is_convertible_v<export_bvh*, exporter_implementation*> &&
              std::is_convertible_v<exporter_implementation*, export_base*> &&
              std::is_convertible_v<export_base*, plugin_base*>);
static_assert(std::is_base_of_v<boost::noncopyable, plugin_base> &&
              !std::is_convertible_v<plugin_base*, boost::noncopyable*>);
static_assert(!std::is_copy_constructible_v<export_bvh> && !std::is_copy_assignable_v<export_bvh> &&
              !std::is_move_assignable_v<export_bvh> && !std::is_copy_assignable_v<export_base>);
// Nothing on the way down but the virtual table pointer; export_bvh adds
// its hierarchy text only.
static_assert(sizeof(export_base) == sizeof(void*) && sizeof(exporter_implementation) == sizeof(void*) &&
              sizeof(export_bvh) == sizeof(void*) + sizeof(std::string));

typedef ZUV::plugin::object_ptr<export_base> exporter_ptr;

// What the plug-in files as the creator.
exporter_ptr create() {
    return exporter_ptr(boost::extensions::create_function<export_base, export_bvh, void, void, void, void,
                                                           void, void, void>::create());
}

std::string const& text_of(exporter_ptr const& exporter) {
    return dynamic_cast<export_bvh&>(*exporter).hierarchy_text;
}

TEST(ExporterObject, CreatedObjectIsAnExportBvhWithoutHierarchy) {
    auto exporter = create();
    ASSERT_NE(dynamic_cast<export_bvh*>(exporter.get()), nullptr);
    EXPECT_EQ(text_of(exporter), "");
}

TEST(ExporterObject, ATakeGivenToOneObjectStaysWithIt) {
    auto given = create();
    auto other = create();
    auto const take = test_support::four_joint_take();
    ASSERT_TRUE(given->copy_take_to_state(take));
    EXPECT_EQ(text_of(given), test_support::four_joint_hierarchy_text());
    EXPECT_EQ(text_of(other), "");
}

} // namespace
