// Peak resident memory of one export through the loaded plug-in, to show
// that the writer streams: run it for two frame counts and compare.
//
//   export_peak_memory FRAMES [OUTPUT_DIR]
//
// Prints the take's sample bytes and the peak RSS after building the take
// and after exporting it (getrusage), in KiB.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "realistic_takes.hpp"
#include "support/loaded_plugin.hpp"

namespace {

long peak_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: export_peak_memory FRAMES [OUTPUT_DIR]\n");
        return 2;
    }
    auto const frames = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    std::string const directory = argc > 2 ? argv[2] : "/dev/shm";

    test_support::loaded_plugin plugin;
    auto exporter = plugin.create();
    auto take = bench_takes::humanoid_take(frames);
    take.file_name = directory + "/export_peak_memory." + std::to_string(::getpid()) + ".bvh";
    long const before = peak_kib();
    bool const written = exporter->copy_take_to_state(take) && exporter->write_state_to_file(take);
    long const after = peak_kib();
    std::remove(take.file_name.c_str());
    std::printf(
        "frames %u: take samples %llu KiB, peak RSS after building the take %ld KiB, after the export %ld "
        "KiB, growth during the export %ld KiB%s\n",
        frames, static_cast<unsigned long long>(bench_takes::sample_bytes(take) / 1024), before, after,
        after - before, written ? "" : " (EXPORT FAILED)");
    return written ? 0 : 1;
}
