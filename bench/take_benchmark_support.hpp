// What the benchmarks that read a take file and export it share: a clock of
// processor time, the export through the plug-in's class, a whole file as
// text, `--name=value` options and a scratch directory.
#ifndef EXPORT_BVH_TAKE_BENCHMARK_SUPPORT_HPP
#define EXPORT_BVH_TAKE_BENCHMARK_SUPPORT_HPP

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "bvh/export_bvh.hpp"
#include "host/take/take_builder.hpp"

namespace take_benchmark {

// Processor time of the process (user and system), which a machine busy
// with other work disturbs far less than the time on the wall.
struct clock_type {
    typedef double time_point;
    static time_point now() {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};

inline double seconds_since(clock_type::time_point start) { return clock_type::now() - start; }

// Exits naming `program` when the plug-in refuses or fails.
inline void export_to(take_export::take_type& take, std::string const& path, char const* program) {
    ZUV::imu::export_bvh exporter;
    take.file_name = path;
    if (!exporter.copy_take_to_state(take) || !exporter.write_state_to_file(take)) {
        std::fprintf(stderr, "%s: the export to %s failed\n", program, path.c_str());
        std::exit(1);
    }
}

inline std::string contents(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string option(int argc, char** argv, std::string const& name, std::string const& fallback) {
    std::string const prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(prefix, 0) == 0)
            return std::string(argv[i]).substr(prefix.size());
    return fallback;
}

// A fresh directory in --output_dir (default /dev/shm, so that the disk does
// not enter the figures); exits naming `program` when none can be made.
inline std::string scratch_directory(int argc, char** argv, char const* program) {
    std::string dir = option(argc, argv, "output_dir", "/dev/shm") + "/" + program + ".XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::fprintf(stderr, "%s: mkdtemp %s: %s\n", program, dir.c_str(), std::strerror(errno));
        std::exit(1);
    }
    return dir;
}

} // namespace take_benchmark

#endif
