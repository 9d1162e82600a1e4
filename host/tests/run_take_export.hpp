// Runs the built take_export with arguments and collects what it reports.
#ifndef TAKE_EXPORT_TESTS_RUN_TAKE_EXPORT_HPP
#define TAKE_EXPORT_TESTS_RUN_TAKE_EXPORT_HPP

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch_dir.hpp"

namespace take_export_tests {

struct run_result {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline run_result run_take_export(std::vector<std::string> const& arguments) {
    test_support::scratch_dir logs;
    std::string const out_path = logs.file("stdout");
    std::string const err_path = logs.file("stderr");
    std::vector<std::string> words{TAKE_EXPORT_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t const child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int const out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int const err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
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
