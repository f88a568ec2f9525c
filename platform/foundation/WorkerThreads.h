#pragma once

// The process's worker threads, for jobs that block (an export, an
// extraction, a download): a posted task starts at once on an idle worker,
// else on a new one, so no job waits for another. Workers live as long as
// the process; a job still running when the process ends ends with it.
// Jobs touch only what they own and report back through a reply or a post
// to the main loop.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/TaskRunner.h"

namespace foundation {

class WorkerThreads final : public TaskRunner {
public:
    static WorkerThreads& shared();

    void post(Task task) override;
    // Waits on the main loop, then posts to a worker.
    void postDelayed(double seconds, Task task) override;
    // On any of the workers.
    bool runsTasksOnCurrentThread() const override;

    // How many workers were started (each runs one job at a time).
    std::size_t workerCount() const;

    WorkerThreads() = default;
    ~WorkerThreads() override;

private:
    void workerMain();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    std::size_t idle_ = 0;
    bool ending_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace foundation
