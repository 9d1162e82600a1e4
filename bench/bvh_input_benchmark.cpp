// Reading and re-exporting an hour-long BVH file against exporting the
// same take from memory, side by side in one run, as a ratio.
//
//   bvh_input_benchmark [--frames=N] [--repetitions=R] [--output_dir=DIR]
//
// The take is the built-in walk (21 joints, 66 channels) at 120 frames per
// second, an hour by default (432,000 frames). It is exported once into
// DIR (default /dev/shm, so that the disk does not enter the figures) as
// the input file; then each repetition times (a) exporting the take from
// memory and (b) reading that file with take_export's BVH reader and
// exporting what it read, alternately, so that a busy machine slows both
// alike; times are processor time of the process (user and system). Both
// exports write the same bytes (checked).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bench/take_benchmark_support.hpp"
#include "bvh/export_bvh.hpp"
#include "host/demo/demo_take.hpp"
#include "host/formats/bvh/bvh_input.hpp"

using take_benchmark::contents;
using take_benchmark::option;

using take_benchmark::clock_type;
using take_benchmark::seconds_since;

namespace {

void export_to(take_export::take_type& take, std::string const& path) {
    take_benchmark::export_to(take, path, "bvh_input_benchmark");
}

} // namespace

int main(int argc, char** argv) {
    auto const frames = static_cast<std::uint32_t>(std::stoul(option(argc, argv, "frames", "432000")));
    int const repetitions = std::stoi(option(argc, argv, "repetitions", "3"));
    std::string const dir = take_benchmark::scratch_directory(argc, argv, "bvh_input_benchmark");
    std::string const input = dir + "/input.bvh", from_memory = dir + "/from_memory.bvh",
                      from_file = dir + "/from_file.bvh";

    take_export::take_type take = take_export::demo_take(frames, 120);
    export_to(take, input);
    struct stat status {};
    ::stat(input.c_str(), &status);
    std::printf("take: %zu joints, %u frames; input file %.1f MB in %s\n", take.nodes.size(), frames,
                static_cast<double>(status.st_size) / 1e6, dir.c_str());

    std::vector<double> memory_times, file_times, read_times;
    for (int run = 0; run < repetitions; ++run) {
        auto start = clock_type::now();
        export_to(take, from_memory);
        memory_times.push_back(seconds_since(start));

        start = clock_type::now();
        take_export::bvh_take read;
        {
            std::ifstream in(input, std::ios::binary);
            take_export::bvh_start at;
            at.size = static_cast<std::uint64_t>(status.st_size);
            read = take_export::read_bvh(in, at);
        }
        read_times.push_back(seconds_since(start));
        export_to(read.take, from_file);
        file_times.push_back(seconds_since(start));
        std::printf("run %d: (a) export from memory %.3f s; (b) read %.3f s + export = %.3f s; b/a %.2f\n",
                    run + 1, memory_times.back(), read_times.back(), file_times.back(),
                    file_times.back() / memory_times.back());
    }
    bool const same = contents(from_memory) == contents(from_file) && contents(input) == contents(from_file);
    auto const fastest = [](std::vector<double> const& times) {
        return *std::min_element(times.begin(), times.end());
    };
    std::printf("fastest: (a) %.3f s, (b) %.3f s (read %.3f s); b/a %.2f; files identical: %s\n",
                fastest(memory_times), fastest(file_times), fastest(read_times),
                fastest(file_times) / fastest(memory_times), same ? "yes" : "NO");
    for (auto const* path : {&input, &from_memory, &from_file})
        std::remove(path->c_str());
    ::rmdir(dir.c_str());
    return same ? 0 : 1;
}
