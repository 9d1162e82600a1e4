#include "host/output/signal_cleanup.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace take_export {

namespace {

// Fixed storage, so that the handler reads nothing that another thread may
// free; lock-free atomics, so that it may read them at all.
struct temporary_slot {
    std::atomic<int> state{0}; // free, being filled, ready
    char path[PATH_MAX];
};
enum : int { slot_free, slot_filling, slot_ready };
constexpr int slot_count = 256;
temporary_slot slots[slot_count];

int const cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

extern "C" void remove_temporary_files(int signal_number) {
    int const saved_errno = errno;
    for (auto& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == slot_ready)
            ::unlink(slot.path);
    // SA_RESETHAND restored the default action, and the signal stays
    // blocked until the handler returns: then it ends the program.
    ::raise(signal_number);
    errno = saved_errno;
}

sigset_t cleaned_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : cleaned_signals)
        sigaddset(&set, signal_number);
    return set;
}

} // namespace

void install_signal_cleanup() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporary_files;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    action.sa_mask = cleaned_set();
    for (int signal_number : cleaned_signals) {
        struct sigaction previous;
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

signals_held::signals_held() {
    sigset_t const set = cleaned_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

signals_held::~signals_held() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

int register_temporary_file(std::string const& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (slots[i].state.compare_exchange_strong(expected, slot_filling, std::memory_order_acq_rel)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(slot_ready, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void release_temporary_file(int slot) {
    if (slot >= 0)
        slots[slot].state.store(slot_free, std::memory_order_release);
}

} // namespace take_export
