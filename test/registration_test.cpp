// The plug-in's entry point seen from a host: what it files in the host's
// factory map, what it leaves alone, and what the filed creator hands out.
#include <cstddef>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;
using boost::extensions::factory_map;
using ZUV::imu::export_base;

typedef factory_map::map_holder<exporter_map> exporter_holder;
typedef export_base* (*exporter_creator)();

char const exporter_type_key[] = "PFPN3ZUV3imu11export_baseEvE";

// Creators a host files itself; distinct bodies, so that no linker folds them
// into one address.
template <int Tag>
export_base* host_creator() {
    static int calls = 0;
    calls += Tag;
    return nullptr;
}

// An interface of the host's own, filed under a type key of its own.
class other_interface {
public:
    virtual ~other_interface() = default;
};
typedef factory_map::name_map<other_interface> other_map;
typedef factory_map::map_holder<other_map> other_holder;
other_interface* other_creator() { return nullptr; }

// What the host can see of a map: every holder by key, and the names and
// creators of the exporter name map when there is one.
struct map_view {
    std::map<std::string, factory_map::generic_map_holder*> holders;
    std::map<std::string, exporter_creator> exporters;

    bool operator==(map_view const& other) const {
        return holders == other.holders && exporters == other.exporters;
    }
};

map_view view_of(factory_map const& map) {
    map_view view;
    for (auto const& entry : map.holders)
        view.holders.insert(entry);
    auto const found = map.holders.find(exporter_type_key);
    if (found != map.holders.end())
        for (auto const& entry : *static_cast<exporter_holder const*>(found->second))
            view.exporters.emplace(entry.first, entry.second.creator);
    return view;
}

exporter_holder& exporter_holder_in(factory_map& map) {
    auto const found = map.holders.find(exporter_type_key);
    if (found == map.holders.end())
        throw std::runtime_error("no exporter holder in the map");
    return *static_cast<exporter_holder*>(found->second);
}

// Files a holder the host made itself; the map owns it from here on.
template <class Holder>
Holder& file_host_holder(factory_map& map, std::string const& key) {
    auto* const holder = new Holder;
    map.holders[key] = holder;
    return *holder;
}

class Registration : public ::testing::Test {
protected:
    void register_into(factory_map& map) const { library_.registration()(map); }

    // Every map of a test is a local of the test body, so it and the holders
    // the plug-in allocated are gone before this closes the shared object.
    shared_object library_{built_plugin_path()};
};

TEST_F(Registration, EmptyMapGainsOneHolderWithOneName) {
    factory_map map;
    register_into(map);

    ASSERT_EQ(map.holders.size(), 1u);
    auto const& key = map.holders.begin()->first;
    EXPECT_EQ(key, exporter_type_key);
    EXPECT_EQ(key, typeid(export_base * (*)()).name());
    EXPECT_EQ(key, factory_map::type_key<export_base>());
    ASSERT_NE(map.holders.begin()->second, nullptr);

    auto& names = exporter_holder_in(map);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->first, "export_bvh");
    ASSERT_NE(names.begin()->second.creator, nullptr);
    exporter_ptr exporter(names.begin()->second.creator());
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->get_plugin_name(), "bvh");
}

TEST_F(Registration, ExistingHolderIsFilledInPlace) {
    factory_map map;
    auto& names = file_host_holder<exporter_holder>(map, exporter_type_key);
    names["export_fbx"].creator = &host_creator<1>;
    names["export_c3d"].creator = &host_creator<2>;
    names["unfilled"];
    map_view const before = view_of(map);

    register_into(map);

    ASSERT_EQ(map.holders.size(), 1u);
    EXPECT_EQ(map.holders.begin()->second, static_cast<factory_map::generic_map_holder*>(&names));
    map_view after = view_of(map);
    ASSERT_EQ(after.exporters.count("export_bvh"), 1u);
    EXPECT_NE(after.exporters.at("export_bvh"), nullptr);
    after.exporters.erase("export_bvh");
    EXPECT_EQ(after, before);
}

TEST_F(Registration, HoldersUnderOtherKeysAreLeftAlone) {
    factory_map map;
    auto& others = file_host_holder<other_holder>(map, factory_map::type_key<other_interface>());
    others["export_bvh"].creator = &other_creator;
    // Keys that differ from the exporter's only slightly name other entries.
    std::vector<std::string> const near_keys = {
        "PFPN3ZUV3imu11export_baseEv", "PFPN3ZUV3imu11export_baseEvE ", "pfpn3zuv3imu11export_baseeve"};
    for (auto const& key : near_keys)
        file_host_holder<exporter_holder>(map, key)["kept"].creator = &host_creator<3>;
    map_view const before = view_of(map);

    register_into(map);

    ASSERT_EQ(map.holders.size(), before.holders.size() + 1);
    for (auto const& entry : before.holders)
        EXPECT_EQ(map.holders.at(entry.first), entry.second) << entry.first;
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others["export_bvh"].creator, &other_creator);
    for (auto const& key : near_keys) {
        auto const& names = *static_cast<exporter_holder*>(map.holders.at(key));
        ASSERT_EQ(names.size(), 1u) << key;
        EXPECT_EQ(names.begin()->first, "kept");
        EXPECT_EQ(names.begin()->second.creator, &host_creator<3>);
    }
    EXPECT_EQ(exporter_holder_in(map).size(), 1u);
}

TEST_F(Registration, EarlierExporterEntryIsReplaced) {
    factory_map map;
    auto& names = file_host_holder<exporter_holder>(map, exporter_type_key);
    names["export_bvh"].creator = &host_creator<4>;

    register_into(map);

    ASSERT_EQ(names.size(), 1u);
    auto const creator = names["export_bvh"].creator;
    ASSERT_NE(creator, nullptr);
    EXPECT_NE(creator, &host_creator<4>);
    exporter_ptr exporter(creator());
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->get_plugin_description(), "Biovision BVH");
}

TEST_F(Registration, SecondCallLeavesTheMapAsTheFirstDid) {
    factory_map map;
    file_host_holder<other_holder>(map, factory_map::type_key<other_interface>())["x"].creator =
        &other_creator;
    register_into(map);
    map_view const after_first = view_of(map);

    register_into(map);

    EXPECT_EQ(view_of(map), after_first);
}

TEST_F(Registration, NamesMatchByExactContent) {
    factory_map map;
    auto& names = file_host_holder<exporter_holder>(map, exporter_type_key);
    std::vector<std::string> const look_alikes = {"Export_bvh",  "EXPORT_BVH", "export_bvh ",
                                                  " export_bvh", "export_bv",  "export_bvh\n"};
    for (auto const& name : look_alikes)
        names[name].creator = &host_creator<5>;

    register_into(map);

    EXPECT_EQ(names.size(), look_alikes.size() + 1);
    for (auto const& name : look_alikes)
        EXPECT_EQ(names[name].creator, &host_creator<5>) << '"' << name << '"';
    ASSERT_EQ(names.count("export_bvh"), 1u);
    EXPECT_NE(names["export_bvh"].creator, &host_creator<5>);
}

TEST_F(Registration, EveryCreatorCallMakesANewObject) {
    factory_map map;
    register_into(map);
    auto const creator = exporter_holder_in(map).at("export_bvh").creator;
    ASSERT_NE(creator, nullptr);

    std::vector<exporter_ptr> exporters;
    std::set<export_base*> addresses;
    for (int i = 0; i < 4; ++i) {
        exporters.emplace_back(creator());
        ASSERT_NE(exporters.back(), nullptr);
        addresses.insert(exporters.back().get());
    }
    EXPECT_EQ(addresses.size(), exporters.size());
}

TEST_F(Registration, ExportersShareNoState) {
    factory_map map;
    register_into(map);
    auto const creator = exporter_holder_in(map).at("export_bvh").creator;
    exporter_ptr given(creator());
    exporter_ptr untouched(creator());
    scratch_dir dir;
    auto const take = two_joint_take(dir.file("given.bvh"));
    auto other_take = take;
    other_take.file_name = dir.file("untouched.bvh");

    ASSERT_TRUE(given->copy_take_to_state(take));
    ASSERT_TRUE(given->write_state_to_file(take));
    ASSERT_TRUE(untouched->write_state_to_file(other_take));

    std::string const full = two_joint_file_text();
    EXPECT_EQ(read_file(take.file_name), full);
    // Without a take of its own the second exporter has no hierarchy to write.
    EXPECT_EQ(read_file(other_take.file_name), "HIERARCHY\n" + full.substr(full.find("MOTION\n")));

    // And a take given to the second leaves the first's block as it was.
    auto tree = four_joint_take();
    tree.file_name = dir.file("tree.bvh");
    ASSERT_TRUE(untouched->copy_take_to_state(tree));
    ASSERT_TRUE(given->write_state_to_file(take));
    EXPECT_EQ(read_file(take.file_name), full);
}

// A holder of the host's that reports its own destruction.
class watched_holder : public factory_map::generic_map_holder {
public:
    explicit watched_holder(bool& destroyed) : destroyed_(destroyed) {}
    ~watched_holder() override { destroyed_ = true; }

private:
    bool& destroyed_;
};

TEST_F(Registration, MapReleasesItsHoldersThroughTheirDestructors) {
    bool destroyed = false;
    {
        factory_map map;
        map.holders["watched"] = new watched_holder(destroyed);
        register_into(map);
        ASSERT_EQ(map.holders.size(), 2u);
    }
    EXPECT_TRUE(destroyed);
}

} // namespace
