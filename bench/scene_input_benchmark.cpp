// Converting a long glTF take against exporting the same take from
// memory, side by side in one run, as a ratio.
//
//   scene_input_benchmark [--minutes=M] [--fps=F] [--repetitions=R] [--output_dir=DIR] [--keep=1]
//
// The take: 60 joints (a spine and head of 12, four limbs of 12), each
// turning at rest and keyed every frame, the root moving too; 10 minutes
// at 30 frames a second by default (18,000 frames), as a binary glTF file
// in DIR (default /dev/shm, so that the disk does not enter the figures).
// Each repetition times (a) exporting the take from memory (angles ready),
// (a') converting the take as the reader hands it over (quaternions, in
// memory) and exporting it, and (b) reading the file
// (tinygltf and the scene glue), converting its rotations and exporting
// it, alternately, so that a busy machine slows all alike; rotations are
// converted on one thread, times are processor time of the process. The
// heap is set up first as take_export's main sets it up, so that every
// take's series lie where take_export puts them (by default glibc maps the
// series of the take made at start-up each on its own, and the exports of
// that take alone run faster for it: 5-10 ms). All exports write the same
// bytes (checked). --keep=1 leaves the input and
// the outputs in DIR, for comparing builds and measuring take_export on
// the same file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/take_benchmark_support.hpp"
#include "bvh/export_bvh.hpp"
#include "host/app/heap_for_series.hpp"
#include "host/formats/scene/assimp_scene.hpp"
#include "host/formats/scene/scene_take.hpp"
#include "host/formats/scene/tinygltf_scene.hpp"
#include "host/formats/take_input.hpp"
#include "host/rotation/rotation_conversion.hpp"

using take_benchmark::clock_type;
using take_benchmark::contents;
using take_benchmark::option;

namespace {

void export_to(take_export::take_type& take, std::string const& path) {
    take_benchmark::export_to(take, path, "scene_input_benchmark");
}

void put_floats(std::string& bin, std::vector<float> const& values) {
    std::size_t const at = bin.size();
    bin.resize(at + 4 * values.size());
    std::memcpy(bin.data() + at, values.data(), 4 * values.size());
}

std::array<float, 4> axis_angle(double x, double y, double z, double degrees) {
    double const n = std::sqrt(x * x + y * y + z * z), half = degrees * M_PI / 360;
    return {static_cast<float>(x / n * std::sin(half)), static_cast<float>(y / n * std::sin(half)),
            static_cast<float>(z / n * std::sin(half)), static_cast<float>(std::cos(half))};
}

// The take as a binary glTF file: JSON chunk, then the buffer.
void write_glb(std::string const& path, std::size_t frames, double fps) {
    using nlohmann::json;
    std::size_t const joints = 60;
    json nodes = json::array();
    for (std::size_t j = 0; j < joints; ++j) {
        // Joint 0 the root; 1-11 the spine and head; then four limbs of 12
        // hanging from spine joints 3, 3, 9 and 9.
        std::size_t const limb = j < 12 ? 0 : (j - 12) / 12 + 1, place = j < 12 ? j : (j - 12) % 12;
        auto const rest = axis_angle(1, static_cast<double>(j % 3), 0.5, 10 + static_cast<double>(j % 7) * 5);
        json node = {
            {"name", "joint_" + std::to_string(j)},
            {"translation", {limb == 0 ? 0.0 : 0.1 * (limb % 2 ? 1 : -1), j == 0 ? 1.0 : 0.08, 0.01}},
            {"rotation", {rest[0], rest[1], rest[2], rest[3]}}};
        nodes.push_back(node);
        (void)place;
    }
    for (std::size_t j = 1; j < joints; ++j) {
        std::size_t const limb = j < 12 ? 0 : (j - 12) / 12 + 1, place = j < 12 ? j : (j - 12) % 12;
        std::size_t const parent = place > 0 ? j - 1 : (limb <= 2 ? 3 : 9);
        nodes[parent]["children"].push_back(j);
    }
    std::string bin;
    json views = json::array(), accessors = json::array(), samplers = json::array(), channels = json::array();
    auto add = [&](std::vector<float> const& values, char const* type, std::size_t count) {
        views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", 4 * values.size()}});
        put_floats(bin, values);
        accessors.push_back(
            {{"bufferView", views.size() - 1}, {"componentType", 5126}, {"count", count}, {"type", type}});
        return accessors.size() - 1;
    };
    std::vector<float> times(frames);
    for (std::size_t i = 0; i < frames; ++i)
        times[i] = static_cast<float>(static_cast<double>(i) / fps);
    std::size_t const input = add(times, "SCALAR", frames);
    accessors[input]["min"] = {times.front()};
    accessors[input]["max"] = {times.back()};
    std::vector<float> values;
    for (std::size_t j = 0; j < joints; ++j) {
        values.clear();
        for (std::size_t i = 0; i < frames; ++i) {
            double const t = static_cast<double>(i) / fps;
            auto const q = axis_angle(std::cos(static_cast<double>(j)), 1, std::sin(static_cast<double>(j)),
                                      30 * std::sin(2 * t + static_cast<double>(j)));
            values.insert(values.end(), q.begin(), q.end());
        }
        samplers.push_back({{"input", input}, {"output", add(values, "VEC4", frames)}});
        channels.push_back(
            {{"sampler", samplers.size() - 1}, {"target", {{"node", j}, {"path", "rotation"}}}});
    }
    values.clear();
    for (std::size_t i = 0; i < frames; ++i) {
        double const t = static_cast<double>(i) / fps;
        values.insert(values.end(),
                      {static_cast<float>(0.3 * std::sin(t)), 1.0f, static_cast<float>(1.2 * t)});
    }
    samplers.push_back({{"input", input}, {"output", add(values, "VEC3", frames)}});
    channels.push_back(
        {{"sampler", samplers.size() - 1}, {"target", {{"node", 0}, {"path", "translation"}}}});
    json const document = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", nodes},
        {"buffers", {{{"byteLength", bin.size()}}}},
        {"bufferViews", views},
        {"accessors", accessors},
        {"animations", {{{"name", "long"}, {"samplers", samplers}, {"channels", channels}}}}};
    std::string text = document.dump();
    text.resize((text.size() + 3) / 4 * 4, ' ');
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    auto word = [](std::string& out, std::uint32_t value) {
        out.append(reinterpret_cast<char const*>(&value), 4);
    };
    std::string glb = "glTF";
    word(glb, 2);
    word(glb, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    word(glb, static_cast<std::uint32_t>(text.size()));
    glb += "JSON" + text;
    word(glb, static_cast<std::uint32_t>(bin.size()));
    glb += std::string("BIN\0", 4) + bin;
    std::ofstream(path, std::ios::binary) << glb;
}

take_export::take_type convert(std::string const& path) {
    take_export::read_take read = take_export::read_take_file(path);
    take_export::convert_rotations(read.take, read.forms, 1);
    return std::move(read.take);
}

// Where (b)'s time goes, once: the importer, the scene glue, the rotations.
void print_split(std::string const& path) {
    double const t0 = clock_type::now();
    take_export::scene_model const model = take_export::read_gltf_scene(path, take_export::scene_format::glb);
    double const t1 = clock_type::now();
    take_export::scene_take scene = take_export::take_from_scene(model, {});
    double const t2 = clock_type::now();
    take_export::convert_rotations(scene.take.take, scene.take.rotation_forms, 1);
    double const t3 = clock_type::now();
    std::printf("(b) in parts: tinygltf %.3f s, sampling into the take %.3f s, rotations to X Y Z %.3f s\n",
                t1 - t0, t2 - t1, t3 - t2);
    // The other importer on the same file, in this process: what choosing
    // it for glTF would cost (besides its STEP and CUBICSPLINE samplers
    // read as linear).
    double const t4 = clock_type::now();
    take_export::scene_model const by_assimp =
        take_export::read_assimp_scene(path, take_export::scene_format::glb);
    double const t5 = clock_type::now();
    std::printf("the same file through assimp instead of tinygltf: %.3f s (%zu nodes, %zu animation)\n",
                t5 - t4, by_assimp.nodes.size(), by_assimp.animations.size());
}

} // namespace

int main(int argc, char** argv) {
    take_export::keep_take_series_on_the_heap();
    double const minutes = std::stod(option(argc, argv, "minutes", "10"));
    double const fps = std::stod(option(argc, argv, "fps", "30"));
    int const repetitions = std::stoi(option(argc, argv, "repetitions", "3"));
    std::string const dir = take_benchmark::scratch_directory(argc, argv, "scene_input_benchmark");
    std::string const input = dir + "/input.glb", from_memory = dir + "/from_memory.bvh",
                      from_file = dir + "/from_file.bvh", from_quaternions = dir + "/from_quaternions.bvh";
    auto const frames = static_cast<std::size_t>(std::llround(minutes * 60 * fps));
    write_glb(input, frames, fps);
    take_export::take_type take = convert(input);
    struct stat status {};
    ::stat(input.c_str(), &status);
    std::printf("take: %zu joints, %u frames; input file %.1f MB in %s\n", take.nodes.size(),
                take.frame_count, static_cast<double>(status.st_size) / 1e6, dir.c_str());

    print_split(input);
    std::vector<double> memory_times, quaternion_times, file_times, read_times;
    for (int run = 0; run < repetitions; ++run) {
        double start = clock_type::now();
        export_to(take, from_memory);
        memory_times.push_back(clock_type::now() - start);

        // (a') the take as the reader hands it over, quaternions in
        // memory, converted and exported.
        take_export::read_take fresh = take_export::read_take_file(input);
        start = clock_type::now();
        take_export::convert_rotations(fresh.take, fresh.forms, 1);
        export_to(fresh.take, from_quaternions);
        quaternion_times.push_back(clock_type::now() - start);

        start = clock_type::now();
        take_export::take_type read = convert(input);
        read_times.push_back(clock_type::now() - start);
        export_to(read, from_file);
        file_times.push_back(clock_type::now() - start);
        std::printf(
            "run %d: (a) %.3f s; (a') %.3f s; (b) read and convert %.3f s + export = %.3f s; b/a %.2f, "
            "b/a' %.2f\n",
            run + 1, memory_times.back(), quaternion_times.back(), read_times.back(), file_times.back(),
            file_times.back() / memory_times.back(), file_times.back() / quaternion_times.back());
    }
    bool const same =
        contents(from_memory) == contents(from_file) && contents(from_quaternions) == contents(from_file);
    auto const fastest = [](std::vector<double> const& times) {
        return *std::min_element(times.begin(), times.end());
    };
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "fastest: (a) %.3f s, (a') %.3f s, (b) %.3f s (read and convert %.3f s); b/a %.2f, b/a' %.2f; files "
        "identical: %s; peak memory %.0f MB\n",
        fastest(memory_times), fastest(quaternion_times), fastest(file_times), fastest(read_times),
        fastest(file_times) / fastest(memory_times), fastest(file_times) / fastest(quaternion_times),
        same ? "yes" : "NO", static_cast<double>(usage.ru_maxrss) / 1024);
    if (option(argc, argv, "keep", "0") == "1") {
        std::printf("kept: %s\n", dir.c_str());
        return same ? 0 : 1;
    }
    for (auto const* path : {&input, &from_memory, &from_file, &from_quaternions})
        std::remove(path->c_str());
    ::rmdir(dir.c_str());
    return same ? 0 : 1;
}
