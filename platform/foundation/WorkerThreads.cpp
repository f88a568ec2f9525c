#include "platform/foundation/WorkerThreads.h"

namespace foundation {
WorkerThreads& WorkerThreads::shared() {
    // Never destroyed: jobs may still run while the process exits.
    static WorkerThreads* workers = new WorkerThreads();
    return *workers;
}

WorkerThreads::~WorkerThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void WorkerThreads::post(Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ < tasks_.size()) {
        // Every idle worker has a task waiting already: this one gets a new
        // worker, so that it never waits behind a long job.
        ++idle_;
        workers_.emplace_back([this] { workerMain(); });
    }
    ready_.notify_one();
}

void WorkerThreads::postDelayed(double seconds, Task task) {
    TaskRunner::main().postDelayed(seconds, [this, task = std::move(task)]() mutable { post(std::move(task)); });
}

bool WorkerThreads::runsTasksOnCurrentThread() const { return current() == this; }

std::size_t WorkerThreads::workerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.size();
}

void WorkerThreads::workerMain() {
    setCurrentOfThisThread(this);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // ending, with nothing left to run
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        --idle_;
        lock.unlock();
        task();
        task = nullptr;  // what the task holds goes before the worker waits again
        lock.lock();
        ++idle_;
    }
}

}  // namespace foundation
