#pragma once

// The process's worker threads, for jobs that block (an export, an
// extraction, a download): each posted task starts at once on a thread of
// its own, which ends with it (so a job never waits behind another, and what
// a job changes about its thread, such as its priority, ends with the job).
// A finished thread is joined by the next post. The shared workers live as
// long as the process: a job still running when the process ends ends with
// it; the threads of those done are joined at the exit. Jobs touch only what
// they own and report back through a reply or a post to the main loop. A
// program that ends while jobs may still run (the app's first-run work cut
// short by a signal) waits for them with waitUntilIdle before it tears down
// what they use.

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "platform/foundation/TaskRunner.h"

namespace foundation {

class WorkerThreads final : public TaskRunner {
public:
    static WorkerThreads& shared();

    void post(Task task) override;
    // Waits on the main loop's clock, then starts the task on a worker.
    void postDelayed(double seconds, Task task) override;
    // On any of the workers.
    bool runsTasksOnCurrentThread() const override;
    // Waits until no job runs, at most `seconds` of real time; whether none
    // runs. Not on a worker.
    bool waitUntilIdle(double seconds);

    WorkerThreads() = default;
    // Waits for every job posted.
    ~WorkerThreads() override;

private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    void joinDoneWorkers();

    std::mutex mutex_;
    std::condition_variable jobEnded_;
    std::list<Worker> workers_;
};

}  // namespace foundation
