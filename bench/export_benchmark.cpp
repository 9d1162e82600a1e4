// Times write_state_to_file of the loaded plug-in against two baseline
// writers of the same file, and copy_take_to_state on a large tree.
//
//   export_benchmark [benchmark flags] [--output_dir=DIR] [--identity_only]
//
// Files go to a fresh directory under DIR (default /dev/shm, a tmpfs, so
// the disk does not enter the figures). Before any timing, each case's
// three files are compared byte for byte; a difference fails the run.
// --identity_only makes only that comparison, on short takes (for ctest).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baseline_writers.hpp"
#include "bvh/file_writer.hpp"
#include "realistic_takes.hpp"
#include "support/loaded_plugin.hpp"

namespace {

// Compares three ways of writing the same take to a BVH file, first for equal bytes and then for
// speed. bench_context holds what the benchmarks share: the generated takes, the HIERARCHY block
// of each case, the exporter and the collected times. A write depends on prepare having run just
// before it for the same case and writer, because cases share takes whose file name and precision
// are changed in place. main either runs identical_files alone or registers the benchmarks, whose
// results gather in the context until print_summary turns them into tables. Failures reach the
// exit status through the context's failed flag.
typedef bench_takes::take_type take_type;

// The values 0, 1 and 2 serve as indices into writer_names and the texts of identical_files, and
// as keys of bench_context::seconds. print_table reads those keys as bare numbers, so a new or
// moved writer has to be followed up in all of these places.
enum class writer { plugin, iostream, to_chars };
char const* const writer_names[] = {"plugin", "iostream", "to_chars"};

struct take_case {
    std::string shape; // "humanoid" or "wide"
    // For "humanoid" this enters only the name; humanoid_take is given the frame count alone.
    std::uint32_t joints;
    std::uint32_t frames;
    int precision;

    // Also the key of the context's maps, so it has to contain whatever tells two cases apart. The
    // first timed case gives "humanoid_22/10000_frames/precision_7".
    std::string name() const {
        return shape + "_" + std::to_string(joints) + "/" + std::to_string(frames) + "_frames/precision_" +
               std::to_string(precision);
    }
};

// The four humanoid cases of 100000 frames differ only in precision and so share one take in
// bench_context.
std::vector<take_case> timed_cases() {
    return {{"humanoid", 22, 10000, 7},  {"humanoid", 22, 100000, 7},  {"humanoid", 22, 100000, 3},
            {"humanoid", 22, 100000, 9}, {"humanoid", 22, 100000, 12}, {"wide", 200, 10000, 7}};
}

// Seconds per run of a benchmark loop: the mean, and the fastest single
// run, which on a shared machine is the figure least disturbed by others.
struct loop_times {
    double total = 0;
    double runs = 0;
    double fastest = 0;

    // Without any run this gives 0 instead of dividing 0 by 0.
    double mean() const { return runs == 0 ? 0 : total / runs; }
    // Has the same signature as mean, so that print_table can take either one as a pointer to
    // member function.
    double fastest_run() const { return fastest; }
};

// Adds the runs of one loop to those of earlier ones (repetitions of a
// benchmark).
void keep(loop_times& kept, loop_times const& measured) {
    // A fastest of 0 in an empty record means "none yet"; it would win every std::min, hence the
    // test of runs.
    kept.fastest = kept.runs == 0 ? measured.fastest : std::min(kept.fastest, measured.fastest);
    // Adding totals and runs separately weights the mean by runs: one run of 0.4 s and then three
    // taking 0.9 s together give 1.3 / 4 = 0.325 s, not the mean of the two means.
    kept.total += measured.total;
    kept.runs += measured.runs;
}

// set_exporter must be called before prepare or write, which use the exporter without testing it.
class bench_context {
public:
    explicit bench_context(std::string directory) : directory_(std::move(directory)) {}

    std::string const& directory() const { return directory_; }
    test_support::exporter_ptr& exporter() { return exporter_; }

    take_type& take(take_case const& which) {
        // The joint count is not part of the key: shape and frames together must settle it, as
        // they do in timed_cases. Precision is left out because prepare sets it on the shared take
        // before each use.
        auto& slot = takes_[{which.shape, which.frames}];
        if (!slot)
            slot = std::make_unique<take_type>(which.shape == "humanoid"
                                                   ? bench_takes::humanoid_take(which.frames)
                                                   : bench_takes::wide_take(which.joints, which.frames));
        return *slot;
    }

    // Prepares the take for the case's precision and the writer's file and
    // returns the HIERARCHY block the baselines write (the plug-in's own,
    // read back from its file).
    std::string const& prepare(take_case const& which, writer who) {
        take_type& chosen = take(which);
        chosen.options["precision"] = which.precision;
        chosen.file_name = path(which, who);
        auto& block = hierarchies_[which.name()];
        // Normally entered once per case name, after which the stored block is reused. If nothing
        // could be read back the block stays empty, and the next call tries again.
        if (block.empty()) {
            exporter_->copy_take_to_state(chosen);
            chosen.file_name = path(which, writer::plugin);
            exporter_->write_state_to_file(chosen);
            std::string const text = read(chosen.file_name);
            // Cuts out what lies between the first line and the MOTION line, because the baselines
            // write both of those lines themselves.
            auto const begin = text.find('\n') + 1;
            block = text.substr(begin, text.find("MOTION\n") - begin);
            chosen.file_name = path(which, who);
        }
        // Done on every call, once file name and precision are final for this writer; the shared
        // take may have been set up for another case since the last copy.
        exporter_->copy_take_to_state(chosen);
        return block;
    }

    bool write(take_case const& which, writer who) {
        take_type const& chosen = take(which);
        // Filled by prepare; without it, operator[] would insert an empty block here.
        std::string const& block = hierarchies_[which.name()];
        switch (who) {
        case writer::plugin:
            return exporter_->write_state_to_file(chosen);
        case writer::iostream:
            return baseline_writers::write_with_iostream(chosen, block, which.precision);
        case writer::to_chars:
            return baseline_writers::write_with_to_chars(chosen, block, which.precision);
        }
        return false;
    }

    // Writes the case's file with each writer and compares the three.
    bool identical_files(take_case const& which, std::string& why) {
        std::string texts[3];
        // prepare and write alternate because all three writers use the same take object, whose
        // file name prepare points at the next writer's file.
        for (writer const who : {writer::plugin, writer::iostream, writer::to_chars}) {
            prepare(which, who);
            if (!write(which, who)) {
                why = std::string(writer_names[static_cast<int>(who)]) + " writer failed";
                return false;
            }
            texts[static_cast<int>(who)] = read(path(which, who));
        }
        for (int other = 1; other < 3; ++other)
            if (texts[other] != texts[0]) {
                // Given both ends, std::mismatch stops at the shorter text, so if one file is
                // merely the start of the other, the byte reported is the shorter one's length.
                auto const mismatch =
                    std::mismatch(texts[0].begin(), texts[0].end(), texts[other].begin(), texts[other].end());
                why = std::string("plugin and ") + writer_names[other] + " files differ at byte " +
                      std::to_string(mismatch.first - texts[0].begin());
                return false;
            }
        // Three empty files would pass the comparison above, so emptiness counts as a failure of
        // its own.
        if (texts[0].empty()) {
            why = "empty file";
            return false;
        }
        return true;
    }

    std::string path(take_case const& which, writer who) const {
        std::string name = which.name();
        // The slashes of the case name would otherwise mean subdirectories that nobody creates:
        // "humanoid_22/10000_frames/precision_7" becomes
        // "humanoid_22.10000_frames.precision_7.plugin.bvh" for the plug-in.
        std::replace(name.begin(), name.end(), '/', '.');
        return directory_ + "/" + name + "." + writer_names[static_cast<int>(who)] + ".bvh";
    }

    // A file that cannot be opened reads as an empty string, which identical_files and prepare
    // each allow for.
    static std::string read(std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void set_exporter(test_support::exporter_ptr made) { exporter_ = std::move(made); }

    // Seconds per write, by case and writer, for the summary.
    std::map<std::string, std::map<int, loop_times>> seconds;
    std::map<std::string, double> file_bytes;
    std::map<std::string, double> values;
    std::map<std::string, loop_times> formatting_seconds;
    std::map<std::string, loop_times> floor_seconds;
    // Only ever set, never cleared, so one failure in a long run still decides the exit status.
    bool failed = false;

private:
    std::string directory_;
    test_support::exporter_ptr exporter_;
    // The takes live as long as the context, so references handed out by take stay valid while
    // further cases are added.
    std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<take_type>> takes_;
    std::map<std::string, std::string> hierarchies_;
};

// Runs the benchmark loop over work, timing every run; a run that returns
// false stops the loop with an error.
template <class Work>
loop_times timed_loop(benchmark::State& state, Work work) {
    loop_times times;
    for (auto _ : state) {
        // Each run is clocked separately from the library's own timing, because the summary needs
        // the fastest single run as well as the sum.
        auto const start = std::chrono::steady_clock::now();
        bool const done = work();
        std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
        if (!done) {
            // Leaving the loop early is permitted only after SkipWithError. The caller gets the
            // runs completed so far, possibly none.
            state.SkipWithError("write failed");
            return times;
        }
        times.fastest = times.runs == 0 ? elapsed.count() : std::min(times.fastest, elapsed.count());
        times.total += elapsed.count();
        ++times.runs;
    }
    return times;
}

void time_writer(benchmark::State& state, bench_context& context, take_case const& which, writer who) {
    std::string why;
    // The plug-in runs first for each case and checks all three files.
    if (who == writer::plugin && !context.identical_files(which, why)) {
        context.failed = true;
        state.SkipWithError(why.c_str());
        return;
    }
    // Needed even after identical_files, which leaves the take set up for the to_chars writer.
    context.prepare(which, who);
    loop_times const times = timed_loop(state, [&] { return context.write(which, who); });
    if (times.runs == 0) {
        context.failed = true;
        return;
    }

    struct stat file_status {};
    ::stat(context.path(which, who).c_str(), &file_status);
    double const values =
        static_cast<double>(bench_takes::values_per_frame(context.take(which)) * which.frames);
    // This flag makes the library multiply by the iteration count, so the value is for one write;
    // SetBytesProcessed below wants the total and is multiplied by hand.
    state.counters["values/s"] = benchmark::Counter(values, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file_status.st_size));
    // The library may call this function several times while it settles on an iteration count, and
    // the runs of those calls are added here too.
    keep(context.seconds[which.name()][static_cast<int>(who)], times);
    context.file_bytes[which.name()] = static_cast<double>(file_status.st_size);
    context.values[which.name()] = values;
}

// Where the time of an export goes: the plug-in's writer into a stream
// that discards everything (formatting alone, no system call), and the
// plug-in's finished file written line by line from memory with a flush per
// line (the floor that the flush after every line sets).
std::streambuf* discarding_buffer() {
    struct discarding : std::streambuf {
        char room[4096];
        discarding() { setp(room, room + sizeof room); }
        // Reached when the 4096 bytes are full: the buffer starts over, dropping its contents and
        // c. not_eof makes the result differ from eof, which the stream would take for a failed
        // write.
        int overflow(int c) override {
            setp(room, room + sizeof room);
            return traits_type::not_eof(c);
        }
        // A flush ends up here; returning 0 reports success, so the stream stays good.
        int sync() override {
            setp(room, room + sizeof room);
            return 0;
        }
    };
    static discarding buffer;
    return &buffer;
}

void time_formatting_only(benchmark::State& state, bench_context& context, take_case const& which) {
    // May write a file to obtain the block, but does so before the timed loop.
    std::string const& block = context.prepare(which, writer::plugin);
    take_type const& chosen = context.take(which);
    std::ostream out(discarding_buffer());
    out.precision(which.precision);
    keep(context.formatting_seconds[which.name()], timed_loop(state, [&] {
             bool const good = ZUV::bvh::write_file(out, block, chosen);
             benchmark::DoNotOptimize(good);
             return good;
         }));
    state.counters["values/s"] =
        benchmark::Counter(static_cast<double>(bench_takes::values_per_frame(chosen) * which.frames),
                           benchmark::Counter::kIsIterationInvariantRate);
}

void time_flush_floor(benchmark::State& state, bench_context& context, take_case const& which) {
    context.prepare(which, writer::plugin);
    // The file is there already: prepare wrote it when it first obtained the block, and it stays
    // until main removes the directory.
    std::string const text = bench_context::read(context.path(which, writer::plugin));
    std::string const path = context.path(which, writer::plugin) + ".floor";
    keep(context.floor_seconds[which.name()], timed_loop(state, [&] {
             std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
             for (std::size_t begin = 0; begin < text.size();) {
                 // One past the newline, so that each line is written with its own. The loop
                 // relies on the text ending in a newline, as the baselines' files do.
                 std::size_t const end = text.find('\n', begin) + 1;
                 file.write(text.data() + begin, static_cast<std::streamsize>(end - begin));
                 file.flush();
                 begin = end;
             }
             return file.good();
         }));
    std::remove(path.c_str());
}

void time_copy_take_to_state(benchmark::State& state, bench_context& context) {
    take_type const tree = bench_takes::large_tree_take(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(context.exporter()->copy_take_to_state(tree));
    // Must equal the joint count passed to large_tree_take above for the rate to be right.
    state.counters["joints/s"] = benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate);
}

void print_table(bench_context const& context, double (loop_times::*figure)() const) {
    std::printf("%-38s %9s %9s %9s %8s %8s %8s %8s %11s %7s %8s %8s\n", "case", "plugin", "(a)", "(b)",
                "plug/(a)", "plug/(b)", "(a)/plug", "(b)/plug", "values/s", "MB/s", "format", "floor");
    // Rows come in string order of the names, not in the order of timed_cases: "100000_frames"
    // precedes "10000_frames" because '0' sorts before '_'.
    for (auto const& [name, by_writer] : context.seconds) {
        // A case lacks a writer if that benchmark was filtered out or failed; its ratios could not
        // be formed, so the row is left out.
        if (by_writer.size() != 3)
            continue;
        double const plugin = (by_writer.at(0).*figure)(), iostream = (by_writer.at(1).*figure)(),
                     to_chars = (by_writer.at(2).*figure)();
        // The format and floor benchmarks may not have run for a case; their columns then show 0.
        auto const optional = [figure](std::map<std::string, loop_times> const& times,
                                       std::string const& key) {
            auto const found = times.find(key);
            return found == times.end() ? 0.0 : (found->second.*figure)() * 1e3;
        };
        // Times are kept in seconds and shown in ms. With 50 ms for the plug-in and 200 ms for
        // iostream, plug/(a) is 0.250 and (a)/plug 4.00x.
        std::printf("%-38s %9.1f %9.1f %9.1f %8.3f %8.3f %7.2fx %7.2fx %11.4g %7.1f %8.1f %8.1f\n",
                    name.c_str(), plugin * 1e3, iostream * 1e3, to_chars * 1e3, plugin / iostream,
                    plugin / to_chars, iostream / plugin, to_chars / plugin, context.values.at(name) / plugin,
                    context.file_bytes.at(name) / plugin / 1e6, optional(context.formatting_seconds, name),
                    optional(context.floor_seconds, name));
    }
}

void print_summary(bench_context const& context) {
    std::printf(
        "\nTimes per write in ms; (a) iostream, (b) to_chars line writer; format: the plug-in's writer\n"
        "into a discarding stream; floor: its file written from memory with a flush per line.\n"
        "\nMean of all writes:\n");
    print_table(context, &loop_times::mean);
    std::printf("\nFastest single write of each writer (least disturbed by other load):\n");
    print_table(context, &loop_times::fastest_run);
}

std::string make_directory(std::string parent) {
    struct stat status {};
    // Falls back to /tmp where the parent does not exist, for instance on a system without
    // /dev/shm.
    if (::stat(parent.c_str(), &status) != 0)
        parent = "/tmp";
    std::string pattern = parent + "/export_bvh_bench.XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a directory under " + parent);
    return pattern;
}

void remove_directory(std::string const& directory) {
    std::string const command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str()) != 0)
        std::cerr << "could not remove " << directory << "\n";
}

} // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv first; the loop below would reject them as
    // unknown.
    benchmark::Initialize(&argc, argv);
    std::string parent = "/dev/shm";
    bool identity_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        if (argument.rfind("--output_dir=", 0) == 0)
            parent = argument.substr(13);
        else if (argument == "--identity_only")
            identity_only = true;
        else {
            std::cerr << "unknown argument " << argument << "\n";
            return 2;
        }
    }

    // Declared before the context, so it is destroyed after it and outlasts the exporter even when
    // an exception ends main.
    test_support::loaded_plugin plugin;
    bench_context context(make_directory(parent));
    context.set_exporter(plugin.create());
    std::cout << "files in " << context.directory() << "\n";

    if (identity_only) {
        // Every shape and precision, on takes short enough for ctest.
        for (auto which : timed_cases()) {
            // Changes the copy only. The name changes with it, so the 10000 and 100000 frame
            // humanoid cases of precision 7 become one and the same case here.
            which.frames = 2000;
            std::string why;
            bool const same = context.identical_files(which, why);
            std::cout << which.name() << ": "
                      << (same ? "plugin, iostream and to_chars files identical" : why) << "\n";
            context.failed = context.failed || !same;
        }
    } else {
        // Registration order is run order, which puts the plug-in and its file comparison ahead of
        // the baselines. The lambdas copy which and who, since they run only after these loops
        // have ended.
        for (auto const& which : timed_cases())
            for (writer const who : {writer::plugin, writer::iostream, writer::to_chars})
                benchmark::RegisterBenchmark(
                    ("write/" + which.name() + "/" + writer_names[static_cast<int>(who)]).c_str(),
                    [&context, which, who](benchmark::State& state) {
                        time_writer(state, context, which, who);
                    })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        for (auto const& which : timed_cases()) {
            benchmark::RegisterBenchmark(
                ("formatting_only/" + which.name()).c_str(),
                [&context, which](benchmark::State& state) { time_formatting_only(state, context, which); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(
                ("flush_per_line_floor/" + which.name()).c_str(),
                [&context, which](benchmark::State& state) { time_flush_floor(state, context, which); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark("copy_take_to_state/tree_10000_joints", [&context](
                                                                                 benchmark::State& state) {
            time_copy_take_to_state(state, context);
        })->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        print_summary(context);
    }
    // Released while the plug-in object still exists and before the output directory goes.
    context.exporter().reset();
    remove_directory(context.directory());
    if (context.failed)
        std::cerr << "FAILED: the plug-in's file differs from a baseline's, or a write failed\n";
    return context.failed ? 1 : 0;
}
