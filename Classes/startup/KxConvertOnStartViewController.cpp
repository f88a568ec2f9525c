/*
 * Links the main-thread screen to the preparation jobs, which report from other threads. A start
 * calls tryHoldPreparationLock() first and, on false, waitForPreparationLock(); with its turn
 * settled, hasTasksToDo() fills tasks_ from what the disk holds and startTasks() queues them.
 * Observers on the jobs and the queue feed the shared Progress, whose mutex guards counters, flags
 * and the failure. Progress then posts the outcome to the main thread, as completeOnMainThread()
 * or as the alert. The lock comes before the folder checks because those checks can themselves
 * move and write files.
 */
#include "Classes/startup/KxConvertOnStartViewController.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Classes/character/SoundAnimation.h"
#include "Classes/startup/KxAnimationConvertToLowResOperation.h"
#include "Classes/startup/KxAnimationExtractOperation.h"
#include "Classes/startup/KxSoundsConvertOperation.h"
#include "Classes/startup/KxPreparationFolders.h"
#include "Classes/startup/KxPreparedFiles.h"
#include "Classes/startup/KxStartupCharacterBarView.h"
#include "Classes/startup/KxStartupProgressBarView.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

namespace {

// Which file each prepared folder's record (the sounds', the frames') is
// and when it was written, "none" where there is none: a preparation writes
// each anew, a start that finds the folders prepared leaves them as they are.
std::string preparedRecordsStamp() {
    // The same choice of base folder as in setNewAnimationsFolderPath(), made here directly
    // because the stamp is taken before checkTasks() has set the engine's path.
    const fs::path frameBase = KxConvertOnStartViewController::hasNative480Res()
                                   ? KxAnimationConvertToLowResOperation::getAnimationsLowFolder()
                                   : KxConvertOnStartViewController::getAnimationsFolder();
    std::string stamp;
    for (const fs::path& folder : {fs::path(KxSoundsConvertOperation::soundResourcesPath()),
                                   frameBase / SoundAnimation::getAnimationsFolderName()}) {
        struct stat st {};
        // Any lstat failure counts as no record, so a home with neither folder gives "none;none;".
        // A record that appears later changes its part, and the two stamps differ.
        if (::lstat((folder / KxPreparedFiles::kRecordName).c_str(), &st) != 0) {
            stamp += "none;";
            continue;
        }
        // Device and inode tell a replaced file from the old one even when size and time agree;
        // the nanoseconds tell apart two writes within one second.
        stamp += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return stamp;
}

}  // namespace

// Held by the screen through a shared pointer, while the observers hold weak ones: a notice that
// arrives as the screen goes either finds nothing or keeps this alive until its call ends.
struct KxConvertOnStartViewController::Progress {
    mutable std::mutex mutex;
    int allTasksCount = 0;
    int doneTasksCount = 0;
    float doneTaskWeight = 0;
    float allTaskWeight = 0;
    bool finished = false;
    bool failureReported = false;
    bool convertError = false;
    foundation::OptError failure;
    std::weak_ptr<foundation::OperationQueue> queue;
    std::weak_ptr<KxConvertOnStartViewController> screen;

    // A job's progress changed (any thread): done weight plus the running
    // jobs' share, over the whole weight, to the main thread.
    void jobProgressChanged() {
        // The finished jobs' part is copied under the mutex, which is released before the queue
        // and the jobs are asked, so no foreign code runs while it is held.
        float sum;
        float all;
        {
            std::lock_guard<std::mutex> lock(mutex);
            sum = doneTaskWeight;
            all = allTaskWeight;
        }
        if (auto q = queue.lock()) {
            for (const auto& op : q->operations()) {
                auto* job = dynamic_cast<const KxOperation*>(op.get());
                // Finished jobs are already in doneTaskWeight, so a job adds its share here while
                // it executes. With weights 3.2 and 1.0, the first done and the second half way,
                // the sum is 3.2 + 0.5 = 3.7, shown as 3.7 / 4.2, about 0.88.
                if (job && job->isExecuting()) sum += job->progress() * job->jobWeight();
            }
        }
        if (sum > 0 && all > 0) sum /= all;
        std::weak_ptr<KxConvertOnStartViewController> weak = screen;
        foundation::TaskRunner::main().post(foundation::bindWeak(weak, [sum](auto& s) { s.updateProgressBar(sum); }));
    }

    // A job finished (its own thread, or the queue's for one that never ran).
    static foundation::Error jobFailure(std::string why) {
        return foundation::Error{KxConvertOnStartViewController::kErrorDomain, 1, std::move(why)};
    }

    // Runs for jobs that ended well and for those that failed or were cancelled. A success moves
    // the counters and may complete the run; anything else stops the rest of the queue and leads
    // to the alert.
    void jobFinished(const KxOperation& job) {
        if (job.succeded()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++doneTasksCount;
                doneTaskWeight += job.jobWeight();
            }
            // Called after the block has released the mutex: checkIfDone() takes it again, and
            // std::mutex cannot be locked twice by one thread.
            checkIfDone();
            return;
        }
        const auto jobFailed = job.failure();
        const std::string reason = jobFailed ? jobFailed->message : std::string();
        foundation::Log::write("job failed: " + job.opName() + (reason.empty() ? "" : ": " + reason));
        {
            // The first job that failed says why; the others failed after it.
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = jobFailure(job.opName() + ": " + (reason.empty() ? "did not succeed" : reason));
        }
        // Cancelled after the failure is stored, because the jobs this ends also arrive in
        // jobFinished() without success and would otherwise be able to put their own reason first.
        if (auto q = queue.lock()) q->cancelAllOperations();
        finishedWithFailure();
    }

    void checkIfDone() {
        bool done;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Zero jobs do not count as done, although 0 == 0: before startTasks() has set the
            // total there is nothing to complete. A failed job is not counted as done, so after a
            // failure the two numbers stay apart.
            done = allTasksCount > 0 && doneTasksCount == allTasksCount;
        }
        if (done) finishedSuccessfully();
    }

    void finishedSuccessfully() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Both the last job's notice and the queue's notice of being empty can get here, on
            // different threads; testing and setting the flag under one lock lets a single one of
            // them post the completion.
            if (finished) return;
            finished = true;
        }
        std::weak_ptr<KxConvertOnStartViewController> weak = screen;
        foundation::TaskRunner::main().post(foundation::bindWeak(weak, [](auto& s) { s.completeOnMainThread(); }));
    }

    // The alert once, however many jobs end without success.
    void finishedWithFailure() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failureReported) return;
            failureReported = true;
            // A caller that comes through operationsFinishedWithFailure() may have stored no
            // reason, so a general one is filled in before the alert reads it.
            if (!failure) failure = jobFailure("a job did not succeed");
        }
        std::weak_ptr<KxConvertOnStartViewController> weak = screen;
        foundation::TaskRunner::main().post(
            foundation::bindWeak(weak, [](auto& s) { s.notEnoughSpaceOnDeviceWarning(); }));
    }
};

KxConvertOnStartViewController::KxConvertOnStartViewController() : progress_(std::make_shared<Progress>()) {}

KxConvertOnStartViewController::~KxConvertOnStartViewController() {
    // Before the members go: no job hears of this screen any more.
    jobTokens_.clear();
    queueToken_.reset();
}

void KxConvertOnStartViewController::viewDidLoad() {
    KxViewController::viewDidLoad();
    showPersonalizedProgressScreen();
}

void KxConvertOnStartViewController::showPersonalizedProgressScreen() {
    auto bar = std::make_shared<KxStartupCharacterBarView>(
        ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));
    progressCharacterView_ = bar;
    view()->addSubview(bar);
}

void KxConvertOnStartViewController::updateProgressBar(float progress) {
    // Either view may be absent: viewDidLoad() creates the character view alone, and progressView_
    // stays null until setProgressView() is called.
    if (progressView_) progressView_->setProgress(progress);
    if (progressCharacterView_) progressCharacterView_->setProgress(progress);
}

std::string KxConvertOnStartViewController::getAnimationResourcesFolderName() { return "Animations"; }

std::string KxConvertOnStartViewController::getAnimationsFolder() {
    return KxStorageUtil::storegePath(getAnimationResourcesFolderName());
}

void KxConvertOnStartViewController::setNewAnimationsFolderPath() {
    const std::string folder =
        hasNative480Res() ? KxAnimationConvertToLowResOperation::getAnimationsLowFolder() : getAnimationsFolder();
    // A file in the folder's place would fail every preparation after it: it
    // is kept aside. A folder that cannot be made fails the jobs, which say why.
    if (auto made = KxPreparationFolders::makeFolder(folder, KxPreparationFolders::Links::Followed); made.isError())
        foundation::Log::write("first-run preparation: " + made.error().message);
    // Set even when the folder could not be made, so that checkTasks() looks in the right place,
    // finds the frames missing and queues the jobs.
    SoundAnimation::setAnimationsBasePathOverride(folder);
}

void KxConvertOnStartViewController::notEnoughSpaceOnDeviceWarning() {
    // The space is the usual cause; the job's own reason follows, since a
    // folder the user may not write fails the same way.
    const auto cause = failure();
    const std::string message = std::string(kErrorMessage) + (cause ? "\n\n" + cause->message : std::string());
    auto alert = std::make_shared<ui::AlertView>(kErrorTitle, message, std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    alert->show();
}

bool KxConvertOnStartViewController::hasNative480Res() {
    return !KxUtils::isRetinaDisplay() && !foundation::DeviceProfile::current().isTablet();
}

void KxConvertOnStartViewController::manageDoNotBackupState() {
    KxStorageUtil::migrateToCachesOrDocs(KxSoundsConvertOperation::soundResourcesFileName());
    KxStorageUtil::migrateToCachesOrDocs(getAnimationResourcesFolderName());
}

// Replaces tasks_ on each call and changes the disk too: it makes the base folder, and the damage
// check may write a record or put an entry aside. It therefore belongs before startTasks() and
// behind the first-run lock.
void KxConvertOnStartViewController::checkTasks() {
    tasks_.clear();
    setNewAnimationsFolderPath();
    // A folder counts as prepared only when it holds what its job puts
    // there, every file of it, each as its job recorded it (a stat each; a
    // file read only where its size or time changed): one emptied, thinned
    // out or damaged after the first start, even by a single frame or sound
    // (by the user, a backup tool, a cleaner or a failing disk), is prepared
    // again, whole.
    auto missingOrDamaged = [](std::optional<std::string> missing, const std::string& folder) {
        // The damage check runs only when nothing is missing. In a folder without a record it
        // records the files as they are, so an incomplete folder reaching it would be recorded as
        // whole.
        return missing ? missing : KxPreparedFiles::damagedInFolder(folder);
    };
    if (auto missing = missingOrDamaged(KxSoundsConvertOperation::missingFromSoundsFolder(),
                                        KxSoundsConvertOperation::soundResourcesPath())) {
        foundation::Log::write("first-run preparation of the sounds: " + *missing);
        tasks_.push_back(std::make_shared<KxSoundsConvertOperation>());
    }
    // Read after setNewAnimationsFolderPath(), since the full path follows from the base path set
    // there.
    const std::string frameFolder = SoundAnimation::getAnimationsFolderFullPath();
    if (auto missing = missingOrDamaged(
            KxAnimationExtractOperation::missingFromFrameFolder(frameFolder, hasNative480Res()), frameFolder)) {
        foundation::Log::write("first-run preparation of the frames: " + *missing);
        if (hasNative480Res()) {
            auto extract = std::make_shared<KxAnimationExtractOperation>(kExtractWeightLowRes);
            auto lowRes = std::make_shared<KxAnimationConvertToLowResOperation>();
            // The queue runs jobs side by side; the dependency makes the conversion wait for the
            // extraction whose frames it halves.
            lowRes->addDependency(extract);
            tasks_.push_back(extract);
            tasks_.push_back(lowRes);
        } else {
            tasks_.push_back(std::make_shared<KxAnimationExtractOperation>(kExtractWeight));
        }
    }
}

// Not a plain query: it runs the whole of checkTasks(), and the jobs it leaves in tasks_ are the
// ones startTasks() will run.
bool KxConvertOnStartViewController::hasTasksToDo() {
    checkTasks();
    return !tasks_.empty();
}

void KxConvertOnStartViewController::startTasks() {
    ui::Application::shared().setIdleTimerDisabled(true);
    {
        std::lock_guard<std::mutex> lock(progress_->mutex);
        // The totals are set before any job is queued. A quick job could otherwise finish while
        // the total is still 0, and checkIfDone() would not see the run as complete.
        progress_->allTasksCount = static_cast<int>(tasks_.size());
        progress_->allTaskWeight = 0;
        for (const auto& job : tasks_) progress_->allTaskWeight += job->jobWeight();
    }
    operationQueue_ = std::make_shared<foundation::OperationQueue>();
    operationQueue_->setName(kQueueName);
    // The links to the queue and the screen are written without the mutex, so they must be in
    // place before the observers and the jobs that read them from other threads.
    progress_->queue = operationQueue_;
    progress_->screen = std::static_pointer_cast<KxConvertOnStartViewController>(shared_from_this());

    std::weak_ptr<Progress> weak = progress_;
    // The observer lives in the queue, so it holds the queue weakly; a shared pointer here would
    // make the queue keep itself alive.
    std::weak_ptr<foundation::OperationQueue> weakQueue = operationQueue_;
    queueToken_ = operationQueue_->addObserver("operations", [weak, weakQueue](const foundation::KeyValueNotice&) {
        auto p = weak.lock();
        auto q = weakQueue.lock();
        // The notice comes on changes of the queue's operations; those that leave some in it are
        // passed over.
        if (!p || !q || q->operationCount() != 0) return;
        p->checkIfDone();
        // No job of this instance works in the home any more: another
        // instance may prepare now.
        std::weak_ptr<KxConvertOnStartViewController> screen = p->screen;
        foundation::TaskRunner::main().post(foundation::bindWeak(screen, [](auto& s) { s.letGoOfPreparationLock(); }));
    });
    for (const auto& job : tasks_) {
        // A plain pointer, as a shared one inside the job's own observer would keep the job alive
        // for good. The job exists whenever it sends the notice.
        const KxOperation* raw = job.get();
        jobTokens_.push_back(job->addObserver(
            "isFinished",
            foundation::bindWeak(weak, [raw](auto& p, const foundation::KeyValueNotice&) { p.jobFinished(*raw); })));
        jobTokens_.push_back(job->addObserver(
            "progress",
            foundation::bindWeak(weak, [](auto& p, const foundation::KeyValueNotice&) { p.jobProgressChanged(); })));
    }
    std::vector<std::shared_ptr<foundation::Operation>> jobs(tasks_.begin(), tasks_.end());
    // Queued last, with the observers already in place, so that a job ending at once is still
    // counted.
    operationQueue_->addOperations(jobs);
}

// A false result must be followed by waitForPreparationLock(), which takes over the lock object
// left in preparationLock_. A true one means the jobs may be decided now.
bool KxConvertOnStartViewController::tryHoldPreparationLock() {
    // Taken before the lock is tried: what another start that holds it
    // prepares from now on changes it.
    recordsWhenLockWasTried_ = preparedRecordsStamp();
    const fs::path path = foundation::AppHome::caches() / kPreparationLockFileName;
    auto lock = foundation::FileLock::onFile(path);
    if (lock.isError()) {
        foundation::Log::write("first-run preparation: " + lock.error().message);
        // preparationLock_ stays empty on this path, which makes a later letGoOfPreparationLock()
        // do nothing.
        return true;
    }
    auto held = lock->tryHold(foundation::FileLock::Mode::Alone);
    if (held.isError()) {
        foundation::Log::write("first-run preparation: " + held.error().message);
        return true;
    }
    // Kept either way: held until the jobs end, or waited on.
    preparationLock_.emplace(lock.releaseValue());
    return *held;
}

void KxConvertOnStartViewController::waitForPreparationLock(std::function<void()> then) {
    if (!preparationLock_) {
        // No lock object means there is nothing to wait on. `then` is posted rather than called,
        // so that it does not run inside the caller's own call.
        foundation::TaskRunner::main().post(std::move(then));
        return;
    }
    foundation::LockWait::Options options;
    options.what = "the first-run preparation in " + foundation::AppHome::home().string();
    options.purpose = "to use the frames and sounds it prepares";
    options.bound = kPreparationWaitSeconds;
    foundation::FileLock lock = std::move(*preparationLock_);
    // Moving out of the optional leaves it engaged with an emptied lock; the reset makes it read
    // as not held while the wait owns the lock.
    preparationLock_.reset();
    std::weak_ptr<KxConvertOnStartViewController> weak =
        std::static_pointer_cast<KxConvertOnStartViewController>(shared_from_this());
    preparationWait_ = foundation::LockWait::start(
        std::move(lock), foundation::FileLock::Mode::Alone, std::move(options),
        [weak, then = std::move(then)](foundation::ErrorOr<foundation::FileLock> held) {
            auto self = weak.lock();
            if (!self) return;
            if (held.isError()) {
                foundation::Log::write("first-run preparation: " + held.error().message);
                {
                    std::lock_guard<std::mutex> lock(self->progress_->mutex);
                    // Stored before finishedWithFailure(), which would otherwise fill in that a
                    // job did not succeed, although none was started.
                    if (!self->progress_->failure) self->progress_->failure = Progress::jobFailure(held.error().message);
                }
                // startTasks(), which normally sets this link, has not run yet; without it the
                // alert would be posted to no screen.
                self->progress_->screen = self;
                self->progress_->finishedWithFailure();
                return;
            }
            // Back in the member, so that the lock stays held after this callback returns and
            // letGoOfPreparationLock() can release it.
            self->preparationLock_.emplace(held.releaseValue());
            // Looked at before this start's own look at the folders, which
            // may record them anew.
            self->preparedWhileWaiting_ = preparedRecordsStamp() != self->recordsWhenLockWasTried_;
            then();
        });
}

void KxConvertOnStartViewController::letGoOfPreparationLock() { preparationLock_.reset(); }

void KxConvertOnStartViewController::checkIfDone() { progress_->checkIfDone(); }

// Goes straight to the completion without comparing the counters, unlike checkIfDone().
void KxConvertOnStartViewController::operationsFinishedSuccessfully() { progress_->finishedSuccessfully(); }

void KxConvertOnStartViewController::operationsFinishedWithFailure() { progress_->finishedWithFailure(); }

void KxConvertOnStartViewController::completeOnMainThread() {
    // Only the job observers are dropped. The queue's must stay: the last job can report its end
    // before the queue is empty, and that later notice is what lets go of the first-run lock.
    jobTokens_.clear();
    ui::Application::shared().setIdleTimerDisabled(false);
    // The delegate is called last, so nothing here touches the screen after the launch goes on.
    if (auto d = delegate_.lock()) d->KxConvertOnStartDone();
}

bool KxConvertOnStartViewController::convertError() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->convertError;
}

void KxConvertOnStartViewController::setConvertError(bool error) {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    progress_->convertError = error;
}

// 0 until startTasks() has run, whatever checkTasks() has put into tasks_.
int KxConvertOnStartViewController::allTasksCount() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->allTasksCount;
}

int KxConvertOnStartViewController::doneTasksCount() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->doneTasksCount;
}

float KxConvertOnStartViewController::doneTaskWeight() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->doneTaskWeight;
}

float KxConvertOnStartViewController::allTaskWeight() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->allTaskWeight;
}

// Returns a copy made under the lock, so the caller can read it while jobs still report.
foundation::OptError KxConvertOnStartViewController::failure() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->failure;
}

// Turns true when the completion is posted, which can be shortly before the delegate is told.
bool KxConvertOnStartViewController::isFinished() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->finished;
}
