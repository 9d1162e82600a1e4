/*
 * Forks, runs the callback in the child and brings its result back as bytes through a pipe: M
 * before an encoded scene, or E before an error's text. The child's stderr goes to a temporary
 * file that the parent can read too. The parent reads the pipe to its end, reaps the child, then
 * turns a signal, a missing answer or an E into a take_error, and an M into the decoded scene.
 */
#include "host/formats/scene/import_apart.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/formats/scene/scene_wire.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

void write_all(int fd, std::string const& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Gives up without a report; if nothing was written, the parent finds no bytes and says
        // there was no answer.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string read_all(int fd) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        ssize_t const n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// The last line the child printed, at most a line's worth.
std::string last_line(std::FILE* log) {
    std::string text;
    std::rewind(log);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, log)) > 0;)
        text.append(buffer, n);
    // Line ends at the very end go first, or the text after the last newline would be empty:
    // "a\nb\n" gives "b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::size_t const start = text.find_last_of('\n');
    text = start == std::string::npos ? text : text.substr(start + 1);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    return text.substr(0, 200);
}

} // namespace

scene_model import_apart(std::function<scene_model()> const& read) {
    // What the importer prints (an assertion's words) goes into the
    // message, not onto the terminal.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(std::tmpfile(), &std::fclose);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw take_error(std::string("could not be read: no pipe to the importer: ") + std::strerror(errno));
    pid_t const child = ::fork();
    if (child < 0) {
        // Kept at once, since the closes below may change errno.
        int const error = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw take_error(std::string("could not be read: no process for the importer: ") +
                         std::strerror(error));
    }
    if (child == 0) {
        ::close(pipe[0]);
        // Both descriptors share one open file, so what the child printed is still there for
        // last_line after it has died.
        if (log)
            ::dup2(::fileno(log.get()), STDERR_FILENO);
        std::string out;
        try {
            out = "M" + encode_scene(read());
        } catch (take_error const& error) {
            out = std::string("E") + error.what();
        } catch (std::bad_alloc const&) {
            out = "Eis more than memory holds while the importer reads it";
        } catch (std::exception const& error) {
            out = std::string("Emade the importer fail: ") + error.what();
        }
        write_all(pipe[1], out);
        // Nothing of the parent's (exit handlers, buffered output) runs here.
        ::_exit(0);
    }
    ::close(pipe[1]);
    // Read before waitpid: a scene larger than the pipe holds would block the child's write while
    // the parent waited for its exit. The read ends only when no write end is open, so the
    // parent's own had to be closed first.
    std::string const bytes = read_all(pipe[0]);
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the bytes are looked at, as a child killed while writing may have sent part of
    // a scene.
    if (WIFSIGNALED(status)) {
        int const signal = WTERMSIG(status);
        std::string said = log ? last_line(log.get()) : std::string();
        if (said.empty())
            said = signal == SIGABRT ? "one of its own checks failed" : ::strsignal(signal);
        throw take_error("made the importer stop (signal " + std::to_string(signal) + ": " + said + ")");
    }
    if (bytes.empty() || (bytes[0] != 'M' && bytes[0] != 'E'))
        throw take_error("made the importer stop without an answer");
    if (bytes[0] == 'E')
        throw take_error(bytes.substr(1));
    return decode_scene(std::string_view(bytes).substr(1));
}

} // namespace take_export
