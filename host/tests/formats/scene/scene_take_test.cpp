// A scene becomes a take whose joints are where the source's are: rest
// rotations folded into the motion, importer helpers folded into their
// joints, meshes left out, names made fit for BVH, the file's axes turned
// to Y up; and a scene without motion or skeleton is refused in words.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/scene/scene_take.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/take/take_error.hpp"

namespace {

using namespace take_export;

double const h = std::sqrt(0.5);
quat const quarter_z{h, 0, 0, h}; // 90 degrees about Z
quat const quarter_x{h, h, 0, 0};

scene_node node(std::string name, std::optional<std::size_t> parent, vec3 translation,
                quat rotation = {1, 0, 0, 0}) {
    scene_node n;
    n.name = std::move(name);
    n.parent = parent;
    n.translation = translation;
    n.rotation = rotation;
    return n;
}

key_track<quat> turning(std::vector<double> times, std::vector<quat> values) {
    key_track<quat> track;
    track.times = std::move(times);
    track.values = std::move(values);
    return track;
}

// World positions of every joint at every frame, as a BVH reader poses
// the written file.
std::map<std::string, std::vector<point3>> world_positions(scene_take& scene) {
    convert_rotations(scene.take.take, scene.take.rotation_forms);
    forward_kinematics const kinematics(scene.take.take);
    std::map<std::string, std::vector<point3>> result;
    std::vector<take_export::joint_pose> poses;
    for (std::uint32_t frame = 0; frame < scene.take.take.frame_count; ++frame) {
        kinematics.pose(frame, poses);
        for (std::size_t j = 0; j < kinematics.joint_count(); ++j)
            result[kinematics.name(j)].push_back(poses[j].position);
    }
    return result;
}

void expect_near(point3 const& got, point3 const& expected) {
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], expected[c], 1e-6) << "axis " << c;
}

// Root at 1 up, turned 90 degrees about Z at rest; its child 1 along the
// root's X, so at (0, 2, 0); the root then turns a further 90 degrees.
scene_model turned_chain() {
    scene_model model;
    model.nodes = {node("Root", std::nullopt, {0, 1, 0}, quarter_z), node("Child", 0, {1, 0, 0}),
                   node("Tip", 1, {0, 0.5, 0})};
    scene_animation animation;
    animation.name = "turn";
    animation.channels.push_back({0, {}, turning({0, 1}, {quarter_z, {0, 0, 0, 1}}), {}});
    animation.channels.push_back({1, {}, turning({0, 1}, {{1, 0, 0, 0}, {1, 0, 0, 0}}), {}});
    model.animations.push_back(animation);
    return model;
}

TEST(SceneTake, JointsAreWhereTheSourcePutsThemWithRestRotationsFolded) {
    scene_take scene = take_from_scene(turned_chain(), {});
    ASSERT_EQ(scene.take.take.frame_count, 2u);
    auto const positions = world_positions(scene);
    expect_near(positions.at("Root")[0], {0, 1, 0});
    expect_near(positions.at("Child")[0], {0, 2, 0});
    // Tip, not animated, hangs below the animated Child: part of the tree.
    expect_near(positions.at("Tip")[0], {-0.5, 2, 0});
    // Turned by 180 degrees about Z.
    expect_near(positions.at("Child")[1], {-1, 1, 0});
    expect_near(positions.at("Tip")[1], {-1, 0.5, 0});
    EXPECT_NE(scene.description.find("\"turn\" sampled at its key times"), std::string::npos)
        << scene.description;
}

TEST(SceneTake, HelpersFoldIntoTheirJointsAndMeshesStayOut) {
    scene_model model = turned_chain();
    // A pivot helper between Root and Child carries a translation of its
    // own; a mesh hangs from Child.
    model.nodes = {node("Root", std::nullopt, {0, 1, 0}, quarter_z),
                   node("Child_$AssimpFbx$_Translation", 0, {0, 0, 1}), node("Child", 1, {1, 0, 0}),
                   node("Tip", 2, {0, 0.5, 0}), node("Body", 2, {0, 0, 0})};
    model.nodes[1].helper = true;
    model.nodes[4].content = true;
    model.animations[0].channels[1].node = 1; // the helper is what is keyed
    scene_take scene = take_from_scene(model, {});
    auto const positions = world_positions(scene);
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions.count("Body"), 0u);
    EXPECT_EQ(positions.count("Child_$AssimpFbx$_Translation"), 0u);
    expect_near(positions.at("Child")[0], {0, 2, 1});
}

TEST(SceneTake, SkinJointsAreTheSkeleton) {
    scene_model model = turned_chain();
    model.nodes.insert(model.nodes.begin(), node("Armature", std::nullopt, {0, 0, 5}));
    for (std::size_t i = 1; i < model.nodes.size(); ++i)
        model.nodes[i].parent = i - 1;
    for (auto& channel : model.animations[0].channels)
        ++channel.node;
    model.skin_joints = {2, 3};
    scene_take scene = take_from_scene(model, {});
    auto const positions = world_positions(scene);
    ASSERT_EQ(positions.size(), 2u);
    expect_near(positions.at("Child")[0], {0, 2, 5});
    expect_near(positions.at("Tip")[1], {-1, 0.5, 5});
}

TEST(SceneTake, MovingJointsGetPositionChannels) {
    scene_model model = turned_chain();
    key_track<vec3> sliding;
    sliding.times = {0, 1};
    sliding.values = {{1, 0, 0}, {3, 0, 0}};
    model.animations[0].channels[1].translation = sliding;
    scene_take scene = take_from_scene(model, {});
    auto const positions = world_positions(scene);
    expect_near(positions.at("Child")[0], {0, 2, 0});
    expect_near(positions.at("Child")[1], {-3, 1, 0});
}

TEST(SceneTake, ZUpFilesComeOutYUpAndScaled) {
    scene_model model = turned_chain();
    // Z up: file (x, y, z) is (x, z, -y) with Y up.
    model.to_y_up = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    model.nodes[0].rotation = {1, 0, 0, 0};
    model.nodes[0].translation = {0, 0, 1};
    model.animations[0].channels[0].rotation = turning({0, 1}, {{1, 0, 0, 0}, quarter_x});
    scene_request request;
    request.scale = 100;
    scene_take scene = take_from_scene(model, request);
    auto const positions = world_positions(scene);
    expect_near(positions.at("Root")[0], {0, 100, 0});
    expect_near(positions.at("Child")[0], {100, 100, 0});
    // Turned about the file's X: the tip, 0.5 along the file's Y, now
    // points up the file's Z, which is Y up.
    expect_near(positions.at("Tip")[1], {100, 150, 0});
}

TEST(SceneTake, NamesAreMadeValidAndUniqueWithAWarning) {
    scene_model model = turned_chain();
    model.nodes[0].name = "Left Arm";
    model.nodes[1].name = "Left_Arm";
    model.nodes[2].name = "";
    scene_take scene = take_from_scene(model, {});
    auto const positions = world_positions(scene);
    EXPECT_EQ(positions.count("Left_Arm"), 1u);
    EXPECT_EQ(positions.count("Left_Arm_2"), 1u);
    EXPECT_EQ(positions.count("joint_2"), 1u);
    ASSERT_EQ(scene.warnings.size(), 1u);
    EXPECT_NE(scene.warnings[0].find("\"Left Arm\" -> Left_Arm"), std::string::npos) << scene.warnings[0];
}

TEST(SceneTake, PicksAnAnimationByNameOrIndexAndListsTheOthers) {
    scene_model model = turned_chain();
    scene_animation second = model.animations[0];
    second.name = "";
    second.channels[0].rotation = turning({0, 0.5, 1}, {quarter_z, quarter_z, quarter_z});
    model.animations.push_back(second);

    scene_take first = take_from_scene(model, {});
    EXPECT_EQ(first.take.take.frame_count, 2u);
    ASSERT_EQ(first.warnings.size(), 1u);
    EXPECT_NE(first.warnings[0].find("\"animation_1\""), std::string::npos) << first.warnings[0];

    for (char const* pick : {"animation_1", "1"}) {
        scene_request request;
        request.animation = pick;
        scene_take picked = take_from_scene(model, request);
        EXPECT_EQ(picked.take.take.frame_count, 3u) << pick;
        EXPECT_TRUE(picked.warnings.empty());
    }
    scene_request missing;
    missing.animation = "Run";
    try {
        take_from_scene(model, missing);
        ADD_FAILURE() << "took an animation that is not there";
    } catch (take_error const& error) {
        EXPECT_NE(
            std::string(error.what()).find("has no animation \"Run\"; it has \"turn\", \"animation_1\""),
            std::string::npos)
            << error.what();
    }
}

TEST(SceneTake, ADeepChainIsWalkedWithoutRecursion) {
    // 100,000 nodes in one chain, the deepest turning, a mesh at the top:
    // every node between the root and it is a joint.
    scene_model model;
    std::size_t const depth = 100000;
    model.nodes.push_back(node("Mesh", std::nullopt, {0, 0, 0}));
    model.nodes[0].content = true;
    for (std::size_t i = 1; i <= depth; ++i)
        model.nodes.push_back(node("n" + std::to_string(i), i - 1, {0, 0.001, 0}));
    scene_animation animation;
    animation.channels.push_back({depth, {}, turning({0, 1}, {{1, 0, 0, 0}, quarter_z}), {}});
    animation.channels.push_back({1, {}, turning({0, 1}, {{1, 0, 0, 0}, {1, 0, 0, 0}}), {}});
    model.animations.push_back(animation);
    scene_take const scene = take_from_scene(model, {});
    EXPECT_EQ(scene.take.take.nodes.size(), depth);
    EXPECT_EQ(scene.take.take.frame_count, 2u);
}

TEST(SceneTake, RefusesWhatMakesNoTakeInWords) {
    struct refusal {
        char const* what;
        scene_model model;
        char const* says;
    };
    scene_model still = turned_chain();
    still.animations.clear();
    scene_model nothing_moves = turned_chain();
    nothing_moves.animations[0].channels.clear();
    scene_model flat = turned_chain();
    flat.animations[0].channels[0].rotation.values.set(1, {0, 0, 0, 0});
    scene_model squashed = turned_chain();
    squashed.nodes[1].scale = {0, 0, 0};
    scene_model not_a_number = turned_chain();
    quat with_nan = not_a_number.animations[0].channels[1].rotation.values[0];
    with_nan[2] = std::nan("");
    not_a_number.animations[0].channels[1].rotation.values.set(0, with_nan);
    scene_model short_track = turned_chain();
    short_track.animations[0].channels[1].rotation.values.pop_back();
    scene_model orphan = turned_chain();
    orphan.nodes[0].parent = 2;
    scene_model stray = turned_chain();
    stray.animations[0].channels[0].node = 99;
    refusal const cases[] = {
        {"no animation", still, "has no animation"},
        {"no moving node and no skin", nothing_moves, "has no skeleton"},
        {"a rotation of length zero", flat, "length zero"},
        {"a zero scale", squashed, "scale of zero"},
        {"a key that is not a number", not_a_number, "not a finite number"},
        {"fewer values than times", short_track, "2 key times but 1 values"},
        {"a parent after its child", orphan, "comes before its parent"},
        {"a channel of no node", stray, "moves a node that is not there"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            take_from_scene(c.model, {});
            ADD_FAILURE() << "accepted";
        } catch (take_error const& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

} // namespace
