// Runs the built take_export with arguments and collects what it reports.
#ifndef TAKE_EXPORT_TESTS_RUN_TAKE_EXPORT_HPP
#define TAKE_EXPORT_TESTS_RUN_TAKE_EXPORT_HPP

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch_dir.hpp"

namespace take_export_tests {

struct run_result {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// How to start it, beyond the arguments.
struct run_options {
    std::string directory; // working directory; empty: this one
    std::optional<rlim_t> file_size; // RLIMIT_FSIZE in bytes
    bool as_nobody = false; // through setpriv, as user and group 65534
    std::optional<std::string> piped_input; // fed to standard input through a pipe
    bool piped_output = false; // standard output read through a pipe (else a file)
    std::string standard_output; // a file to open as standard output instead (/dev/full)
};

inline run_result run_take_export(std::vector<std::string> const& arguments,
                                  run_options const& options = {}) {
    test_support::scratch_dir logs;
    // Writable by the unprivileged user too.
    ::chmod(logs.path().c_str(), 0777);
    std::string const out_path = logs.file("stdout");
    std::string const err_path = logs.file("stderr");
    std::vector<std::string> words;
    if (options.as_nobody)
        words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(TAKE_EXPORT_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int input_pipe[2] = {-1, -1}, output_pipe[2] = {-1, -1};
    if ((options.piped_input && ::pipe2(input_pipe, O_CLOEXEC) != 0) ||
        (options.piped_output && ::pipe2(output_pipe, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    pid_t const child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int const out = options.piped_output ? output_pipe[1]
                        : !options.standard_output.empty()
                            ? ::open(options.standard_output.c_str(), O_WRONLY)
                            : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int const err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (options.piped_input)
            ::dup2(input_pipe[0], 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0)
            ::_exit(126);
        if (options.file_size) {
            struct rlimit limit {
                *options.file_size, *options.file_size
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Fed and drained at once, so that neither side waits on a full pipe.
    std::thread feeder;
    if (options.piped_input) {
        ::close(input_pipe[0]);
        // A program that stops reading early is its own business, not a
        // signal that ends the tests.
        ::signal(SIGPIPE, SIG_IGN);
        feeder = std::thread([&] {
            std::string const& data = *options.piped_input;
            for (std::size_t done = 0; done < data.size();) {
                ssize_t const put = ::write(input_pipe[1], data.data() + done, data.size() - done);
                if (put <= 0)
                    break;
                done += static_cast<std::size_t>(put);
            }
            ::close(input_pipe[1]);
        });
    }
    std::string piped_out;
    if (options.piped_output) {
        ::close(output_pipe[1]);
        char buffer[1 << 14];
        for (ssize_t got; (got = ::read(output_pipe[0], buffer, sizeof buffer)) > 0;)
            piped_out.append(buffer, static_cast<std::size_t>(got));
        ::close(output_pipe[0]);
    }
    if (feeder.joinable())
        feeder.join();
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    run_result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.out = options.piped_output              ? piped_out
                 : options.standard_output.empty() ? test_support::read_file(out_path)
                                                   : std::string();
    result.err = test_support::read_file(err_path);
    return result;
}

// Names in a directory, to see that no temporary file was left behind.
inline std::vector<std::string> directory_entries(std::filesystem::path const& directory) {
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace take_export_tests

#endif
