#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/Operation.h"

// Base of the start-up jobs: a concurrent operation that runs its task on a
// worker thread of its own, with a name, a weight for the overall progress,
// a progress fraction and a success flag, all observable by key ("progress",
// "succeded", "isExecuting", "isFinished"; notices on the job's thread, or
// on the queue's thread for a job that never runs). A job does not run when
// a job it depends on did not succeed.
//
// Make jobs with std::make_shared; subclasses override executeTask().
class KxOperation : public foundation::Operation {
public:
    explicit KxOperation(const std::string& name, float jobWeight = 1.0f);

    // Documents/component where the do-not-backup flag is supported, else
    // Caches/component.
    static std::string addonStoregePath(const std::string& component);

    void start() override;
    // The thread body: runs executeTask() and completes with its answer.
    void main() override;
    // The work; answers success. The base version is a placeholder: 50
    // rounds of a log line and a 0.1 s pause.
    virtual bool executeTask();

    // Sets the progress (0..1) with its change notices; called from the
    // task's thread.
    void updateProgress(float progress);
    // Finishes the job; on success "succeded" is announced before
    // "isExecuting" and "isFinished" end.
    void completeOperation(bool success);

    bool isConcurrent() const override { return true; }

    std::string opName() const { return name(); }
    void setOpName(const std::string& name) { setName(name); }
    bool succeded() const { return succeded_.load(); }
    float progress() const { return progress_.load(); }
    float jobWeight() const { return jobWeight_; }
    // Why the job did not succeed, in a few words ("can not write output
    // file: No space left on device"), as an error of kErrorDomain; none
    // while it has not said. A task sets it before it answers false; a job
    // that never runs says why.
    static constexpr const char* kErrorDomain = "KxOperation";
    foundation::OptError failure() const;

    // The pause between the placeholder task's rounds (seconds); tests
    // replace it.
    void setPauseFunction(std::function<void(double)> pause) { pause_ = std::move(pause); }

protected:
    // The job's own reason, as an error of kErrorDomain.
    void setFailureReason(std::string reason);
    // A failure handed on unchanged from what the task called.
    void setFailure(foundation::Error error);

private:
    mutable std::mutex reasonMutex_;
    foundation::OptError failure_;
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> succeded_{false};
    float jobWeight_;
    std::function<void(double)> pause_;
};
