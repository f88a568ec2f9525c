/*
 * Runs a job once on a worker thread and reports its state through key notices. start() checks
 * cancellation and dependencies, then either finishes without running or marks the job as
 * executing and posts main(), which hands the answer of executeTask() to completeOperation().
 * Progress and success are atomics and the failure reason has a mutex, as other threads may read
 * them while the task runs.
 */
#include "KxMarketing/Utils/KxOperation.h"

#include <chrono>
#include <memory>
#include <thread>

#include "KxMarketing/Utils/KxStorageUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WorkerThreads.h"

namespace {

// A dependency counts as succeeded when it is a job that reported success;
// any other operation when it finished without being cancelled.
bool dependencySucceeded(const foundation::Operation& op) {
    if (auto job = dynamic_cast<const KxOperation*>(&op)) return job->succeded();
    return op.isFinished() && !op.isCancelled();
}

}  // namespace

KxOperation::KxOperation(const std::string& name, float jobWeight)
    : jobWeight_(jobWeight),
      pause_([](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }) {
    setName(name);
}

std::string KxOperation::addonStoregePath(const std::string& component) {
    return KxStorageUtil::storegePath(component);
}

void KxOperation::start() {
    foundation::Log::write("start");
    // A repeated start does nothing, so the task is posted at most once by calls that follow one
    // another.
    if (isFinished() || isExecuting()) return;
    bool skip = isCancelled();
    if (!skip) {
        for (const auto& dep : dependencies()) {
            if (!dependencySucceeded(*dep)) {
                skip = true;
                break;
            }
        }
    }
    if (skip) {
        // The reason is stored before the job finishes, so whoever reacts to the finish can
        // already read it.
        setFailureReason(isCancelled() ? "cancelled" : "a job it depends on did not succeed");
        finishWithoutRunning();
        return;
    }
    willChangeValueForKey("isExecuting");
    // Set before the post, so the job counts as executing even while its task waits for a thread.
    executing_ = true;
    didChangeValueForKey("isExecuting");

    // The task keeps the job alive until it has completed.
    auto self = std::static_pointer_cast<KxOperation>(shared_from_this());
    foundation::WorkerThreads::shared().post([self] { self->main(); });
}

void KxOperation::main() {
    foundation::Log::write("main - " + opName());
    completeOperation(executeTask());
}

bool KxOperation::executeTask() {
    for (int round = 0; round < 50; ++round) {
        foundation::Log::write(opName() + " " + std::to_string(round));
        pause_(0.1);
    }
    return true;
}

foundation::OptError KxOperation::failure() const {
    std::lock_guard<std::mutex> lock(reasonMutex_);
    // Returns a copy made under the lock, so the caller's value stays the same if the task sets
    // another failure.
    return failure_;
}

void KxOperation::setFailureReason(std::string reason) { setFailure(foundation::Error{kErrorDomain, 0, std::move(reason)}); }

void KxOperation::setFailure(foundation::Error error) {
    std::lock_guard<std::mutex> lock(reasonMutex_);
    failure_ = std::move(error);
}

void KxOperation::updateProgress(float progress) {
    willChangeValueForKey("progress");
    progress_ = progress;
    didChangeValueForKey("progress");
}

// The closing notice for "isFinished" comes last, when the flags hold their final values, so a
// dependent job started by it finds succeded() settled. On failure succeded_ keeps its initial
// false and no notice is sent for it.
void KxOperation::completeOperation(bool success) {
    willChangeValueForKey("isFinished");
    willChangeValueForKey("isExecuting");
    if (success) {
        willChangeValueForKey("succeded");
        executing_ = false;
        finished_ = true;
        succeded_ = true;
        didChangeValueForKey("succeded");
    } else {
        executing_ = false;
        finished_ = true;
    }
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
}
