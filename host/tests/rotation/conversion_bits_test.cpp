// The conversion gives, bit for bit, what its scalar steps as they were
// (scalar_conversion_reference.hpp) give: the bases of many rotations at
// once, the choices that follow the frame before, and whole takes on any
// number of threads, over classes of inputs where a lane that took another
// rounding or another branch would show: unit and non-unit quaternions,
// ratios at the edges of the arc tangent's table, gimbal lock and near it,
// axes and signed zeros, jumps that leave the usual case, turns beyond
// what a 32-bit integer counts.
//
// Only where the lanes are (SSE2): without them the conversion is the
// scalar steps themselves, and on the i386 baseline's x87 the copy here,
// compiled apart, rounds its intermediates where its own registers spill,
// not where the library's do.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "host/rotation/basis_lanes.hpp"
#include "host/rotation/continuity_pass.hpp"
#include "host/rotation/continuous_xyz.hpp"
#include "host/rotation/euler_quaternion.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "host/tests/rotation/rotation_checks.hpp"
#include "host/tests/rotation/scalar_conversion_reference.hpp"
#include "support/takes.hpp"

#ifdef __SSE2__

namespace {

using rotation_checks::quaternion;
using take_export::rotation_form;
using take_export::xyz_angles;
using take_export::xyz_basis;

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string text_of(quaternion const& q) {
    char text[160];
    std::snprintf(text, sizeof text, "[%a, %a, %a, %a]", q.w, q.x, q.y, q.z);
    return text;
}

quaternion scaled(quaternion const& q, double factor) {
    return {q.w * factor, q.x * factor, q.y * factor, q.z * factor};
}

quaternion from_xyz(double x, double y, double z) {
    return take_export::quaternion_from_euler_degrees(rotation_form::xyz, x, y, z);
}

// A rotation whose pair (w + y, x + z) or (w - y, x - z) or whose middle
// angle has a ratio within a hair of an odd sixteenth, either way round
// and in any quadrant: where the arc tangent's table changes row.
quaternion at_table_edge(std::mt19937_64& random) {
    std::uniform_int_distribution<int> sixteenth(0, 7), which(0, 5), sign(0, 1);
    std::uniform_real_distribution<double> hair(-1e-9, 1e-9), length(0.2, 1.4);
    double const ratio = (2 * sixteenth(random) + 1) / 16.0 + hair(random);
    int const pick = which(random);
    double a = length(random), b = a * ratio;
    if (pick % 2)
        std::swap(a, b);
    a = sign(random) ? -a : a;
    b = sign(random) ? -b : b;
    std::uniform_real_distribution<double> other(-1, 1);
    double const c = other(random), d = other(random);
    // cosine, sine of the chosen pair; the other pair free.
    double c0 = a, s0 = b, c1 = c, s1 = d;
    if (pick >= 2 && pick < 4) {
        c0 = c;
        s0 = d;
        c1 = a;
        s1 = b;
    }
    quaternion q{(c0 + c1) / 2, (s0 + s1) / 2, (c0 - c1) / 2, (s0 - s1) / 2};
    if (pick >= 4) {
        // The middle angle: sin Y = 2 (w y + x z), cos Y = |pair| |pair|;
        // a rotation about Y alone with tan Y at the edge.
        double const angle = std::atan2(b, std::fabs(a));
        q = {std::cos(angle / 2), 0, std::sin(angle / 2), 0};
    }
    return rotation_checks::normalized(q);
}

struct quaternion_class {
    char const* label;
    // The quaternions of the class; `random` for those drawn.
    std::function<std::vector<quaternion>(std::mt19937_64& random)> make;
};

void PrintTo(quaternion_class const& c, std::ostream* out) { *out << c.label; }

std::vector<quaternion> drawn(std::mt19937_64& random, std::function<quaternion(std::mt19937_64&)> draw,
                              int count = 40001) {
    std::vector<quaternion> all;
    for (int i = 0; i < count; ++i)
        all.push_back(draw(random));
    return all;
}

// Every quaternion of components from a small set: the axes, half turns,
// quarter turns and their signs, zeros of both signs, subnormals.
std::vector<quaternion> axes_and_signed_zeros() {
    double const h = std::sqrt(0.5);
    std::vector<double> const values{0.0, -0.0, 1, -1, 0.5, -0.5, h, -h, 5e-324, -1e-300};
    std::vector<quaternion> all;
    for (double w : values)
        for (double x : values)
            for (double y : values)
                for (double z : values)
                    all.push_back({w, x, y, z});
    return all;
}

std::vector<quaternion_class> const quaternion_classes{
    {"Unit", [](std::mt19937_64& r) { return drawn(r, rotation_checks::random_rotation); }},
    {"NonUnitLengths",
     [](std::mt19937_64& r) {
         return drawn(r, [](std::mt19937_64& random) {
             std::uniform_real_distribution<double> squared(0.81, 1.21);
             return scaled(rotation_checks::random_rotation(random), std::sqrt(squared(random)));
         });
     }},
    {"NearLock",
     [](std::mt19937_64& r) {
         return drawn(r, [](std::mt19937_64& random) {
             std::uniform_real_distribution<double> free(-720, 720), exponent(-14, 1), side(0, 1);
             double const off = std::exp2(exponent(random) * 3.3) * (side(random) < 0.5 ? -1 : 1);
             double const lock = side(random) < 0.5 ? 90 : -90;
             return from_xyz(free(random), lock + (side(random) < 0.2 ? 0 : off), free(random));
         });
     }},
    {"TableEdges", [](std::mt19937_64& r) { return drawn(r, at_table_edge); }},
    {"AxesAndSignedZeros", [](std::mt19937_64&) { return axes_and_signed_zeros(); }},
    {"TinyComponents",
     [](std::mt19937_64& r) {
         return drawn(r, [](std::mt19937_64& random) {
             std::uniform_real_distribution<double> exponent(-1074, -900), sign(-1, 1);
             auto tiny = [&] { return std::copysign(std::exp2(exponent(random)), sign(random)); };
             return quaternion{sign(random) < 0 ? -1.0 : 1.0, tiny(), tiny(), tiny()};
         });
     }},
};

bool same_bits(xyz_basis const& a, xyz_basis const& b) {
    return bits_of(a.sum) == bits_of(b.sum) && bits_of(a.difference) == bits_of(b.difference) &&
           bits_of(a.middle) == bits_of(b.middle) &&
           bits_of(a.sum_squared_length) == bits_of(b.sum_squared_length) &&
           bits_of(a.difference_squared_length) == bits_of(b.difference_squared_length);
}

std::string text_of(xyz_basis const& b) {
    char text[200];
    std::snprintf(text, sizeof text, "{%a, %a, %a, %a, %a}", b.sum, b.difference, b.middle,
                  b.sum_squared_length, b.difference_squared_length);
    return text;
}

// The widths of the lanes, each tried on its own; the conversion takes the
// widest the processor runs.
struct lane_width {
    char const* label;
    std::size_t lanes;
    void (*bases)(quaternion const*, double const*, std::size_t, xyz_basis*);
    std::size_t (*series_bases)(double const* const (&)[4], std::size_t, std::size_t, xyz_basis*);
};

std::vector<lane_width> const lane_widths{
    {"Pairs", 2, take_export::xyz_bases_in_pairs, take_export::series_bases_in_pairs},
#ifdef TAKE_EXPORT_QUAD_LANES
    {"Quads", 4, take_export::xyz_bases_in_quads, take_export::series_bases_in_quads},
#endif
};

void PrintTo(lane_width const& w, std::ostream* out) { *out << w.label; }

bool runs(lane_width const& width) { return width.lanes == 2 || take_export::quad_lanes_run(); }

class BasesOfManyRotations : public ::testing::TestWithParam<std::tuple<quaternion_class, lane_width>> {};

TEST_P(BasesOfManyRotations, AreTheScalarStepsBitForBit) {
    auto const& [c, width] = GetParam();
    if (!runs(width))
        GTEST_SKIP() << "the processor does not run " << width.label;
    std::mt19937_64 random(31);
    std::vector<quaternion> const qs = c.make(random);
    std::vector<double> squares;
    for (quaternion const& q : qs)
        squares.push_back(take_export::dot(q, q));
    // From each place in the lanes, and with each number left over for
    // the last lanes to fill with copies.
    for (std::size_t from = 0; from < 4; ++from) {
        std::size_t const count = (qs.size() / 4 - 2) * 4 + from;
        std::vector<xyz_basis> bases(count);
        width.bases(qs.data() + from, squares.data() + from, count, bases.data());
        for (std::size_t i = 0; i < count; ++i) {
            xyz_basis const theirs = scalar_reference::xyz_basis_of(qs[from + i], squares[from + i]);
            ASSERT_TRUE(same_bits(bases[i], theirs))
                << text_of(qs[from + i]) << ": " << text_of(bases[i]) << " vs " << text_of(theirs);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, BasesOfManyRotations,
                         ::testing::Combine(::testing::ValuesIn(quaternion_classes),
                                            ::testing::ValuesIn(lane_widths)),
                         [](auto const& test) {
                             return std::string(std::get<0>(test.param).label) + "In" +
                                    std::get<1>(test.param).label;
                         });

// A length that given_quaternion refuses at `frame` of a local quaternion's
// series, or none.
struct refused_length {
    char const* label;
    double w; // with x = y = z = 0
};

void PrintTo(refused_length const& r, std::ostream* out) { *out << r.label; }

class BasesFromSeries : public ::testing::TestWithParam<std::tuple<refused_length, lane_width>> {};

TEST_P(BasesFromSeries, AreTheScalarStepsUpToTheLanesOfARefusedLength) {
    auto const& [refused, width] = GetParam();
    if (!runs(width))
        GTEST_SKIP() << "the processor does not run " << width.label;
    std::mt19937_64 random(61);
    std::uniform_real_distribution<double> squared(0.81, 1.21);
    std::size_t const frames = 203;
    std::vector<std::vector<double>> series(4, std::vector<double>(frames));
    std::vector<quaternion> given(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        given[f] = scaled(rotation_checks::random_rotation(random), std::sqrt(squared(random)));
        series[0][f] = given[f].w;
        series[1][f] = given[f].x;
        series[2][f] = given[f].y;
        series[3][f] = given[f].z;
    }
    double const* const pointers[4] = {series[0].data(), series[1].data(), series[2].data(),
                                       series[3].data()};
    // given_quaternion's test of a length.
    auto const accepted = [](quaternion const& q) {
        double const s = take_export::dot(q, q);
        return s >= 0.81 && s <= 1.21;
    };
    for (std::size_t const first : {std::size_t{0}, std::size_t{1}, std::size_t{3}})
        for (std::size_t const at : {first, first + 1, first + 5, frames - 2, frames - 1}) {
            double const kept[4] = {series[0][at], series[1][at], series[2][at], series[3][at]};
            series[0][at] = refused.w;
            series[1][at] = series[2][at] = series[3][at] = 0;
            quaternion const put{refused.w, 0, 0, 0};
            std::size_t const count = frames - first;
            std::vector<xyz_basis> bases(count);
            std::size_t const done = width.series_bases(pointers, first, count, bases.data());
            // All of them, or up to the lanes of the refused one.
            std::size_t const expected = accepted(put) ? count : (at - first) / width.lanes * width.lanes;
            EXPECT_EQ(done, expected) << "from " << first << ", w = " << refused.w << " at " << at;
            for (std::size_t i = 0; i < done; ++i) {
                std::size_t const f = first + i;
                quaternion const q = f == at ? put : given[f];
                xyz_basis const theirs = scalar_reference::xyz_basis_of(q, take_export::dot(q, q));
                ASSERT_TRUE(same_bits(bases[i], theirs))
                    << "frame " << f << ": " << text_of(bases[i]) << " vs " << text_of(theirs);
            }
            for (std::size_t k = 0; k < 4; ++k)
                series[k][at] = kept[k];
        }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, BasesFromSeries,
    ::testing::Combine(::testing::Values(refused_length{"JustBelowPoint9", std::nextafter(0.9, 0.0) - 1e-9},
                                         refused_length{"AtPoint9", 0.9}, refused_length{"AtOnePoint1", 1.1},
                                         refused_length{"JustAboveOnePoint1", 1.1 + 1e-9},
                                         refused_length{"Zero", 0.0},
                                         refused_length{"NotANumber", std::nan("")},
                                         refused_length{"Infinite", HUGE_VAL}),
                       ::testing::ValuesIn(lane_widths)),
    [](auto const& test) {
        return std::string(std::get<0>(test.param).label) + "In" + std::get<1>(test.param).label;
    });

// Motions of a few joints: each joint's rotation at each frame.
struct motion_class {
    char const* label;
    std::function<quaternion(std::size_t joint, std::uint32_t frame, std::mt19937_64& random)> at;
    xyz_angles start; // every joint's angles before the first frame
};

void PrintTo(motion_class const& c, std::ostream* out) { *out << c.label; }

// A slow turn of every angle, different in each joint.
quaternion slow_turn(std::size_t j, std::uint32_t f, std::mt19937_64&) {
    return from_xyz(3.0 * f, 10.0 * static_cast<double>(j) + 0.5 * f, -2.0 * f);
}

std::vector<motion_class> const motion_classes{
    // Smooth, with the first angle many turns round: the usual case.
    {"Spinning",
     [](std::size_t j, std::uint32_t f, std::mt19937_64&) {
         double const t = f / 60.0, k = static_cast<double>(j + 1);
         return from_xyz(400 * t * k, 70 * std::sin(1.3 * t + k), 50 * std::sin(0.7 * t * k));
     },
     {}},
    // A new rotation every frame: the nearest turns often lose, and the
    // other family or the other turn wins.
    {"Jumping",
     [](std::size_t, std::uint32_t, std::mt19937_64& r) { return rotation_checks::random_rotation(r); },
     {}},
    // Through the lock and near it, where a combination is weakly fixed.
    {"ThroughTheLock",
     [](std::size_t j, std::uint32_t f, std::mt19937_64& r) {
         std::uniform_real_distribution<double> noise(-1e-7, 1e-7);
         double const t = f / 100.0, k = static_cast<double>(j + 1);
         double const y = 90 * std::cos(t * k) + (f % 3 == 0 ? noise(r) : 0);
         return from_xyz(30 * t * k, f % 5 == 0 ? std::copysign(90.0, y) : y, -20 * t);
     },
     {}},
    // Half turns from rest: two triples equally near.
    {"HalfTurns",
     [](std::size_t j, std::uint32_t f, std::mt19937_64&) {
         quaternion const turns[4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
         return turns[(j + f) % 4];
     },
     {}},
    // Angles grown by many turns, in each of the three angles: within 2^29
    // turns, where the lanes count turns in 32-bit integers; with sums of
    // turns beyond 2^31; with turns beyond 2^31 themselves.
    {"TurnsBelow2Pow29", slow_turn, {(0x1p28 - 1) * 360, (0x1p29 - 2) * 360, -(0x1p28 - 1) * 360}},
    {"TurnsBeyond2Pow29", slow_turn, {(0x1p30 + 0x1p29) * 360, 0, 0}},
    {"TurnsBeyond2Pow31", slow_turn, {0x1p31 * 360, 0x1p32 * 360, -0x1p30 * 360}},
    // Lengths of 0.9 to 1.1 with either sign, frame by frame.
    {"Unnormalised",
     [](std::size_t j, std::uint32_t f, std::mt19937_64& r) {
         std::uniform_real_distribution<double> squared(0.81, 1.21);
         double const t = f / 40.0, k = static_cast<double>(j + 1);
         return scaled(from_xyz(100 * t, 80 * std::sin(t * k), 200 * t * k),
                       (f % 2 ? -1 : 1) * std::sqrt(squared(r)));
     },
     {}},
};

class ChoicesFrameAfterFrame : public ::testing::TestWithParam<motion_class> {};

TEST_P(ChoicesFrameAfterFrame, AreTheScalarStepsBitForBit) {
    motion_class const& motion = GetParam();
    std::uint32_t const frames = 3001;
    // An odd and an even number of joints: the last one alone or paired.
    for (std::size_t const joints : {std::size_t{7}, std::size_t{8}}) {
        std::mt19937_64 random(41);
        std::vector<xyz_basis> bases(joints * frames);
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::size_t j = 0; j < joints; ++j) {
                quaternion const q = motion.at(j, f, random);
                bases[j * frames + f] = scalar_reference::xyz_basis_of(q, take_export::dot(q, q));
            }
        std::vector<std::vector<double>> values(3 * joints, std::vector<double>(frames));
        std::vector<take_export::angle_series> series;
        for (std::size_t j = 0; j < joints; ++j)
            series.push_back({j, values[3 * j].data(), values[3 * j + 1].data(), values[3 * j + 2].data(),
                              motion.start, 0});
        // In two calls, as the conversion's rounds make them.
        take_export::follow_frames(series.data(), series.data() + joints, bases.data(), frames, 0, 1000);
        take_export::follow_frames(series.data(), series.data() + joints, bases.data() + 1000, frames, 1000,
                                   frames);
        for (std::size_t j = 0; j < joints; ++j) {
            xyz_angles previous = motion.start;
            double largest = 0;
            for (std::uint32_t f = 0; f < frames; ++f) {
                previous = scalar_reference::xyz_closest_from_basis(bases[j * frames + f], previous);
                largest =
                    std::max({largest, std::fabs(previous.x), std::fabs(previous.y), std::fabs(previous.z)});
                ASSERT_TRUE(bits_of(values[3 * j][f]) == bits_of(previous.x) &&
                            bits_of(values[3 * j + 1][f]) == bits_of(previous.y) &&
                            bits_of(values[3 * j + 2][f]) == bits_of(previous.z))
                    << joints << " joints, joint " << j << ", frame " << f << ": " << values[3 * j][f] << " "
                    << values[3 * j + 1][f] << " " << values[3 * j + 2][f] << " vs " << previous.x << " "
                    << previous.y << " " << previous.z;
            }
            EXPECT_EQ(bits_of(series[j].largest), bits_of(largest)) << joints << " joints, joint " << j;
            EXPECT_EQ(bits_of(series[j].previous.x), bits_of(previous.x)) << joints << " joints, joint " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Motions, ChoicesFrameAfterFrame, ::testing::ValuesIn(motion_classes),
                         [](auto const& test) { return std::string(test.param.label); });

// Whole takes: a tree of joints in every form, one with no channels, local
// quaternions with and without a world_quaternion joint below them.
struct take_class {
    char const* label;
    std::vector<rotation_form> forms; // of the joints, the parents below
    std::vector<int> parents;
    motion_class const* motion;
};

void PrintTo(take_class const& c, std::ostream* out) { *out << c.label; }

test_support::take_type take_of(take_class const& c, std::uint32_t frames) {
    std::mt19937_64 random(51);
    test_support::take_type take;
    std::vector<test_support::joint_handle> nodes;
    for (std::size_t j = 0; j < c.forms.size(); ++j) {
        nodes.push_back(test_support::make_joint("J" + std::to_string(j), {0, 1, 0}));
        // Joint 1 has no rotation channels.
        if (j != 1)
            nodes[j]->rotation.assign(take_export::rotation_value_count(c.forms[j]),
                                      std::vector<double>(frames));
    }
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::size_t j = 0; j < c.forms.size(); ++j) {
            if (j == 1)
                continue;
            quaternion const q = c.motion->at(j, f, random);
            auto& group = nodes[j]->rotation;
            if (take_export::is_quaternion_form(c.forms[j])) {
                group[0][f] = q.w;
                group[1][f] = q.x;
                group[2][f] = q.y;
                group[3][f] = q.z;
            } else {
                // The quaternion's angles read in the joint's own order:
                // another rotation, as good an input.
                xyz_angles const a = scalar_reference::xyz_closest_from_basis(
                    scalar_reference::xyz_basis_of(q, take_export::dot(q, q)), {});
                group[0][f] = a.x;
                group[1][f] = a.y;
                group[2][f] = a.z;
            }
        }
    test_support::add_vertices(take.graph, nodes);
    for (std::size_t j = 1; j < c.parents.size(); ++j)
        boost::add_edge(static_cast<std::size_t>(c.parents[j]), j, take.graph);
    take.nodes = nodes;
    take.has_content = 1;
    take.frame_count = frames;
    take.frame_time = 1.0 / 120;
    return take;
}

motion_class const* motion_named(std::string const& label) {
    for (motion_class const& motion : motion_classes)
        if (label == motion.label)
            return &motion;
    throw std::invalid_argument("no motion " + label);
}

rotation_form const local_form = rotation_form::quaternion, world_form = rotation_form::world_quaternion,
                    zxy_form = rotation_form::zxy, xyz_form = rotation_form::xyz;

std::vector<take_class> const take_classes{
    {"LocalQuaternionsSpinning",
     {local_form, local_form, local_form, local_form, local_form, local_form, local_form, local_form,
      local_form},
     {-1, 0, 1, 2, 3, 0, 5, 6, 1},
     motion_named("Spinning")},
    {"LocalQuaternionsUnnormalised",
     {local_form, local_form, local_form, local_form, local_form, local_form, local_form},
     {-1, 0, 1, 2, 0, 4, 1},
     motion_named("Unnormalised")},
    {"LocalQuaternionsThroughTheLock",
     {local_form, local_form, local_form, local_form, local_form},
     {-1, 0, 1, 2, 1},
     motion_named("ThroughTheLock")},
    {"MixedFormsJumping",
     {local_form, xyz_form, world_form, local_form, world_form, zxy_form, local_form, local_form},
     {-1, 0, 1, 2, 3, 0, 5, 6},
     motion_named("Jumping")},
    {"MixedFormsUnnormalised",
     {world_form, local_form, local_form, world_form, zxy_form, local_form, world_form},
     {-1, 0, 1, 2, 0, 4, 5},
     motion_named("Unnormalised")},
};

class WholeTakes : public ::testing::TestWithParam<std::tuple<take_class, unsigned>> {};

TEST_P(WholeTakes, AreConvertedAsTheScalarStepsBitForBit) {
    auto const& [c, threads] = GetParam();
    // Several rounds of blocks and spans, with a last block of odd length.
    std::uint32_t const frames = 4999;
    // The same take twice: its motion is drawn from a seed.
    test_support::take_type ours = take_of(c, frames), theirs = take_of(c, frames);
    auto const our_reaches = take_export::convert_rotations(ours, c.forms, threads);
    auto const their_reaches = scalar_reference::convert_rotations(theirs, c.forms);
    for (std::size_t j = 0; j < c.forms.size(); ++j) {
        auto const& a = ours.nodes[j]->rotation;
        auto const& b = theirs.nodes[j]->rotation;
        ASSERT_EQ(a.size(), b.size()) << j;
        for (std::size_t k = 0; k < a.size(); ++k)
            for (std::uint32_t f = 0; f < frames; ++f)
                ASSERT_EQ(bits_of(a[k][f]), bits_of(b[k][f]))
                    << "joint " << j << ", series " << k << ", frame " << f << ": " << a[k][f] << " vs "
                    << b[k][f];
    }
    ASSERT_EQ(our_reaches.size(), their_reaches.size());
    for (std::size_t i = 0; i < our_reaches.size(); ++i) {
        EXPECT_EQ(our_reaches[i].joint, their_reaches[i].joint);
        EXPECT_EQ(bits_of(our_reaches[i].largest), bits_of(their_reaches[i].largest)) << our_reaches[i].joint;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, WholeTakes,
                         ::testing::Combine(::testing::ValuesIn(take_classes),
                                            ::testing::Values(1u, 2u, 3u, 8u)),
                         [](auto const& test) {
                             return std::string(std::get<0>(test.param).label) +
                                    std::to_string(std::get<1>(test.param)) + "Threads";
                         });

} // namespace

#endif
