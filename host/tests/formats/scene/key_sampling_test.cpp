// Where an animation is sampled (its own key times when evenly spaced,
// else a frame rate) and what a track holds between keys: linear with
// spherical interpolation of rotations, step, and cubic spline with the
// tangents.
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/scene/key_sampling.hpp"
#include "host/take/take_error.hpp"

namespace {

using namespace take_export;

scene_animation rotating(std::vector<double> times, std::vector<double> translation_times = {}) {
    scene_animation animation;
    animation.name = "a";
    node_motion motion{0, {}, {}, {}};
    motion.rotation.times = times;
    motion.rotation.values.assign(times.size(), quat{1, 0, 0, 0});
    motion.translation.times = translation_times;
    motion.translation.values.assign(translation_times.size(), vec3{0, 0, 0});
    animation.channels.push_back(motion);
    return animation;
}

TEST(KeySampling, EvenKeysAreTheFramesUnevenOnesGetTheRate) {
    // Single precision key times of 60 frames a second, as files hold them.
    std::vector<double> even;
    for (int i = 0; i < 600; ++i)
        even.push_back(static_cast<float>(10.0 + i / 60.0));
    sample_times const at_keys = choose_sample_times(rotating(even, even), 30, 1000000);
    EXPECT_EQ(at_keys.count, 600u);
    EXPECT_NEAR(at_keys.frame_time, 1 / 60.0, 1e-6);
    EXPECT_DOUBLE_EQ(at_keys.at(599), even[599]);

    // The tracks' own times, not a copy of them.
    scene_animation shared = rotating(even, even);
    shared.channels[0].translation.times = shared.channels[0].rotation.times;
    EXPECT_EQ(&choose_sample_times(shared, 30, 1000000).keys.list(),
              &shared.channels[0].rotation.times.list());
    // A key time twice is one frame.
    sample_times const twice = choose_sample_times(rotating({0, 1, 1, 2}), 30, 1000);
    EXPECT_EQ(twice.keys.list(), (std::vector<double>{0, 1, 2}));

    // Two tracks on one grid, keyed at different frames.
    sample_times const merged = choose_sample_times(rotating({0, 0.5, 1.0}, {0.25, 0.75}), 30, 1000);
    EXPECT_EQ(merged.count, 5u);
    EXPECT_DOUBLE_EQ(merged.frame_time, 0.25);

    sample_times const uneven = choose_sample_times(rotating({0, 0.1, 0.35, 1.0}), 30, 1000);
    EXPECT_TRUE(uneven.keys.empty());
    EXPECT_EQ(uneven.count, 31u);
    EXPECT_DOUBLE_EQ(uneven.at(30), 1.0);

    // The last key between two frames gets one more.
    sample_times const past = choose_sample_times(rotating({0, 0.01, 1.01}), 10, 1000);
    EXPECT_EQ(past.count, 12u);
}

TEST(KeySampling, RefusesKeysThatMakeNoTimeline) {
    struct refusal {
        char const* what;
        scene_animation animation;
        char const* says;
    };
    refusal const cases[] = {
        {"a time that is not a number", rotating({0, std::nan(""), 1}), "not a finite number"},
        {"times going back", rotating({0, 1, 0.5}), "go back in time"},
        {"no keys at all", rotating({}), "has no keys"},
        {"a timeline of 1e300 s", rotating({0, 0.1, 1e300}), "too many frames"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            choose_sample_times(c.animation, 30, 1000000);
            ADD_FAILURE() << "accepted";
        } catch (take_error const& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
    // Evenly spaced but more frames than memory holds.
    std::vector<double> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(i);
    EXPECT_THROW(choose_sample_times(rotating(many), 30, 99), take_error);
}

TEST(KeySampling, InterpolatesAsTheTrackSays) {
    key_track<vec3> track;
    track.times = {0, 1, 3};
    track.values = {{0, 0, 0}, {2, 4, 6}, {4, 4, 4}};
    track_reader<vec3> linear(track);
    EXPECT_EQ(linear.at(-1), (vec3{0, 0, 0}));
    EXPECT_EQ(linear.at(0.5), (vec3{1, 2, 3}));
    EXPECT_EQ(linear.at(2), (vec3{3, 4, 5}));
    EXPECT_EQ(linear.at(7), (vec3{4, 4, 4}));

    track.interpolation = key_interpolation::step;
    track_reader<vec3> step(track);
    EXPECT_EQ(step.at(0.999), (vec3{0, 0, 0}));
    EXPECT_EQ(step.at(1), (vec3{2, 4, 6}));
    EXPECT_EQ(step.at(2.9), (vec3{2, 4, 6}));

    // Cubic spline: in-tangent, value, out-tangent per key; tangents are
    // per second and scaled by the span (glTF's definition).
    key_track<vec3> cubic;
    cubic.interpolation = key_interpolation::cubic_spline;
    cubic.times = {0, 2};
    cubic.values = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {0, 0, 3}, {1, 1, 1}, {9, 9, 9}};
    track_reader<vec3> spline(cubic);
    vec3 const middle = spline.at(1);
    // s = 0.5: h00 = 0.5, h10 = 0.125 * 2, h01 = 0.5, h11 = -0.125 * 2.
    EXPECT_NEAR(middle[0], 0.5 * 0 + 0.25 * 1 + 0.5 * 1, 1e-12);
    EXPECT_NEAR(middle[1], 0.5, 1e-12);
    EXPECT_NEAR(middle[2], 0.5 - 0.75, 1e-12);
    EXPECT_EQ(spline.at(2), (vec3{1, 1, 1}));
}

TEST(KeySampling, RotationsTurnAlongTheShorterArc) {
    key_track<quat> track;
    track.times = {0, 1};
    double const h = std::sqrt(0.5);
    // 0 and 90 degrees about Z, the second given as its negative.
    track.values = {{1, 0, 0, 0}, {-h, 0, 0, -h}};
    track_reader<quat> reader(track);
    quat const half = reader.at(0.5);
    double const angle = 2 * std::atan2(std::fabs(half[3]), std::fabs(half[0]));
    EXPECT_NEAR(angle, M_PI / 4, 1e-12);
    EXPECT_NEAR(half[1], 0, 1e-12);
    EXPECT_NEAR(half[2], 0, 1e-12);
}

// Bit for bit, so that -0 and +0 count as different.
template <typename Value>
bool same_bits(Value const& a, Value const& b) {
    return std::memcmp(a.data(), b.data(), sizeof(Value)) == 0;
}

template <typename Value>
scene_animation animated_by(key_track<Value> const& track) {
    scene_animation animation;
    animation.name = "a";
    node_motion motion{0, {}, {}, {}};
    if constexpr (std::is_same_v<Value, quat>)
        motion.rotation = track;
    else
        motion.translation = track;
    animation.channels.push_back(motion);
    return animation;
}

// Reading a track at its own keys gives what reading it at their times
// gives, key by key and a block at a time; or is not taken at all.
template <typename Value>
void expect_keys_read_as_times(key_track<Value> const& track, bool at_keys) {
    sample_times const times = choose_sample_times(animated_by(track), 30, 1000);
    ASSERT_EQ(sampled_at_keys(track, times), at_keys);
    if (!at_keys)
        return;
    track_reader<Value> general(track);
    track_reader<Value> const fast(track);
    std::vector<Value> block(times.count);
    fast.at_keys(0, times.count, block.data());
    for (std::size_t k = 0; k < times.count; ++k) {
        SCOPED_TRACE("key " + std::to_string(k));
        Value const expected = general.at(times.at(k));
        EXPECT_TRUE(same_bits(fast.at_key(k), expected));
        EXPECT_TRUE(same_bits(block[k], expected));
    }
    // A block from the middle.
    if (times.count >= 3) {
        std::vector<Value> middle(2);
        fast.at_keys(1, 2, middle.data());
        EXPECT_TRUE(same_bits(middle[0], fast.at_key(1)));
        EXPECT_TRUE(same_bits(middle[1], fast.at_key(2)));
    }
}

TEST(KeySampling, KeysAreReadAsTheirTimesAre) {
    double const h = std::sqrt(0.5);
    key_interpolation const all[] = {key_interpolation::linear, key_interpolation::step,
                                     key_interpolation::cubic_spline};
    struct vector_case {
        char const* what;
        std::vector<double> times;
        std::vector<vec3> values; // one a key; a spline's tangents are made below
        bool at_keys;
    };
    vector_case const vectors[] = {
        // -0 before a positive value: a + (b - a) * 0 is +0 between the
        // first and the last key, -0 at both ends.
        {"negative zeros",
         {0, 1, 2, 3},
         {{-0.0, 1, -0.0}, {-0.0, -0.0, 2}, {-0.0, 5, -1}, {-0.0, 0, -0.0}},
         true},
        {"plain values", {0.5, 1.0, 1.5}, {{1, 2, 3}, {-4, 5, 6.25}, {7, 8, 9}}, true},
        {"two keys", {0, 1}, {{1, 2, 3}, {3, 2, 1}}, true},
        // Two keys at one time are one frame: the frames are not the keys.
        {"a key time twice", {0, 1, 1, 2}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, false},
    };
    for (auto const& c : vectors)
        for (key_interpolation interpolation : all) {
            SCOPED_TRACE(std::string(c.what) + ", interpolation " +
                         std::to_string(static_cast<int>(interpolation)));
            key_track<vec3> track;
            track.times = c.times;
            track.interpolation = interpolation;
            std::vector<vec3> values;
            for (vec3 const& v : c.values) {
                if (interpolation == key_interpolation::cubic_spline)
                    values.push_back({v[1], -0.0, v[0]});
                values.push_back(v);
                if (interpolation == key_interpolation::cubic_spline)
                    values.push_back({-0.0, v[2], 0.25});
            }
            track.values = values;
            expect_keys_read_as_times(track, c.at_keys);
        }

    std::vector<quat> const turns = {{1, 0, 0, 0}, {h, 0, 0, -h}, {0.5, -0.5, 0.5, -0.5}, {-h, -0.0, h, 0}};
    for (key_interpolation interpolation : all) {
        SCOPED_TRACE("rotations, interpolation " + std::to_string(static_cast<int>(interpolation)));
        key_track<quat> track;
        track.times = {0, 0.25, 0.5, 0.75};
        track.interpolation = interpolation;
        std::vector<quat> values;
        for (quat const& q : turns) {
            if (interpolation == key_interpolation::cubic_spline)
                values.push_back({0.1, 0.2, -0.0, 0.3});
            values.push_back(q);
            if (interpolation == key_interpolation::cubic_spline)
                values.push_back({-0.3, 0, 0.1, 0.2});
        }
        track.values = values;
        expect_keys_read_as_times(track, true);
    }

    // Times equal as numbers but not as bits (-0 and +0) are not taken
    // for the keys.
    key_track<vec3> signed_zero;
    signed_zero.times = {-0.0, 1, 2};
    signed_zero.values = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    sample_times other;
    other.keys = {0.0, 1, 2};
    other.count = 3;
    EXPECT_FALSE(sampled_at_keys(signed_zero, other));
    other.keys = {-0.0, 1, 2};
    EXPECT_TRUE(sampled_at_keys(signed_zero, other));
    // Sampled at a rate, never.
    sample_times const rate = choose_sample_times(rotating({0, 0.1, 0.35, 1.0}), 30, 1000);
    key_track<quat> uneven;
    uneven.times = {0, 0.1, 0.35, 1.0};
    uneven.values.assign(4, quat{1, 0, 0, 0});
    EXPECT_FALSE(sampled_at_keys(uneven, rate));
}

} // namespace