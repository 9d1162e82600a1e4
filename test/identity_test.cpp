// The exporter's identity answers and lifetime, seen through the interface.
#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"

namespace {

TEST(Identity, FreshExporterAnswersItsConstants) {
    test_support::loaded_plugin plugin;
    auto exporter = plugin.create();
    EXPECT_EQ(exporter->get_api_version(), 100000);
    EXPECT_EQ(exporter->get_plugin_api_version(), 100000);
    EXPECT_EQ(exporter->get_plugin_name(), "bvh");
    EXPECT_EQ(exporter->get_plugin_description(), "Biovision BVH");
}

} // namespace
