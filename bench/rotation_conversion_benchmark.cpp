// convert_rotations against the baseline (the conversion as it was, in
// baseline_rotation_conversion.hpp) on the built-in walk given as world
// quaternions, as local quaternions and as Z, X, Y Euler angles. Before any
// timing, both convert every case and must agree to a nanodegree; a
// larger difference fails the run. The summary gives the fastest run of each and the ratio.
//
//   rotation_conversion_benchmark [benchmark flags] [--frames=N] [--threads=N]
//
// Default 43200 frames (six minutes at 120 fps) of 21 joints; the current
// conversion on one thread unless --threads says more (the baseline has
// one).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "baseline_rotation_conversion.hpp"
#include "host/demo/demo_take.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "world_quaternion_take.hpp"

namespace {

using take_export::rotation_form;
using take_export::take_type;

struct take_case {
    char const* name;
    take_type take;
    std::vector<rotation_form> forms;
};

std::vector<take_case> make_cases(std::uint32_t frames) {
    take_type const angles = take_export::demo_take(frames, 120);
    std::vector<take_case> cases(3);
    cases[0].name = "world_quaternion";
    cases[0].take = bench_takes::quaternion_take(angles, true, cases[0].forms);
    cases[1].name = "quaternion";
    cases[1].take = bench_takes::quaternion_take(angles, false, cases[1].forms);
    // The walk's angles read as Z, X, Y: another rotation, as good a load.
    cases[2].name = "ZXY";
    cases[2].take = bench_takes::quaternion_take(angles, false, cases[2].forms);
    for (std::size_t j = 0; j < angles.nodes.size(); ++j) {
        if (angles.nodes[j]->rotation.empty())
            continue;
        cases[2].take.nodes[j]->rotation = angles.nodes[j]->rotation;
        cases[2].forms[j] = rotation_form::zxy;
    }
    return cases;
}

// A deep copy: the conversion rewrites the series in place.
take_type copy_of(take_type const& take) {
    take_type copy = take;
    for (auto& node : copy.nodes)
        node = boost::make_shared<take_type::node>(*node);
    return copy;
}

// The largest difference between two takes' rotation values, in degrees;
// infinite when their shapes differ.
double largest_difference(take_type const& a, take_type const& b) {
    double largest = 0;
    for (std::size_t j = 0; j < a.nodes.size(); ++j) {
        auto const& x = a.nodes[j]->rotation;
        auto const& y = b.nodes[j]->rotation;
        if (x.size() != y.size())
            return std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x[k].size() != y[k].size())
                return std::numeric_limits<double>::infinity();
            for (std::size_t f = 0; f < x[k].size(); ++f)
                largest = std::max(largest, std::fabs(x[k][f] - y[k][f]));
        }
    }
    return largest;
}

std::map<std::string, double> fastest;
unsigned threads = 1;

template <bool Baseline>
void convert(benchmark::State& state, take_case const* c) {
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        take_type take = copy_of(c->take);
        state.ResumeTiming();
        auto const start = std::chrono::steady_clock::now();
        if (Baseline)
            take_export::baseline::convert_rotations(take, c->forms);
        else
            take_export::convert_rotations(take, c->forms, threads);
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(take.nodes.front()->rotation.front().data());
        state.PauseTiming();
        take = take_type();
        state.ResumeTiming();
    }
    double const values =
        static_cast<double>(c->take.frame_count) * static_cast<double>(c->take.nodes.size());
    state.counters["ns_per_joint_frame"] = best * 1e9 / values;
    fastest[std::string(c->name) + (Baseline ? "/baseline" : "/current")] = best;
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t frames = 43200;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            frames = static_cast<std::uint32_t>(std::strtoul(argv[i] + 9, nullptr, 10));
        else if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = static_cast<unsigned>(std::strtoul(argv[i] + 10, nullptr, 10));
        else
            rest.push_back(argv[i]);
    }
    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());

    std::vector<take_case> const cases = make_cases(frames);
    for (auto const& c : cases) {
        take_type ours = copy_of(c.take), theirs = copy_of(c.take);
        take_export::convert_rotations(ours, c.forms, threads);
        take_export::baseline::convert_rotations(theirs, c.forms);
        // Both are exact to a few units in the last place; the walk's angles
        // stay within a few turns, where that is far below a nanodegree.
        double const difference = largest_difference(ours, theirs);
        std::printf("%s: largest difference from the baseline %.3g degrees\n", c.name, difference);
        if (!(difference <= 1e-9)) {
            std::fprintf(stderr,
                         "rotation_conversion_benchmark: %s: the conversion differs from the baseline\n",
                         c.name);
            return 1;
        }
    }
    for (auto const& c : cases) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/baseline").c_str(), convert<true>, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string(c.name) + "/current").c_str(), convert<false>, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("fastest runs, %u frames of %zu joints, current on %u thread%s:\n", frames,
                cases.front().take.nodes.size(), threads, threads == 1 ? "" : "s");
    for (auto const& c : cases) {
        double const old_time = fastest[std::string(c.name) + "/baseline"];
        double const new_time = fastest[std::string(c.name) + "/current"];
        if (old_time > 0 && new_time > 0)
            std::printf("  %-17s baseline %8.3f ms, current %8.3f ms, baseline / current %.2f\n", c.name,
                        old_time * 1e3, new_time * 1e3, old_time / new_time);
    }
    return 0;
}
