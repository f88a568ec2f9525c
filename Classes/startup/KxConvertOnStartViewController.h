#pragma once

// The first-run screen: decides which preparation jobs are missing (sounds
// to WAV, frame archive extraction, half-size frames on low-resolution
// phones), runs them side by side on the "Startup operations queue" while
// the progress screen shows one weighted figure, and then either tells its
// delegate (on the main thread) that the launch may go on, or shows the
// "Error" alert once and stays: after a failure the delegate is never told.
//
// Instances on one home take turns through the home's first-run lock: the
// one that holds it decides the jobs and runs them, and lets go once its
// queue is empty; another start waits for it (serving the main loop, saying
// what it waits for, up to a bound) and then decides afresh, finding what
// the first prepared.
//
// Created and driven on the main thread. The jobs report from their own
// threads; what reaches the screen or the delegate is handed to the main
// thread, and the counters of finished jobs are kept under a lock.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/UI/KxViewController.h"
#include "KxMarketing/Utils/KxOperation.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/ActivityIndicatorView.h"

class KxStartupProgressView;
class KxStartupProgressBarView;

// What the first-run screen tells the app: every job succeeded.
class KxConvertOnStartDelegate {
public:
    virtual ~KxConvertOnStartDelegate() = default;
    virtual void KxConvertOnStartDone() = 0;
};

class KxConvertOnStartViewController : public KxViewController {
public:
    static constexpr const char* kQueueName = "Startup operations queue";
    static constexpr const char* kErrorTitle = "Error";
    static constexpr const char* kErrorDomain = "KxConvertOnStart";
    static constexpr const char* kErrorMessage =
        "Please ensure you have enough space left on the device (25MB+) and start the app again.";
    // The home's first-run lock, a file in the caches folder.
    static constexpr const char* kPreparationLockFileName = ".first-run.lock";
    // How long a start waits for another instance's preparation (seconds).
    static constexpr double kPreparationWaitSeconds = 300;
    static constexpr float kExtractWeightLowRes = 3.2f;
    static constexpr float kExtractWeight = 1.0f;

    KxConvertOnStartViewController();
    ~KxConvertOnStartViewController() override;

    void viewDidLoad() override;
    // The progress figure over the whole screen (KxStartupCharacterBarView).
    void showPersonalizedProgressScreen();
    // Shows the figure (0..1) on the progress views. Main thread.
    void updateProgressBar(float progress);

    // "Animations" and its storage path, the animation engine's base folder.
    static std::string getAnimationResourcesFolderName();
    static std::string getAnimationsFolder();
    // Creates the base folder when missing and makes it the engine's base path.
    void setNewAnimationsFolderPath();
    // The "Error" alert with its one "OK" button.
    void notEnoughSpaceOnDeviceWarning();
    // Neither retina nor tablet.
    static bool hasNative480Res();
    // The storage folders "Sounds" and "Animations" moved to the storage
    // root's side and flagged do-not-backup.
    static void manageDoNotBackupState();

    // Decides the jobs afresh from what exists on disk: a job for the sounds
    // or the frames whose folder lacks anything the job puts there (and points the
    // animation engine at its base folder).
    void checkTasks();
    bool hasTasksToDo();
    // Keeps the screen on and starts every job at once. The first-run lock,
    // when held, is let go once the queue is empty (every job ended, or
    // skipped after a failure).
    void startTasks();

    // Holds the home's first-run lock when no other instance holds it:
    // true; false when another holds it (it is preparing). A lock that
    // cannot be had at all (a home that takes no file) is logged and
    // counts as held: the jobs then say what fails. Main thread.
    bool tryHoldPreparationLock();
    // Waits for the instance that holds the lock without blocking the main
    // loop; `then` runs on the main loop once this one holds it. A wait that
    // gives up (its bound, or the run ending) fails the preparation: the
    // "Error" alert with the reason, and `then` never runs. Main thread.
    void waitForPreparationLock(std::function<void()> then);
    // Lets go of the lock (nothing to do, or the jobs ended). Main thread.
    void letGoOfPreparationLock();
    // Once a wait for the lock has held it: whether the records of the
    // prepared sounds and frames were written since tryHoldPreparationLock()
    // found the lock held, that is, the start that held it prepared (some
    // of) the home meanwhile rather than only looking whether anything was
    // to do. Main thread.
    bool preparedWhileWaiting() const { return preparedWhileWaiting_; }

    // Any thread: the success path runs once; the failure alert shows once.
    void checkIfDone();
    void operationsFinishedSuccessfully();
    void operationsFinishedWithFailure();

    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return ui::InterfaceOrientation::Portrait;
    }

    // --- accessors ---
    void setDelegate(std::weak_ptr<KxConvertOnStartDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KxConvertOnStartDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityView() const { return activityView_; }
    void setActivityView(std::shared_ptr<ui::ActivityIndicatorView> view) { activityView_ = std::move(view); }
    bool convertError() const;
    void setConvertError(bool error);
    const std::shared_ptr<foundation::OperationQueue>& operationQueue() const { return operationQueue_; }
    const std::vector<std::shared_ptr<KxOperation>>& tasks() const { return tasks_; }
    const std::shared_ptr<KxStartupProgressBarView>& progressView() const { return progressView_; }
    void setProgressView(std::shared_ptr<KxStartupProgressBarView> view) { progressView_ = std::move(view); }
    const std::shared_ptr<KxStartupProgressView>& progressCharacterView() const { return progressCharacterView_; }
    void setProgressCharacterView(std::shared_ptr<KxStartupProgressView> view) {
        progressCharacterView_ = std::move(view);
    }
    int allTasksCount() const;
    int doneTasksCount() const;
    float doneTaskWeight() const;
    float allTaskWeight() const;
    bool isFinished() const;
    // Once a job has ended without success: the first such job's name and
    // why ("Animation extract task: can not write output file: No space left
    // on device"). Any thread.
    foundation::OptError failure() const;

private:
    // What the jobs' threads share with the screen: the counters, the
    // once-only flags, and weak links back to the queue and the screen.
    struct Progress;

    // The success path's main-thread part: stops hearing from the jobs,
    // lets the screen sleep again and tells the delegate.
    void completeOnMainThread();

    std::shared_ptr<Progress> progress_;
    std::weak_ptr<KxConvertOnStartDelegate> delegate_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
    std::shared_ptr<foundation::OperationQueue> operationQueue_;
    std::vector<std::shared_ptr<KxOperation>> tasks_;
    std::shared_ptr<KxStartupProgressBarView> progressView_;
    std::shared_ptr<KxStartupProgressView> progressCharacterView_;
    std::vector<foundation::KeyValueToken> jobTokens_;
    foundation::KeyValueToken queueToken_;
    std::optional<foundation::FileLock> preparationLock_;
    std::unique_ptr<foundation::LockWait> preparationWait_;
    // The prepared folders' records as they were when the lock was tried.
    std::string recordsWhenLockWasTried_;
    bool preparedWhileWaiting_ = false;
};
