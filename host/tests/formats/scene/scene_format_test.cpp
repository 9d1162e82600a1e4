// Scene files are told by their first bytes, never by their names, and
// no JSON take or BVH file is taken for one.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/formats/scene/scene_format.hpp"

namespace {

using take_export::scene_format;
using take_export::scene_format_of;

// One head of a file and the format it must be told as; std::nullopt means that it is no scene
// file. head is a std::string rather than a char pointer so that it can hold NUL bytes.
struct sniff_case {
    char const* what;
    std::string head;
    std::optional<scene_format> format;
};

TEST(SceneFormat, TellsEachFormatByContent) {
    // The binary heads are built with their lengths, 8 and 23 bytes, since a plain literal would
    // end at its first NUL. The JSON takes hold the word asset as a nested key or as a string
    // value: only a key of the outermost object makes a text glTF, wherever it stands there.
    sniff_case const cases[] = {
        {"glTF JSON", R"({"asset": {"version": "2.0"}, "nodes": []})", scene_format::gltf},
        {"glTF JSON, asset not first",
         "\xef\xbb\xbf\n  {\"scene\": 0, \"nodes\": [{\"name\": \"a\"}], \"asset\": {}}", scene_format::gltf},
        {"GLB", std::string("glTF\x02\0\0\0", 8), scene_format::glb},
        {"FBX binary", std::string("Kaydara FBX Binary  \0\x1a\0", 23), scene_format::fbx},
        {"FBX ASCII", "; FBX 7.4.0 project file\n; ----\n", scene_format::fbx},
        {"Collada",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- made by hand -->\n<COLLADA xmlns=\"x\">",
         scene_format::collada},
        {"JSON take", R"({"frame_time": 0.03, "joints": [{"name": "Hips"}]})", std::nullopt},
        {"JSON take with a nested asset key", R"({"joints": [{"asset": 1}], "x": {"asset": 2}})",
         std::nullopt},
        {"JSON take with the word in a string", R"({"name": "asset", "joints": []})", std::nullopt},
        {"BVH", "HIERARCHY\nROOT Hips\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"XML of another kind", "<?xml version=\"1.0\"?><svg/>", std::nullopt},
        {"truncated GLB magic", "glT", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares optionals, so a wrong format fails as well as a missing one.
        EXPECT_EQ(scene_format_of(c.head), c.format);
    }
}

} // namespace
