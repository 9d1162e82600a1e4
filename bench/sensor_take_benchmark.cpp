// Converting an hour of sensor orientations into a BVH file against
// exporting the same take given as angles, side by side in one run, as a
// ratio; and the peak memory of the conversion against the size of its
// quaternion series.
//
//   sensor_take_benchmark [--seconds=S] [--repetitions=R] [--output_dir=DIR]
//   sensor_take_benchmark --memory_only=FILE.csv --skeleton=FILE.bvh
//
// The sensors are a suit of 17 on the built-in walk's skeleton (none on
// the toes and the shoulders) at 100 Hz, an hour by default, after a second
// of the rest pose. The sensor file is made once into DIR (default
// /dev/shm), converted once to give the angles file; then each repetition
// times (a) reading the angles file and exporting it and (b) converting the
// sensor file (read, calibrated, put on the skeleton, rotations converted,
// the root carried by its feet) and exporting it, alternately, so that a
// busy machine slows both alike; processor time of the process, one core
// each. Both write the same bytes (checked). Then the benchmark runs itself
// with --memory_only, a process doing the conversion alone, and prints its
// peak resident memory.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/take_benchmark_support.hpp"
#include "bvh/export_bvh.hpp"
#include "host/app/take_loading.hpp"
#include "host/demo/demo_take.hpp"
#include "host/tests/app/sensor_clips.hpp"

using take_benchmark::contents;
using take_benchmark::option;

using take_benchmark::clock_type;
using take_benchmark::seconds_since;

namespace {

void export_to(take_export::take_type& take, std::string const& path) {
    take_benchmark::export_to(take, path, "sensor_take_benchmark");
}

take_export::loading_settings settings_for(std::string const& skeleton) {
    take_export::loading_settings settings;
    settings.sensors.skeleton = skeleton;
    settings.sensors.calibration = take_export::calibration_window{0, 0.9};
    settings.sensors.root_from_feet = true;
    return settings;
}

double file_megabytes(std::string const& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return static_cast<double>(status.st_size) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    std::string const memory_only = option(argc, argv, "memory_only", "");
    if (!memory_only.empty()) {
        take_export::loaded_take loaded =
            take_export::load_take_file(memory_only, 1, settings_for(option(argc, argv, "skeleton", "")));
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        double const series = static_cast<double>(loaded.take.frame_count) * 17 * 4 * sizeof(double) / 1e6;
        std::printf("conversion alone: peak resident %.1f MB; the quaternion series of 17 sensors %.1f MB\n",
                    static_cast<double>(usage.ru_maxrss) / 1e3, series);
        return 0;
    }
    double const seconds = std::stod(option(argc, argv, "seconds", "3600"));
    int const repetitions = std::stoi(option(argc, argv, "repetitions", "3"));
    std::string const dir = take_benchmark::scratch_directory(argc, argv, "sensor_take_benchmark");
    std::string const skeleton = dir + "/skeleton.bvh", sensors = dir + "/sensors.csv",
                      angles = dir + "/angles.bvh", from_angles = dir + "/from_angles.bvh",
                      from_sensors = dir + "/from_sensors.bvh";

    auto const frames = static_cast<std::uint32_t>(seconds * 100);
    take_export::take_type source = take_export::demo_take(frames, 100);
    {
        take_export::take_type one = take_export::demo_take(1, 100);
        export_to(one, skeleton);
    }
    take_export_tests::sensor_clip clip;
    take_export::forward_kinematics const fk(source);
    for (std::size_t j = 0; j < fk.joint_count(); ++j)
        if (fk.name(j).find("Toe") == std::string::npos && fk.name(j).find("Shoulder") == std::string::npos)
            clip.joints.push_back(fk.name(j));
    take_export_tests::write_sensor_csv(source, sensors, clip);
    source = {};
    {
        take_export::loaded_take once = take_export::load_take_file(sensors, 1, settings_for(skeleton));
        export_to(once.take, angles);
    }
    std::printf("%zu sensors, %u frames at 100 Hz (and a second of rest); sensor file %.1f MB, angles file "
                "%.1f MB, in %s\n",
                clip.joints.size(), frames, file_megabytes(sensors), file_megabytes(angles), dir.c_str());

    std::vector<double> angle_times, sensor_times;
    for (int run = 0; run < repetitions; ++run) {
        auto start = clock_type::now();
        {
            take_export::loaded_take loaded = take_export::load_take_file(angles, 1);
            export_to(loaded.take, from_angles);
        }
        angle_times.push_back(seconds_since(start));
        start = clock_type::now();
        {
            take_export::loaded_take loaded = take_export::load_take_file(sensors, 1, settings_for(skeleton));
            export_to(loaded.take, from_sensors);
        }
        sensor_times.push_back(seconds_since(start));
        std::printf("run %d: (a) angles read and exported %.3f s; (b) sensors converted and exported %.3f s; "
                    "b/a %.2f\n",
                    run + 1, angle_times.back(), sensor_times.back(),
                    sensor_times.back() / angle_times.back());
    }
    bool const same = contents(from_angles) == contents(from_sensors);
    auto const fastest = [](std::vector<double> const& times) {
        return *std::min_element(times.begin(), times.end());
    };
    std::printf("fastest: (a) %.3f s, (b) %.3f s; b/a %.2f; files identical: %s\n", fastest(angle_times),
                fastest(sensor_times), fastest(sensor_times) / fastest(angle_times), same ? "yes" : "NO");
    std::fflush(stdout);
    std::string const self =
        std::string("'") + argv[0] + "' --memory_only='" + sensors + "' --skeleton='" + skeleton + "'";
    int const memory_status = std::system(self.c_str());
    for (auto const* path : {&skeleton, &sensors, &angles, &from_angles, &from_sensors})
        std::remove(path->c_str());
    ::rmdir(dir.c_str());
    return same && memory_status == 0 ? 0 : 1;
}
