/*
 * Keeps helper threads waiting between steps instead of starting them anew. run publishes a step
 * under mutex_ by raising round_, does member 0's share itself and waits until busy_ is 0. Each
 * helper in serve compares round_ with the last round it saw, so it takes a step once and cannot
 * miss one begun before it started to wait.
 */
#include "host/support/worker_team.hpp"

#include <system_error>
#include <utility>

namespace take_export {

worker_team::worker_team(unsigned members) {
    if (members > 1)
        helpers_.reserve(members - 1);
    for (unsigned member = 1; member < members; ++member) {
        try {
            helpers_.emplace_back([this, member] { serve(member); });
        } catch (std::system_error const&) {
            break; // no more threads to be had: work with those there are
        }
    }
    // Sized after the loop, as the team may be smaller than asked for; helpers touch errors_ only
    // once a step has run.
    errors_.resize(size());
}

worker_team::~worker_team() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    started_.notify_all();
    for (auto& helper : helpers_)
        helper.join();
}

void worker_team::serve(unsigned member) {
    unsigned long long seen = 0;
    for (;;) {
        std::function<void(unsigned)> const* step;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            started_.wait(lock, [&] { return closing_ || round_ != seen; });
            if (closing_)
                return;
            seen = round_;
            step = step_;
        }
        std::exception_ptr error;
        try {
            (*step)(member);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Moved, not copied: the caller then holds the only reference, and
        // the exception is freed on its thread, not raced for here.
        errors_[member] = std::move(error);
        if (--busy_ == 0)
            finished_.notify_one();
    }
}

void worker_team::run(std::function<void(unsigned)> const& step) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the address is kept, which holds because run does not leave before busy_ is 0.
        step_ = &step;
        busy_ = static_cast<unsigned>(helpers_.size());
        ++round_;
    }
    started_.notify_all();
    std::exception_ptr own;
    try {
        step(0);
    } catch (...) {
        // Held back: throwing at once could destroy the step while helpers still call it.
        own = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
    errors_[0] = own;
    for (auto& error : errors_)
        if (error) {
            std::exception_ptr const first = error;
            for (auto& e : errors_)
                e = nullptr;
            std::rethrow_exception(first);
        }
}

} // namespace take_export
