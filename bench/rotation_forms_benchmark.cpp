// Speed and peak memory of take_export on one take given two ways: the
// built-in walk as the X, Y, Z angles the plug-in writes, and the same
// motion as every joint's world orientation (unit quaternions, as sensor
// fusion reports them), which take_export converts back to angles. Both
// files use the `frames` layout after `joints` and the shortest exact form
// of every number; the runs alternate, and the summary gives each form's
// fastest run, the ratio, and each run's peak resident memory. Apart from
// the runs, it times convert_rotations alone on the world-quaternion take
// in memory, the conversion's share of an export.
//
//   rotation_forms_benchmark TAKE_EXPORT [FRAMES [REPETITIONS [WORK_DIR [DIGITS]]]]
//
// Defaults: an hour at 120 fps (432000 frames), 3 repetitions, /dev/shm,
// and numbers in their shortest exact form (DIGITS 0); DIGITS 9 writes
// every number of both takes with 9 significant digits, as a sensor's
// single-precision floats come.
// It also compares the two BVH files value by value.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/demo/demo_take.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/rotation/rotation_conversion.hpp"
#include "world_quaternion_take.hpp"

namespace {

using take_export::take_type;

class number_writer {
public:
    number_writer(std::string const& path, int digits) : out_(path, std::ios::binary), digits_(digits) {}
    void number(double value) {
        char text[32];
        auto const end =
            digits_ > 0
                ? std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits_).ptr
                : std::to_chars(text, text + sizeof text, value).ptr;
        if (!first_)
            out_.put(',');
        first_ = false;
        out_.write(text, end - text);
    }
    void text(char const* words) {
        out_ << words;
        first_ = true;
    }
    bool good() const { return out_.good(); }

private:
    std::ofstream out_;
    int digits_;
    bool first_ = true;
};

// Writes the take, its rotations as angles or as world quaternions.
bool write_take(take_type const& take, bool world_quaternions, std::string const& path, int digits) {
    take_export::forward_kinematics const kinematics(take);
    number_writer out(path, digits);
    out.text("{\"fps\":120,\"joints\":[");
    for (std::size_t j = 0; j < kinematics.joint_count(); ++j) {
        auto const& node = *take.nodes[j];
        std::string joint = std::string(j ? "," : "") + "{\"name\":\"" + node.name + "\"";
        if (auto const parent = kinematics.parent(j))
            joint += ",\"parent\":\"" + kinematics.name(*parent) + "\"";
        char offset[96];
        std::snprintf(offset, sizeof offset, ",\"offset\":[%.17g,%.17g,%.17g]", node.offset[0],
                      node.offset[1], node.offset[2]);
        joint += offset;
        joint += std::string(",\"channels\":[") + (node.position.empty() ? "" : "\"position\"") +
                 (!node.position.empty() && !node.rotation.empty() ? "," : "") +
                 (node.rotation.empty() ? "" : "\"rotation\"") + "]";
        if (world_quaternions && !node.rotation.empty())
            joint += ",\"rotation_form\":\"world_quaternion\"";
        joint += "}";
        out.text(joint.c_str());
    }
    out.text("],\"frames\":[\n");
    std::vector<take_export::joint_pose> poses;
    for (std::uint32_t frame = 0; frame < take.frame_count; ++frame) {
        out.text(frame ? ",\n[" : "[");
        if (world_quaternions)
            kinematics.pose(frame, poses);
        for (std::size_t j = 0; j < kinematics.joint_count(); ++j) {
            auto const& node = *take.nodes[j];
            for (auto const& series : node.position)
                out.number(series[frame]);
            if (node.rotation.empty())
                continue;
            if (world_quaternions) {
                for (double const v : bench_takes::quaternion_of(poses[j].rotation))
                    out.number(v);
            } else {
                for (auto const& series : node.rotation)
                    out.number(series[frame]);
            }
        }
        out.text("]");
    }
    out.text("]}\n");
    return out.good();
}

struct run_result {
    double seconds;
    long peak_kib;
    bool ok;
};

run_result run(std::string const& program, std::string const& take, std::string const& bvh) {
    std::fflush(stdout);
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = ::fork();
    if (child == 0) {
        // Only the report on standard output; take_export's errors still show.
        if (FILE* const quiet = std::freopen("/dev/null", "w", stdout); !quiet)
            std::_Exit(126);
        ::execl(program.c_str(), program.c_str(), "--take", take.c_str(), "-o", bvh.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Lines of the MOTION values that differ, and the largest difference.
void compare(std::string const& a_path, std::string const& b_path) {
    std::ifstream a(a_path), b(b_path);
    std::string a_line, b_line;
    unsigned long long lines = 0, differing = 0;
    double largest = 0;
    while (std::getline(a, a_line) && std::getline(b, b_line)) {
        ++lines;
        if (a_line == b_line)
            continue;
        ++differing;
        char const* p = a_line.c_str();
        char const* q = b_line.c_str();
        char* p_end = nullptr;
        char* q_end = nullptr;
        for (;;) {
            double const x = std::strtod(p, &p_end), y = std::strtod(q, &q_end);
            if (p_end == p || q_end == q)
                break;
            largest = std::max(largest, std::fabs(x - y));
            p = p_end;
            q = q_end;
        }
    }
    std::printf("files: %llu lines, %llu differ; largest difference of a value %.3g\n", lines, differing,
                largest);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: rotation_forms_benchmark TAKE_EXPORT [FRAMES [REPETITIONS [WORK_DIR]]]\n");
        return 2;
    }
    std::string const program = argv[1];
    auto const frames = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 432000);
    int const repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
    std::string const work = argc > 4 ? argv[4] : "/dev/shm";
    int const digits = argc > 5 ? std::atoi(argv[5]) : 0;
    std::string const stem = work + "/rotation_forms." + std::to_string(::getpid());
    std::string const takes[2] = {stem + ".angles.json", stem + ".world.json"};
    std::string const files[2] = {stem + ".angles.bvh", stem + ".world.bvh"};
    char const* const labels[2] = {"angles (XYZ)", "world quaternions"};

    {
        take_type const take = take_export::demo_take(frames, 120);
        for (int form = 0; form < 2; ++form)
            if (!write_take(take, form == 1, takes[form], digits)) {
                std::fprintf(stderr, "rotation_forms_benchmark: cannot write %s\n", takes[form].c_str());
                return 1;
            }
        // The graph's vertices still name the angle take's nodes: the
        // conversion only needs the nodes in take.nodes and their order.
        double fastest = 1e300;
        for (int repetition = 0; repetition < repetitions; ++repetition) {
            std::vector<take_export::rotation_form> forms;
            take_type world = bench_takes::quaternion_take(take, true, forms);
            auto const start = std::chrono::steady_clock::now();
            // On as many threads as take_export would give it here.
            take_export::convert_rotations(
                world, forms,
                take_export::conversion_threads(take_export::available_cores(),
                                                std::uint64_t{world.frame_count} * world.nodes.size()));
            std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
            fastest = std::min(fastest, elapsed.count());
        }
        std::printf(
            "convert_rotations alone, in memory, on %u threads: fastest %.3f s (%.1f ns a joint and "
            "frame)\n",
            take_export::conversion_threads(take_export::available_cores(), std::uint64_t{frames} * 21),
            fastest, fastest * 1e9 / (static_cast<double>(frames) * 21));
    }
    std::printf(
        "the walk, %u frames at 120 fps, 21 joints; angles take %.1f MB, world-quaternion take %.1f MB\n",
        frames, static_cast<double>(std::ifstream(takes[0], std::ios::ate).tellg()) / 1e6,
        static_cast<double>(std::ifstream(takes[1], std::ios::ate).tellg()) / 1e6);
    std::vector<run_result> results[2];
    bool ok = true;
    for (int repetition = 0; repetition < repetitions; ++repetition)
        for (int form = 0; form < 2; ++form) {
            run_result const result = run(program, takes[form], files[form]);
            ok = ok && result.ok;
            results[form].push_back(result);
            std::printf("run %d %-18s %7.3f s, peak RSS %ld kB%s\n", repetition + 1, labels[form],
                        result.seconds, result.peak_kib, result.ok ? "" : " (FAILED)");
        }
    double fastest[2];
    for (int form = 0; form < 2; ++form) {
        auto const best =
            std::min_element(results[form].begin(), results[form].end(),
                             [](run_result const& a, run_result const& b) { return a.seconds < b.seconds; });
        fastest[form] = best->seconds;
        long peak = 0;
        for (auto const& result : results[form])
            peak = std::max(peak, result.peak_kib);
        std::printf("%-18s fastest %7.3f s, peak RSS %ld kB\n", labels[form], fastest[form], peak);
    }
    std::printf("world quaternions / angles: %.3f (goal: at most 1.5)\n", fastest[1] / fastest[0]);
    if (ok)
        compare(files[0], files[1]);
    for (int form = 0; form < 2; ++form) {
        std::remove(takes[form].c_str());
        std::remove(files[form].c_str());
    }
    return ok ? 0 : 1;
}
