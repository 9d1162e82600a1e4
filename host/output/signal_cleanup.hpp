// Temporary files that must not outlive the program when a signal ends it
// (Ctrl-C, kill, a closed terminal): the handlers of SIGINT, SIGTERM and
// SIGHUP remove every registered file, then let the signal end the
// program as it would have, so that its status tells the signal.
#ifndef TAKE_EXPORT_SIGNAL_CLEANUP_HPP
#define TAKE_EXPORT_SIGNAL_CLEANUP_HPP

#include <string>

#include <signal.h>

namespace take_export {

// Installs the handlers; also ignores SIGXFSZ and SIGPIPE, so that a file
// size limit or a closed pipe shows as a write error the program reports
// instead of ending it on the spot. Call once, before any thread starts.
void install_signal_cleanup();

// Blocks the three signals on the calling thread for its lifetime, so that
// a file is created and registered, or renamed and unregistered, as one
// step.
class signals_held {
public:
    signals_held();
    signals_held(signals_held const&) = delete;
    signals_held& operator=(signals_held const&) = delete;
    ~signals_held();

private:
    sigset_t saved_;
};

// A slot for `path`, held until released; -1 when every slot is taken,
// which leaves that file unprotected, nothing worse.
int register_temporary_file(std::string const& path);
void release_temporary_file(int slot);

} // namespace take_export

#endif
