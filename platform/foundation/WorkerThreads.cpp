#include "platform/foundation/WorkerThreads.h"

#include <chrono>
#include <cstdlib>
#include <iterator>

namespace foundation {

WorkerThreads& WorkerThreads::shared() {
    // Never destroyed: jobs may still run while the process exits. The
    // threads of the jobs that are done are joined at the exit.
    static WorkerThreads* workers = [] {
        std::atexit([] {
            WorkerThreads& self = shared();
            std::lock_guard<std::mutex> lock(self.mutex_);
            self.joinDoneWorkers();
        });
        return new WorkerThreads();
    }();
    return *workers;
}

WorkerThreads::~WorkerThreads() {
    std::list<Worker> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all.swap(workers_);
    }
    for (auto& worker : all) worker.thread.join();
}

void WorkerThreads::post(Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    joinDoneWorkers();
    workers_.emplace_back();
    auto worker = std::prev(workers_.end());
    // The new thread marks itself done under the lock, so not before it is
    // stored here.
    worker->thread = std::thread([this, worker, task = std::move(task)]() mutable {
        setCurrentOfThisThread(this);
        task();
        task = nullptr;  // what the task holds goes with the job
        std::lock_guard<std::mutex> done(mutex_);
        worker->done = true;
        jobEnded_.notify_all();
    });
}

bool WorkerThreads::waitUntilIdle(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return jobEnded_.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
        for (const auto& worker : workers_)
            if (!worker.done) return false;
        return true;
    });
}

void WorkerThreads::joinDoneWorkers() {
    workers_.remove_if([](Worker& worker) {
        // Done means past its last use of the lock: the join is immediate.
        if (worker.done) worker.thread.join();
        return worker.done;
    });
}

void WorkerThreads::postDelayed(double seconds, Task task) {
    TaskRunner::main().postDelayed(seconds, [this, task = std::move(task)]() mutable { post(std::move(task)); });
}

bool WorkerThreads::runsTasksOnCurrentThread() const { return current() == this; }

}  // namespace foundation
