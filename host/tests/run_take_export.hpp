// Runs the built take_export with arguments and collects what it reports.
#ifndef TAKE_EXPORT_TESTS_RUN_TAKE_EXPORT_HPP
#define TAKE_EXPORT_TESTS_RUN_TAKE_EXPORT_HPP

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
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

    pid_t const child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int const out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int const err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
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
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    run_result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.out = test_support::read_file(out_path);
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
