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

// Quaternions are written w first: cos(a/2), then the axis times sin(a/2). At 90 degrees both are
// sqrt(0.5), so h fills w and the one axis that turns.
double const h = std::sqrt(0.5);
quat const quarter_z{h, 0, 0, h}; // 90 degrees about Z
quat const quarter_x{h, h, 0, 0};

// The parent is an index into the model's nodes, so a test that inserts or reorders nodes must
// mend parents, channels and skin joints too. Scale, helper and content keep their defaults; tests
// that need them set them afterwards.
scene_node node(std::string name, std::optional<std::size_t> parent, vec3 translation,
                quat rotation = {1, 0, 0, 0}) {
    scene_node n;
    n.name = std::move(name);
    n.parent = parent;
    n.translation = translation;
    n.rotation = rotation;
    return n;
}

// Times and values go in side by side and their counts are not compared here. The refusal test
// counts on being able to leave a track with fewer values than times.
key_track<quat> turning(std::vector<double> times, std::vector<quat> values) {
    key_track<quat> track;
    track.times = std::move(times);
    track.values = std::move(values);
    return track;
}

// World positions of every joint at every frame, as a BVH reader poses
// the written file.
std::map<std::string, std::vector<point3>> world_positions(scene_take& scene) {
    // Joints may hold rotations from the parent or world orientations, so they are converted
    // before the kinematics are built from the take. The conversion is given the scene's own take,
    // which is why the scene is not const, and why a test that checks rotation_forms reads them
    // before calling this.
    convert_rotations(scene.take.take, scene.take.rotation_forms);
    forward_kinematics const kinematics(scene.take.take);
    std::map<std::string, std::vector<point3>> result;
    std::vector<take_export::joint_pose> poses;
    for (std::uint32_t frame = 0; frame < scene.take.take.frame_count; ++frame) {
        kinematics.pose(frame, poses);
        // Positions are gathered under the joint's name. Two joints sharing a name would run into
        // one series longer than the frame count, so the result is only meaningful when names are
        // unique.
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
    // At rest Tip's offset (0, 0.5, 0) is turned by Root's 90 degrees to (-0.5, 0, 0), which puts
    // Tip at (-0.5, 2, 0).
    model.nodes = {node("Root", std::nullopt, {0, 1, 0}, quarter_z), node("Child", 0, {1, 0, 0}),
                   node("Tip", 1, {0, 0.5, 0})};
    scene_animation animation;
    animation.name = "turn";
    // A channel lists its node, then its translation, rotation and scale tracks; an empty one
    // leaves the rest value standing. The second key, {0, 0, 0, 1}, is 180 degrees about Z, since
    // cos 90 is 0 and sin 90 is 1.
    animation.channels.push_back({0, {}, turning({0, 1}, {quarter_z, {0, 0, 0, 1}}), {}});
    // Child is keyed without turning, so it counts as animated while its motion comes from Root
    // alone. Other tests put a translation in this channel or let it stand for a helper.
    animation.channels.push_back({1, {}, turning({0, 1}, {{1, 0, 0, 0}, {1, 0, 0, 0}}), {}});
    model.animations.push_back(animation);
    return model;
}

TEST(SceneTake, JointsAreWhereTheSourcePutsThemWithRestRotationsFolded) {
    scene_take scene = take_from_scene(turned_chain(), {});
    // Keys at 0 and 1 give two frames. This is an ASSERT because the checks below index frame 1.
    ASSERT_EQ(scene.take.take.frame_count, 2u);
    auto const positions = world_positions(scene);
    expect_near(positions.at("Root")[0], {0, 1, 0});
    expect_near(positions.at("Child")[0], {0, 2, 0});
    // Tip, not animated, hangs below the animated Child: part of the tree.
    expect_near(positions.at("Tip")[0], {-0.5, 2, 0});
    // Turned by 180 degrees about Z.
    expect_near(positions.at("Child")[1], {-1, 1, 0});
    // Root's 180 degrees turn Child's (1, 0, 0) into (-1, 0, 0) and Tip's (0, 0.5, 0) into (0,
    // -0.5, 0). From Root at (0, 1, 0) that gives (-1, 1, 0), then (-1, 0.5, 0).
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
    // The flags are set by hand, as no importer runs here to set them.
    model.nodes[1].helper = true;
    model.nodes[4].content = true;
    // The index was 1 already, but with the new node list it means the helper; Child, now node 2,
    // has no channel of its own.
    model.animations[0].channels[1].node = 1; // the helper is what is keyed
    scene_take scene = take_from_scene(model, {});
    auto const positions = world_positions(scene);
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions.count("Body"), 0u);
    EXPECT_EQ(positions.count("Child_$AssimpFbx$_Translation"), 0u);
    // The helper's (0, 0, 1) and Child's (1, 0, 0) add up to (1, 0, 1) in Root's space. Root's 90
    // degrees make that (0, 1, 1), and Root's height lifts it to (0, 2, 1). A dropped helper would
    // leave z at 0.
    expect_near(positions.at("Child")[0], {0, 2, 1});
}

TEST(SceneTake, SkinJointsAreTheSkeleton) {
    scene_model model = turned_chain();
    // Inserting at the front moves each older node up by one, so the parents and channels that
    // refer to them are put right in the two loops below.
    model.nodes.insert(model.nodes.begin(), node("Armature", std::nullopt, {0, 0, 5}));
    for (std::size_t i = 1; i < model.nodes.size(); ++i)
        model.nodes[i].parent = i - 1;
    for (auto& channel : model.animations[0].channels)
        ++channel.node;
    // After the shift 2 and 3 are Child and Tip. Root is animated but no skin joint, so it must
    // not become a joint, yet its turn must still reach Child.
    model.skin_joints = {2, 3};
    scene_take scene = take_from_scene(model, {});
    auto const positions = world_positions(scene);
    ASSERT_EQ(positions.size(), 2u);
    // Both Armature's offset of 5 along Z and Root's height and turn have to be folded into Child,
    // the topmost joint left.
    expect_near(positions.at("Child")[0], {0, 2, 5});
    expect_near(positions.at("Tip")[1], {-1, 0.5, 5});
}

TEST(SceneTake, MovingJointsGetPositionChannels) {
    scene_model model = turned_chain();
    key_track<vec3> sliding;
    sliding.times = {0, 1};
    sliding.values = {{1, 0, 0}, {3, 0, 0}};
    // Child keeps its rotation track beside the new translation. The keyed translation replaces
    // the rest offset instead of adding to it: at the second key the offset is (3, 0, 0), which
    // Root's 180 degrees turn to (-3, 0, 0), one up from the ground.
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
    // The chain's rest pose was made for Y up, so Root is set anew: unturned, and 1 along the
    // file's Z.
    model.nodes[0].rotation = {1, 0, 0, 0};
    model.nodes[0].translation = {0, 0, 1};
    model.animations[0].channels[0].rotation = turning({0, 1}, {{1, 0, 0, 0}, quarter_x});
    scene_request request;
    // The scale applies to positions as well as the axes do: Root's (0, 0, 1) in the file becomes
    // (0, 1, 0), then (0, 100, 0).
    request.scale = 100;
    scene_take scene = take_from_scene(model, request);
    auto const positions = world_positions(scene);
    expect_near(positions.at("Root")[0], {0, 100, 0});
    expect_near(positions.at("Child")[0], {100, 100, 0});
    // Turned about the file's X: the tip, 0.5 along the file's Y, now
    // points up the file's Z, which is Y up.
    expect_near(positions.at("Tip")[1], {100, 150, 0});
}

// The vec3 counterpart of turning, used for translation tracks and scale tracks alike.
key_track<vec3> moving(std::vector<double> times, std::vector<vec3> values) {
    key_track<vec3> track;
    track.times = std::move(times);
    track.values = std::move(values);
    return track;
}

// Degrees times pi / 360 is half the angle in radians. Dividing by the axis's length lets callers
// pass axes such as {1, 1, 0}; an axis of length zero would divide by zero. For X and 90 degrees
// the result is quarter_x but for rounding.
quat turn_about(vec3 axis, double degrees) {
    double const half = degrees * M_PI / 360,
                 n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double const s = std::sin(half) / n;
    return {std::cos(half), axis[0] * s, axis[1] * s, axis[2] * s};
}

// A skinned figure under a turned and scaled armature: Hips, then a
// pivot helper with a turn and a translation of its own, Spine (scaled
// over the animation), Head and HeadTop; a Hand beside. Keys at 0, 0.5
// and 1 s.
scene_model figure(vec3 spine_rest_scale) {
    scene_model model;
    // Parents stand before their children. source_positions needs that order, since it reads the
    // parent's world matrix while going through the nodes once.
    model.nodes = {node("Armature", std::nullopt, {0, 0, 2}, turn_about({1, 0, 0}, 90)),
                   node("Hips", 0, {0, 1, 0}, quarter_z),
                   node("Spine_$AssimpFbx$_Rotation", 1, {0, 0.5, 0}, turn_about({0, 1, 0}, 30)),
                   node("Spine", 2, {0, 0.3, 0.1}, quarter_x),
                   node("Head", 3, {0.2, 0.4, 0}),
                   node("Hand", 1, {0.5, 0, 0}),
                   node("HeadTop", 4, {0, 0.2, 0.1})};
    // Armature is not a skin joint, so its turn, offset and doubling have no joint to live in and
    // must be folded into the joints below it.
    model.nodes[0].scale = {2, 2, 2};
    model.nodes[2].helper = true;
    model.nodes[3].scale = spine_rest_scale;
    // Hips, Spine, Head, Hand and HeadTop: five joints, with Armature and the helper left out.
    model.skin_joints = {1, 3, 4, 5, 6};
    // The four channels share these times, so key k means the same moment in each track and
    // source_positions can index values without interpolating.
    std::vector<double> const times{0, 0.5, 1};
    scene_animation animation;
    animation.name = "move";
    node_motion hips{1,
                     moving(times, {{0, 1, 0}, {0.5, 1.2, 0}, {1, 1, 0.3}}),
                     turning(times, {quarter_z, turn_about({1, 1, 0}, 40), turn_about({0, 1, 1}, -70)}),
                     {}};
    node_motion helper{
        2,
        {},
        turning(times, {turn_about({0, 1, 0}, 30), turn_about({1, 0, 1}, 20), turn_about({0, 0, 1}, 50)}),
        {}};
    // These keys replace Spine's rest scale, so spine_rest_scale does not enter the expected
    // positions. It matters for how the take is made, such as which rotation form is chosen.
    node_motion spine{3, {}, {}, moving(times, {{1, 1, 1}, {1.5, 1.5, 1.5}, {0.8, 0.8, 0.8}})};
    node_motion head{
        4, {}, turning(times, {{1, 0, 0, 0}, turn_about({1, 0, 0}, 60), turn_about({0, 1, 0}, 80)}), {}};
    animation.channels = {hips, helper, spine, head};
    model.animations.push_back(animation);
    return model;
}

// The source's world positions, Y up and scaled, from the nodes' matrices
// at a key.
std::map<std::string, point3> source_positions(scene_model const& model, std::size_t key, double scale) {
    std::vector<affine> world(model.nodes.size());
    std::map<std::string, point3> result;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        scene_node const& n = model.nodes[i];
        // The rest values stand in for whatever the channels do not key.
        vec3 translation = n.translation, size = n.scale;
        quat rotation = n.rotation;
        for (auto const& channel : model.animations[0].channels)
            if (channel.node == i) {
                if (!channel.translation.empty())
                    translation = channel.translation.values[key];
                if (!channel.rotation.empty())
                    rotation = channel.rotation.values[key];
                if (!channel.scale.empty())
                    size = channel.scale.values[key];
            }
        affine const local = compose(translation, rotation, size);
        world[i] = n.parent ? world[*n.parent] * local : local;
        // Axes and scale are applied to the finished world position only, so the matrices above
        // stay in the file's own space.
        vec3 const p = model.to_y_up * world[i].translation;
        result[n.name] = {p[0] * scale, p[1] * scale, p[2] * scale};
    }
    return result;
}

TEST(SceneTake, JointsFollowTheSourceThroughHelpersScalesAndAxes) {
    struct figure_case {
        char const* what;
        vec3 spine_scale;
        mat3 axes;
        // Rotations from the parent joint where the scales let them
        // compose, else world orientations.
        rotation_form form;
        double tolerance;
    };
    // This one is a plain rotation, with determinant 1. The next swaps Y and Z, with determinant
    // -1: it changes handedness, which no quaternion can express, so rotations need more than an
    // extra turn there.
    mat3 const z_up{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    mat3 const mirrored{{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
    // 0.99999994f is one step below 1 in single precision. Such a scale must still pass for
    // uniform, so parent quaternions are expected with a wider tolerance. The scale {1, 2, 0.5} is
    // far from uniform and calls for world orientations.
    figure_case const cases[] = {
        {"uniform scales", {1, 1, 1}, identity3(), rotation_form::quaternion, 1e-7},
        {"Z up", {1, 1, 1}, z_up, rotation_form::quaternion, 1e-7},
        {"mirroring axes", {1, 1, 1}, mirrored, rotation_form::quaternion, 1e-7},
        {"a scale off by single precision's rounding",
         {1, 0.99999994f, 1},
         z_up,
         rotation_form::quaternion,
         1e-4},
        {"a non-uniform scale", {1, 2, 0.5}, z_up, rotation_form::world_quaternion, 1e-7},
        {"a non-uniform scale and mirroring axes",
         {1, 2, 0.5},
         mirrored,
         rotation_form::world_quaternion,
         1e-7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        scene_model model = figure(c.spine_scale);
        model.to_y_up = c.axes;
        scene_request request;
        request.scale = 10;
        scene_take scene = take_from_scene(model, request);
        // Checked for each joint, also for those not below Spine: a case expects one form
        // throughout. It has to come before world_positions, which converts the rotations.
        for (rotation_form form : scene.take.rotation_forms)
            EXPECT_EQ(form, c.form);
        auto const positions = world_positions(scene);
        ASSERT_EQ(positions.size(), 5u);
        for (std::size_t key = 0; key < 3; ++key) {
            // The last argument must equal request.scale.
            auto const expected = source_positions(model, key, 10);
            for (auto const& [name, series] : positions) {
                SCOPED_TRACE(name + " at key " + std::to_string(key));
                // One frame for each key, at 0, 0.5 and 1 s, so a frame's number is also the key's
                // number. It guards the indexing below.
                ASSERT_EQ(series.size(), 3u);
                for (std::size_t axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(series[key][axis], expected.at(name)[axis], c.tolerance) << "axis " << axis;
            }
        }
    }
}

// A joint moved by a rotation alone is sampled by a shorter road than one
// that scales too. A scale track holding the rest scale changes nothing,
// so the two roads must give the same bits: here for the figure's Head,
// below the scaled Spine (so with offsets that change), keyed off unit
// length (so normalised), with a rest scale of its own.
TEST(SceneTake, AJointTurnedAloneComesOutAsOneThatAlsoScales) {
    mat3 const z_up{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    for (mat3 const& axes : {identity3(), z_up}) {
        scene_model alone = figure({1, 1, 1});
        alone.to_y_up = axes;
        alone.nodes[4].scale = {1.5, 1.5, 1.5};
        node_motion& head = alone.animations[0].channels[3];
        // The index relies on the order in which figure lists its channels; a change there would
        // otherwise lengthen another joint's keys.
        ASSERT_EQ(head.node, 4u);
        // Multiplying all four components leaves the rotation as it was and changes only the
        // length.
        auto const lengthened = [](quat q, double length) {
            for (double& c : q)
                c *= length;
            return q;
        };
        head.rotation =
            turning({0, 0.5, 1}, {lengthened({1, 0, 0, 0}, 1.04), lengthened(turn_about({1, 0, 0}, 60), 0.96),
                                  lengthened(turn_about({0, 1, 0}, 80), 1.03)});
        // Copied after the edits to alone, so the added scale track is the sole difference between
        // the two models.
        scene_model scaling = alone;
        scaling.animations[0].channels[3].scale =
            moving({0, 0.5, 1}, {{1.5, 1.5, 1.5}, {1.5, 1.5, 1.5}, {1.5, 1.5, 1.5}});
        scene_request request;
        request.scale = 10;
        scene_take const a = take_from_scene(alone, request), b = take_from_scene(scaling, request);
        ASSERT_EQ(a.take.take.nodes.size(), b.take.take.nodes.size());
        // Keeps the comparison from passing on an easier case: at least Head must have offsets for
        // each frame.
        bool head_offsets = false;
        for (std::size_t j = 0; j < a.take.take.nodes.size(); ++j) {
            auto const& x = *a.take.take.nodes[j];
            auto const& y = *b.take.take.nodes[j];
            SCOPED_TRACE(x.name);
            // Compared exactly, without a tolerance, so both roads must do the same arithmetic in
            // the same order.
            EXPECT_EQ(x.rotation, y.rotation);
            EXPECT_EQ(x.position, y.position);
            head_offsets = head_offsets || (x.name == "Head" && !x.position.empty());
        }
        EXPECT_TRUE(head_offsets) << "Head's offsets are to change with the Spine's scale";
    }
}

TEST(SceneTake, NamesAreMadeValidAndUniqueWithAWarning) {
    scene_model model = turned_chain();
    // "Left Arm" becomes Left_Arm, which the next node already bears, so that one gets a number
    // added. The empty name is replaced by joint_ and its index, 2. One warning covers the
    // renaming.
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
    // Three keys instead of two, so the frame count tells which animation was taken.
    second.channels[0].rotation = turning({0, 0.5, 1}, {quarter_z, quarter_z, quarter_z});
    model.animations.push_back(second);

    scene_take first = take_from_scene(model, {});
    EXPECT_EQ(first.take.take.frame_count, 2u);
    // Without a choice the first animation is taken, and the warning names the one passed over.
    // Having no name, it is called after its index.
    ASSERT_EQ(first.warnings.size(), 1u);
    EXPECT_NE(first.warnings[0].find("\"animation_1\""), std::string::npos) << first.warnings[0];

    for (char const* pick : {"animation_1", "1"}) {
        scene_request request;
        request.animation = pick;
        scene_take picked = take_from_scene(model, request);
        EXPECT_EQ(picked.take.take.frame_count, 3u) << pick;
        // A choice made on purpose leaves nothing to warn about.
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
    // Deep enough that a walk calling itself once for each node would risk running out of stack.
    std::size_t const depth = 100000;
    model.nodes.push_back(node("Mesh", std::nullopt, {0, 0, 0}));
    model.nodes[0].content = true;
    // The mesh has index 0, so node i is called "n" and i, and its parent is i - 1.
    for (std::size_t i = 1; i <= depth; ++i)
        model.nodes.push_back(node("n" + std::to_string(i), i - 1, {0, 0.001, 0}));
    scene_animation animation;
    animation.channels.push_back({depth, {}, turning({0, 1}, {{1, 0, 0, 0}, quarter_z}), {}});
    // n1 is keyed without turning, to make the skeleton begin there rather than at the deepest
    // node. That leaves 100,001 nodes less the mesh, or 100,000 joints.
    animation.channels.push_back({1, {}, turning({0, 1}, {{1, 0, 0, 0}, {1, 0, 0, 0}}), {}});
    model.animations.push_back(animation);
    scene_take const scene = take_from_scene(model, {});
    EXPECT_EQ(scene.take.take.nodes.size(), depth);
    EXPECT_EQ(scene.take.take.frame_count, 2u);
}

TEST(SceneTake, RefusesWhatMakesNoTakeInWords) {
    // Each model is turned_chain with one thing spoilt, so that the message found can be put down
    // to it. Only the part in says must match; the rest of the message is free.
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
    // Root's second key: a quaternion of length zero gives no direction and cannot be normalised.
    flat.animations[0].channels[0].rotation.values.set(1, {0, 0, 0, 0});
    scene_model squashed = turned_chain();
    squashed.nodes[1].scale = {0, 0, 0};
    scene_model not_a_number = turned_chain();
    // The key is taken out, changed and put back with set, the way these tests write a single key.
    quat with_nan = not_a_number.animations[0].channels[1].rotation.values[0];
    with_nan[2] = std::nan("");
    not_a_number.animations[0].channels[1].rotation.values.set(0, with_nan);
    scene_model short_track = turned_chain();
    short_track.animations[0].channels[1].rotation.values.pop_back();
    scene_model orphan = turned_chain();
    // Root now hangs from Tip, which stands later in the list and is its own descendant.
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
