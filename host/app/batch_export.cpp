/*
 * Exports a batch of takes on worker threads while the calling thread does the printing. The
 * inputs are first mapped to output paths and then to jobs, one per file or per animation; a clash
 * between two inputs throws here, before anything is written. Each worker takes the next job index
 * from a shared atomic counter and exports it with its own exporter. Results go into a
 * mutex-guarded log, which the calling thread drains to print messages and progress until the
 * finished count reaches the total. The workers are then joined and the summary is printed.
 */
#include "host/app/batch_export.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "host/app/take_loading.hpp"
#include "host/output/same_file.hpp"
#include "host/output/staged_output.hpp"
#include "host/rotation/conversion_threads.hpp"
#include "host/support/counted.hpp"

namespace take_export {

namespace {

// What the workers tell the thread that prints.
class batch_log {
public:
    // A failure counts as done too, so the printing thread's wait for done_ == total ends even
    // when jobs fail.
    void failed(std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
        ++failed_;
        ++done_;
        changed_.notify_one();
    }
    // Messages that are not failures.
    void warned(std::vector<std::string> warnings) {
        // Called after every job, mostly with nothing to say: an empty list returns before taking
        // the lock. Warnings leave done_ alone, because the same job still reports written or
        // failed.
        if (warnings.empty())
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& warning : warnings)
            messages_.push_back(std::move(warning));
        changed_.notify_one();
    }
    // `changed` says that the take was laid out differently from its file, not that the output
    // file differs from an earlier one.
    void written(bool changed) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        changed_files_ += changed ? 1 : 0;
        changed_.notify_one();
    }

    // Waits a moment for news; hands over the messages so far.
    std::deque<std::string> wait(std::chrono::milliseconds timeout, std::size_t& done, std::size_t& failed,
                                 std::size_t total) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate holds for a waiting message or for the last finished job. A job that
        // succeeds without a message wakes the thread but does not end the wait, so progress then
        // advances at the timeout rather than once per file.
        changed_.wait_for(lock, timeout, [&] { return !messages_.empty() || done_ == total; });
        done = done_;
        failed = failed_;
        // The counts and the messages are taken under one lock, so they agree with each other. The
        // exchange leaves messages_ empty, and no message is handed over twice.
        return std::exchange(messages_, {});
    }
    std::size_t changed_files() {
        std::lock_guard<std::mutex> lock(mutex_);
        return changed_files_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> messages_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    std::size_t changed_files_ = 0;
};

// One file, start to end; the reason it failed, or nothing. `changed`
// tells whether the take differs from the file's layout.
// `cores` goes to the rotation conversion.
// One output to write: a file, or one animation of a scene file.
struct batch_job {
    std::string input;
    std::string output;
    // The animation asked for on the command line, if there was one. batch_jobs fills at most one
    // of this and animation_index.
    std::optional<std::string> animation;
    std::optional<std::size_t> animation_index; // with --animation all
};

// An animation's name as part of a file name.
std::string file_name_part(std::string name) {
    // A slash would turn the name into a directory, so it becomes an underscore, as control
    // characters do: "run/fast" gives "run_fast". The cast to unsigned char keeps the bytes of
    // UTF-8 letters, which are negative where char is signed and would otherwise count as below a
    // space.
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < ' ' || c == 0x7f)
            c = '_';
    return name == "." || name == ".." ? "_" : name;
}

// With --animation all, each scene file becomes FILE.ANIMATION.bvh per
// animation; a file that cannot be read is one failed job. Two animations
// whose names come out alike in a file name, or one that comes out as
// another file's output, get "_2", "_3", ... as clashing joint names do,
// with a warning, instead of overwriting each other.
std::vector<batch_job> batch_jobs(batch_settings const& settings, std::vector<std::string> const& outputs,
                                  std::vector<std::string>& failures, std::vector<std::string>& warnings) {
    // An empty optional compares unequal to "all", so without --animation each input stays a
    // single job.
    bool const every_animation = settings.scene.animation == std::string("all");
    std::vector<std::vector<std::string>> names(outputs.size());
    std::vector<char> readable(outputs.size(), 1);
    // The outputs named after their input are there first.
    std::set<std::string> taken;
    // This pass finishes before any job is named, so that plain outputs keep their names and
    // animations give way. With inputs clip.fbx, holding an animation "run", and clip.run.bvh, the
    // second owns clip.run.bvh and the animation goes to clip.run_2.bvh.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (every_animation) {
            try {
                names[i] = scene_animation_names(settings.inputs[i]);
            } catch (input_error const& error) {
                // The failure is only noted here; export_batch adds it to the total and to the
                // log, and the other inputs go on.
                failures.push_back(error.what());
                readable[i] = 0;
                continue;
            }
        }
        if (names[i].empty())
            taken.insert(outputs[i]);
    }
    std::vector<batch_job> jobs;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!readable[i])
            continue;
        if (names[i].empty()) {
            // An input that yielded no animation names gets one job under its plain output. The
            // word "all" is dropped for it, so that the loader is not asked for an animation of
            // that name.
            jobs.push_back({settings.inputs[i], outputs[i],
                            every_animation ? std::nullopt : settings.scene.animation, std::nullopt});
            continue;
        }
        // batch_outputs ends each path in ".bvh", so cutting four characters turns out/clip.bvh
        // into out/clip.
        std::string const stem = outputs[i].substr(0, outputs[i].size() - 4);
        for (std::size_t a = 0; a < names[i].size(); ++a) {
            std::string const part = file_name_part(names[i][a]);
            std::string output = stem + "." + part + ".bvh";
            std::string const wanted = output;
            // Counts up until the name is free. Animations "run/1" and "run_1" of clip.fbx both
            // want clip.run_1.bvh: the first gets it, the second becomes clip.run_1_2.bvh. Each
            // chosen name is added to `taken` below, so later animations and later files see it.
            for (std::size_t k = 2; taken.count(output); ++k)
                output = stem + "." + part + "_" + std::to_string(k) + ".bvh";
            if (output != wanted)
                warnings.push_back("take_export: warning: " + settings.inputs[i] + ": animation \"" +
                                   names[i][a] + "\" (" + std::to_string(a) + ") is written to " + output +
                                   ": " + wanted + " is another output of this run");
            taken.insert(output);
            jobs.push_back({settings.inputs[i], output, std::nullopt, a});
        }
    }
    return jobs;
}

// Runs on a worker thread, where an escaping exception would end the whole program; standard
// exceptions are therefore turned into the returned text. `exporter` must belong to the calling
// worker alone.
std::optional<std::string> export_one(ZUV::imu::export_base& exporter, batch_settings const& settings,
                                      batch_job const& job, unsigned cores, bool& changed,
                                      std::vector<std::string>& warnings) {
    std::string const& input = job.input;
    std::string const& output = job.output;
    try {
        // Checked before the input is loaded or an output is staged, so a refused job leaves its
        // input as it was.
        if (same_file(input, output))
            return input + ": the output " + output + " is this file itself; it is not overwritten";
        // The shared settings are read by all workers at once, so the job's animation goes into a
        // copy.
        scene_request scene = settings.scene;
        scene.animation = job.animation;
        scene.animation_index = job.animation_index;
        loaded_take loaded = load_take_file(input, cores, {settings.precision, settings.sensors, scene});
        for (auto const& warning : loaded.warnings)
            warnings.push_back("take_export: warning: " + input + ": " + warning);
        changed = !loaded.changes.empty();
        take_type& take = loaded.take;
        // The exporter writes to the temporary path it finds in take.file_name. Only after both
        // exporter calls have succeeded does commit run; the early returns leave without it.
        staged_output staged(output);
        take.file_name = staged.temporary_path();
        if (!exporter.copy_take_to_state(take))
            return output + ": the exporter " + settings.exporter +
                   " refused the take (copy_take_to_state failed)";
        if (!exporter.write_state_to_file(take))
            return output + ": the exporter " + settings.exporter +
                   " failed to write the file (write_state_to_file failed)";
        staged.commit();
        return std::nullopt;
    } catch (input_error const& error) {
        // These two error types are passed on as they are, while the handlers further down put the
        // input's name in front.
        return std::string(error.what());
    } catch (output_error const& error) {
        return std::string(error.what());
    } catch (std::bad_alloc const&) {
        return input + ": out of memory";
    } catch (std::exception const& error) {
        return input + ": " + error.what();
    }
}

} // namespace

std::vector<std::string> batch_outputs(std::vector<std::string> const& inputs,
                                       std::string const& output_dir) {
    std::vector<std::string> outputs;
    std::map<std::string, std::size_t> first_input;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // A path ending in a slash has an empty filename, and "." and ".." name directories.
        std::filesystem::path const name = std::filesystem::path(inputs[i]).filename();
        if (name.empty() || name == "." || name == "..")
            throw batch_error(inputs[i] + ": names no file to take an output name from");
        // Only the last extension goes: takes/clip.v2.fbx becomes clip.v2.bvh in the output
        // directory.
        std::string const output = (std::filesystem::path(output_dir) / name.stem()).string() + ".bvh";
        // emplace keeps the entry that is already there, so on a clash `seen` still points to the
        // earlier input and the message can name both: a/walk.fbx and b/walk.bvh collide on
        // walk.bvh.
        auto const [seen, fresh] = first_input.emplace(output, i);
        if (!fresh)
            throw batch_error(inputs[seen->second] + " and " + inputs[i] + " would both be written to " +
                              output);
        outputs.push_back(output);
    }
    return outputs;
}

batch_summary export_batch(plugin_host& host, batch_settings const& settings, std::ostream& report,
                           std::ostream& errors) {
    auto const started = std::chrono::steady_clock::now();
    std::vector<std::string> early_failures, early_warnings;
    std::vector<batch_job> const jobs = batch_jobs(
        settings, batch_outputs(settings.inputs, settings.output_dir), early_failures, early_warnings);
    // Inputs that failed during planning have no job but still count, so the progress and the
    // summary cover them.
    std::size_t const total = jobs.size() + early_failures.size();
    // No more workers than work, and at least one even for zero jobs: 8 asked for and 3 files give
    // 3 workers with one core each; 8 asked for and 1 file give one worker with up to 8 cores.
    unsigned const workers =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(settings.workers, total)));

    // Takes side by side keep the cores busy already; a take alone may have
    // the cores it was given to convert its rotations.
    unsigned const cores = workers > 1 ? 1 : std::max(1u, std::min(settings.workers, available_cores()));

    // Created here, on one thread, before any worker runs.
    std::vector<exporter_ptr> exporters;
    for (unsigned w = 0; w < workers; ++w)
        exporters.push_back(host.create(settings.exporter));

    batch_log log;
    for (auto& failure : early_failures)
        log.failed("take_export: " + failure);
    log.warned(std::move(early_warnings));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            // The atomic increment gives each index to one worker only, and a slow file does not
            // hold up the others. A worker stops at the first index past the end.
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                bool changed = false;
                std::vector<std::string> warnings;
                auto const problem = export_one(*exporters[w], settings, jobs[i], cores, changed, warnings);
                // Warnings go in before the job is counted as done. Once done reaches the total,
                // every message is therefore already in the log.
                log.warned(std::move(warnings));
                if (problem)
                    log.failed("take_export: " + *problem);
                else
                    log.written(changed);
            }
        });

    std::size_t done = 0, failed = 0;
    bool drawn = false;
    auto const seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    if (settings.progress) {
        report << "0/" << total << " files, 0 failed, 0.0 files/s" << std::flush;
        drawn = true;
    }
    while (done < total) {
        auto messages = log.wait(std::chrono::milliseconds(100), done, failed, total);
        // Clears the progress line before messages are printed, since both streams may share a
        // terminal, and at the end to make room for the summary.
        if (drawn && (!messages.empty() || done == total)) {
            report << "\r\033[K" << std::flush;
            drawn = false;
        }
        for (auto const& message : messages)
            errors << message << "\n";
        errors << std::flush;
        if (settings.progress && done < total) {
            char rate[32];
            // The floor of one millisecond keeps the division from blowing up right after the
            // start.
            std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(done) / std::max(seconds(), 1e-3));
            report << "\r\033[K" << done << "/" << total << " files, " << failed << " failed, " << rate
                   << " files/s" << std::flush;
            drawn = true;
        }
    }
    // The threads use this function's locals by reference, so they must have ended before it
    // returns.
    for (auto& thread : threads)
        thread.join();
    // Messages that came with the last file.
    for (auto const& message : log.wait(std::chrono::milliseconds(0), done, failed, total))
        errors << message << "\n";
    errors << std::flush;

    // `failed` is final here: each job has reported either written or failed, so the rest of the
    // total was written.
    batch_summary summary{total - failed, failed};
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds());
    report << "wrote " << counted(summary.written, "file") << " of " << total << " into "
           << settings.output_dir << " in " << time << " s with " << counted(workers, "worker");
    if (std::size_t const changed = log.changed_files())
        report << "; " << counted(changed, "file") << " laid out anew (exported alone, each says how)";
    if (failed)
        report << "; " << failed << " failed";
    report << "\n";
    return summary;
}

} // namespace take_export
