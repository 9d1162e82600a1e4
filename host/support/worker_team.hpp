// A few threads that run one job together, step by step: each step is
// given to every member at once (the calling thread is member 0) and
// returns when all have finished it. For work split in rounds that must
// meet in between, where starting threads for every round would cost more
// than the round.
#ifndef TAKE_EXPORT_WORKER_TEAM_HPP
#define TAKE_EXPORT_WORKER_TEAM_HPP

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace take_export {

class worker_team {
public:
    // Up to `members` threads, the caller among them; fewer when the
    // system gives no more (the team still works with the caller alone).
    explicit worker_team(unsigned members);
    ~worker_team();
    worker_team(worker_team const&) = delete;
    worker_team& operator=(worker_team const&) = delete;

    unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // Runs step(member) for every member from 0 to size() - 1 and waits for
    // all. An exception thrown by a member is caught on its thread; once all
    // are done, the one of the lowest member is rethrown here.
    void run(std::function<void(unsigned)> const& step);

private:
    void serve(unsigned member);

    std::mutex mutex_;
    std::condition_variable started_, finished_;
    std::function<void(unsigned)> const* step_ = nullptr;
    unsigned long long round_ = 0; // counts the steps begun
    unsigned busy_ = 0; // helpers still in the current step
    bool closing_ = false;
    std::vector<std::exception_ptr> errors_; // one a member
    std::vector<std::thread> helpers_;
};

} // namespace take_export

#endif
