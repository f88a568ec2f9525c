/*
 * Checks the life of a job: start, progress, success or failure, and finish, alone or in an
 * operation queue. A scripted job runs a given function as its task, and a recorder notes each
 * key-value notice with its thread. Tests wait by running the main run loop until a condition
 * holds, then compare the order of the notices. A job whose dependency failed or was cancelled
 * must finish without running its task.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KxMarketing/Utils/KxOperation.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

using foundation::KeyValueNotice;
using foundation::KeyValueToken;

namespace {

// A job whose task is a function.
class ScriptedJob : public KxOperation {
public:
    // The weight is only passed on to the base class; the task's return value decides whether the
    // job succeeded.
    ScriptedJob(const std::string& name, std::function<bool(ScriptedJob&)> task, float weight = 1.0f)
        : KxOperation(name, weight), task_(std::move(task)) {}
    bool executeTask() override {
        ++runs;
        taskThread = std::this_thread::get_id();
        return task_(*this);
    }
    // Both fields are atomic because the job's thread writes them while the test's thread reads
    // them.
    std::atomic<int> runs{0};
    std::atomic<std::thread::id> taskThread;

private:
    std::function<bool(ScriptedJob&)> task_;
};

// Records every notice of a job's four keys ("will x" / "did x") and the
// threads they came on.
class Recorder {
public:
    // Passing true as the last argument asks for a notice before each change as well, which is
    // where the "will" entries come from.
    void observe(KxOperation& job) {
        for (const char* key : {"progress", "succeded", "isExecuting", "isFinished"}) {
            tokens_.push_back(job.addObserver(
                key,
                [this](const KeyValueNotice& n) {
                    // Notices come on the job's thread as well as the test's, so the lists are
                    // filled and read under the mutex.
                    std::lock_guard<std::mutex> lock(mutex_);
                    events_.push_back((n.prior ? "will " : "did ") + n.key);
                    threads_.push_back(std::this_thread::get_id());
                },
                true));
        }
    }
    // Keeps only the notices after a change and cuts off the four characters of "did ", so "did
    // progress" becomes "progress".
    std::vector<std::string> didEvents() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : events_)
            if (e.rfind("did ", 0) == 0) out.push_back(e.substr(4));
        return out;
    }
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    // Looks for the last closing notice and not at the job's own flag, which may already be set
    // while notices are still being delivered.
    bool sawFinished() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return !events_.empty() && events_.back() == "did isFinished";
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
    std::vector<KeyValueToken> tokens_;
};

// Keeps the main run loop going while it waits. After 10 seconds it gives up and returns false, so
// a stuck job fails the test instead of hanging it.
bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 10.0); }

}  // namespace

TEST(KxOperation, SuccessIsAnnouncedBeforeFinishedOnTheJobsOwnThread) {
    auto job = std::make_shared<ScriptedJob>("Sound conversion aac to wav task", [](ScriptedJob& self) {
        self.updateProgress(0.5f);
        self.updateProgress(1.0f);
        return true;
    }, 0.3f);
    EXPECT_EQ(job->opName(), "Sound conversion aac to wav task");
    EXPECT_FLOAT_EQ(job->jobWeight(), 0.3f);
    EXPECT_TRUE(job->isConcurrent());
    Recorder recorder;
    recorder.observe(*job);

    foundation::OperationQueue queue;
    queue.setName("Startup operations queue");
    queue.addOperation(job);
    ASSERT_TRUE(waitFor([&] { return recorder.sawFinished(); }));

    // The key isExecuting appears twice, once when the job starts and once when it stops. Both
    // progress values are announced before success.
    EXPECT_EQ(recorder.didEvents(), (std::vector<std::string>{"isExecuting", "progress", "progress", "succeded",
                                                              "isExecuting", "isFinished"}));
    // The closing notices open in the order finished, executing, succeeded.
    auto events = recorder.events();
    // The last six notices are three openings and three closings. The changes are nested, so they
    // close in the reverse of the order in which they opened.
    std::vector<std::string> closing(events.end() - 6, events.end());
    EXPECT_EQ(closing, (std::vector<std::string>{"will isFinished", "will isExecuting", "will succeded",
                                                 "did succeded", "did isExecuting", "did isFinished"}));
    EXPECT_TRUE(job->succeded());
    EXPECT_TRUE(job->isFinished());
    EXPECT_FALSE(job->isExecuting());
    EXPECT_FLOAT_EQ(job->progress(), 1.0f);
    EXPECT_EQ(job->runs.load(), 1);

    // Progress and completion come from the task's thread, not the main one.
    auto threads = recorder.threads();
    std::thread::id taskThread = job->taskThread.load();
    EXPECT_NE(taskThread, std::this_thread::get_id());
    // Skips the first two notices, the "will" and "did" of isExecuting at the start; only what
    // follows has to come from the task's thread.
    for (size_t i = 2; i < threads.size(); ++i) EXPECT_EQ(threads[i], taskThread) << events[i];
}

TEST(KxOperation, JobWhoseDependencyFailedNeverRuns) {
    auto extraction = std::make_shared<ScriptedJob>("Animation extract task", [](ScriptedJob&) { return false; }, 3.2f);
    auto lowRes = std::make_shared<ScriptedJob>("Convert anim to low res task", [](ScriptedJob&) { return true; }, 12.0f);
    lowRes->addDependency(extraction);
    Recorder extractionRecorder, lowResRecorder;
    extractionRecorder.observe(*extraction);
    lowResRecorder.observe(*lowRes);

    foundation::OperationQueue queue;
    // The dependent job is listed first, so the dependency and not the order in the list must
    // decide which one goes first.
    queue.addOperations({lowRes, extraction});
    // The failed job's closing notices come from its own thread and may
    // still be under way when the queue has let the dependent job go.
    ASSERT_TRUE(waitFor([&] {
        return extractionRecorder.sawFinished() && lowResRecorder.sawFinished() && queue.operationCount() == 0;
    }));

    EXPECT_EQ(extraction->runs.load(), 1);
    EXPECT_FALSE(extraction->succeded());
    // A failed job sends no notice for succeded, because that value never changes.
    EXPECT_EQ(extractionRecorder.didEvents(), (std::vector<std::string>{"isExecuting", "isExecuting", "isFinished"}));

    EXPECT_EQ(lowRes->runs.load(), 0);
    EXPECT_FALSE(lowRes->succeded());
    EXPECT_TRUE(lowRes->isFinished());
    // With no isExecuting notice, the job went straight to finished. That way a queue or a
    // dependent job waiting for it is not held up.
    EXPECT_EQ(lowResRecorder.didEvents(), (std::vector<std::string>{"isFinished"}));
    ASSERT_TRUE(lowRes->failure().has_value());
    EXPECT_EQ(lowRes->failure()->message, "a job it depends on did not succeed");
}

TEST(KxOperation, JobWhoseDependencyWasCancelledNeverRuns) {
    auto first = std::make_shared<ScriptedJob>("first", [](ScriptedJob&) { return true; });
    auto second = std::make_shared<ScriptedJob>("second", [](ScriptedJob&) { return true; });
    second->addDependency(first);
    // Cancelled before it enters the queue, so neither job can have started by then.
    first->cancel();
    foundation::OperationQueue queue;
    queue.addOperations({first, second});
    ASSERT_TRUE(waitFor([&] { return queue.operationCount() == 0; }));
    // The sum is 0 only if neither task ran, since the counts cannot be negative.
    EXPECT_EQ(first->runs.load() + second->runs.load(), 0);
    EXPECT_TRUE(second->isFinished());
    EXPECT_FALSE(second->succeded());
}

// A cancelled job still has to be started by the queue and report that it finished, or whoever
// waits for that notice would wait for ever.
TEST(KxOperation, CancelledJobFinishesWithoutExecuting) {
    auto job = std::make_shared<ScriptedJob>("cancelled", [](ScriptedJob&) { return true; });
    Recorder recorder;
    recorder.observe(*job);
    job->cancel();
    foundation::OperationQueue queue;
    queue.addOperation(job);
    ASSERT_TRUE(waitFor([&] { return recorder.sawFinished(); }));
    EXPECT_EQ(recorder.didEvents(), (std::vector<std::string>{"isFinished"}));
    EXPECT_EQ(job->runs.load(), 0);
    EXPECT_TRUE(job->isFinished());
    EXPECT_FALSE(job->succeded());
}

TEST(KxOperation, CancellingTheQueueStopsJobsThatWaitForARunningOne) {
    std::atomic<bool> release{false};
    auto running = std::make_shared<ScriptedJob>("running", [&](ScriptedJob&) {
        // Blocks the job's thread for as long as the flag is false; changing the flag alone does
        // not wake it, so a notify has to follow.
        release.wait(false);
        return true;
    });
    auto waiting = std::make_shared<ScriptedJob>("waiting", [](ScriptedJob&) { return true; });
    waiting->addDependency(running);
    foundation::OperationQueue queue;
    // Made after the queue, so that a failed check releases the running job
    // before the queue waits for it.
    struct Releases {
        // Locals are destroyed in reverse order, so this one goes before the queue. A second call
        // does no harm, as it sets the same value again.
        std::atomic<bool>& flag;
        void now() {
            flag = true;
            flag.notify_all();
        }
        ~Releases() { now(); }
    } releases{release};
    queue.addOperations({running, waiting});
    // The queue must not be cancelled before the first job is running, or that job could be
    // cancelled unrun and the final success check would fail.
    ASSERT_TRUE(waitFor([&] { return running->isExecuting(); }));

    queue.cancelAllOperations();
    // The first job is still blocked here, so the cancelled one must finish without waiting for
    // its dependency.
    ASSERT_TRUE(waitFor([&] { return waiting->isFinished(); }));
    EXPECT_EQ(waiting->runs.load(), 0);
    // A job already running runs to its end.
    releases.now();
    ASSERT_TRUE(waitFor([&] { return queue.operationCount() == 0; }));
    EXPECT_TRUE(running->succeded());
}

// Runs the base class's own task, which logs and pauses in each of its rounds.
TEST(KxOperation, PlaceholderTaskLogsFiftyRoundsAndSucceeds) {
    std::mutex mutex;
    std::vector<std::string> lines;
    foundation::Log::setSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    auto job = std::make_shared<KxOperation>("placeholder");
    std::atomic<int> pauses{0};
    std::atomic<double> paused{0.0};
    // Replaces the real pause by a count, so the test does not wait. Fifty pauses adding up to 5.0
    // seconds make 0.1 seconds each.
    job->setPauseFunction([&](double seconds) {
        ++pauses;
        paused = paused.load() + seconds;
    });
    Recorder recorder;
    recorder.observe(*job);
    job->start();  // without a queue
    ASSERT_TRUE(waitFor([&] { return recorder.sawFinished(); }));
    // The sink refers to the local lines and mutex, so it is taken away before they go out of
    // scope.
    foundation::Log::setSink(nullptr);

    EXPECT_TRUE(job->succeded());
    EXPECT_EQ(pauses.load(), 50);
    EXPECT_NEAR(paused.load(), 5.0, 1e-9);
    std::lock_guard<std::mutex> lock(mutex);
    // Two opening lines and fifty rounds numbered 0 to 49, so the last round is at index 51.
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "start");
    EXPECT_EQ(lines[1], "main - placeholder");
    EXPECT_EQ(lines[2], "placeholder 0");
    EXPECT_EQ(lines[51], "placeholder 49");
}

// The name is appended to the documents folder as it stands.
TEST(KxOperation, AddonStoragePathIsUnderDocuments) {
    EXPECT_EQ(KxOperation::addonStoregePath("Animations"),
              (foundation::AppHome::documents() / "Animations").string());
}
