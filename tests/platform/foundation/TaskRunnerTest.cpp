/*
 * Checks where and when posted work runs. The main runner's tasks wait until the test drives
 * RunLoop::main() with runFor or runUntil, while WorkerThreads runs its jobs on threads of its
 * own. A reply goes back to the runner from which the task was posted, so a thread without one
 * cannot ask for it. The last two tests cover the end of the workers' life, where jobs must be
 * finished or reported as still running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/WorkerThreads.h"

using foundation::RunLoop;
using foundation::TaskRunner;
using foundation::WorkerThreads;

TEST(TaskRunner, MainRunsPostedAndDelayedTasksInOrderOnTheManualClock) {
    auto& loop = RunLoop::main();
    auto& main = TaskRunner::main();
    std::vector<std::pair<std::string, double>> ran;
    // The inner lambda copies `name`, because the parameter is gone by the time the task runs;
    // `ran` and `loop` outlive the tasks and are held by reference.
    auto record = [&](std::string name) { return [&ran, &loop, name] { ran.emplace_back(name, loop.now()); }; };
    // Posted in the reverse of their due order and ahead of the immediate tasks, so the order of
    // posting alone cannot give the expected result.
    main.postDelayed(0.3, record("late"));
    main.postDelayed(0.1, record("early"));
    main.post(record("first"));
    main.post(record("second"));
    loop.runFor(0.09);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, double>>{{"first", 0.0}, {"second", 0.0}}));
    loop.runFor(1.0);
    ASSERT_EQ(ran.size(), 4u);
    // A task sees the clock at its own due time, 0.1, not at 1.09, where this runFor ends.
    EXPECT_EQ(ran[2], (std::pair<std::string, double>{"early", 0.1}));
    EXPECT_EQ(ran[3].first, "late");
    EXPECT_DOUBLE_EQ(ran[3].second, 0.3);
}

TEST(TaskRunner, RunOrPostRunsAtOnceOnlyOnTheRunnersThread) {
    auto& loop = RunLoop::main();
    std::vector<std::string> order;
    TaskRunner::main().runOrPost([&] { order.push_back("here"); });
    EXPECT_EQ(order, std::vector<std::string>{"here"});
    std::atomic<bool> ran{false};
    std::thread other([&] { TaskRunner::main().runOrPost([&] { ran = true; }); });
    // The other thread has finished, so its call is surely made; that the task has still not run
    // shows it was queued for the main loop.
    other.join();
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }));
}

TEST(TaskRunner, WorkersReplyToTheMainLoopWithTheTasksResult) {
    auto& loop = RunLoop::main();
    const auto mainThread = std::this_thread::get_id();
    std::thread::id taskThread;
    std::thread::id replyThread;
    int answer = 0;
    WorkerThreads::shared().postTaskAndReplyWithResult(
        [&] {
            taskThread = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            replyThread = std::this_thread::get_id();
            answer = value;
        });
    EXPECT_EQ(answer, 0);  // never at once, even when the worker is quick
    // The reply runs inside this loop, on the test's own thread, which is why `answer` can be a
    // plain int.
    EXPECT_TRUE(loop.runUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, 42);
    EXPECT_NE(taskThread, mainThread);
    EXPECT_EQ(replyThread, mainThread);
}

TEST(TaskRunner, AReplyToATaskPostedFromAWorkerRunsOnTheWorkers) {
    auto& loop = RunLoop::main();
    std::atomic<bool> replied{false};
    std::atomic<bool> replyOnWorker{false};
    bool taskOnMain = false;
    // The work crosses over twice: a worker posts to the main runner, the main loop runs the task,
    // and the reply returns to the workers because they were the current runner when it was asked
    // for.
    WorkerThreads::shared().post([&] {
        TaskRunner::main().postTaskAndReply([&] { taskOnMain = TaskRunner::main().runsTasksOnCurrentThread(); },
                                            [&] {
                                                replyOnWorker = WorkerThreads::shared().runsTasksOnCurrentThread() &&
                                                                TaskRunner::current() == &WorkerThreads::shared();
                                                // Set last, since the test stops waiting on it and
                                                // then reads `replyOnWorker`.
                                                replied = true;
                                            });
    });
    EXPECT_TRUE(loop.runUntil([&] { return replied.load(); }));
    EXPECT_TRUE(taskOnMain);
    EXPECT_TRUE(replyOnWorker.load());
}

TEST(TaskRunner, AThreadWithoutARunnerCannotAskForAReply) {
    std::thread device([] {
        EXPECT_EQ(TaskRunner::current(), nullptr);
        // The reply would have no runner to go to, so the call throws in the posting thread.
        EXPECT_THROW(TaskRunner::main().postTaskAndReply([] {}, [] {}), std::logic_error);
    });
    device.join();
}

// A job that blocks does not hold up the next one, and the workers' end waits
// for what was posted.
TEST(TaskRunner, WorkersRunJobsSideBySideAndFinishThemBeforeTheyEnd) {
    std::latch secondRan(1);
    std::atomic<int> done{0};
    {
        // Declared after the latch and the counter, so it is destroyed first and the jobs never
        // outlive what they use. The inner scope makes its destructor wait before `done` is read.
        WorkerThreads workers;
        workers.post([&] {
            // Waits for the job posted after it. Workers that ran one job at a time in order would
            // stay here for good.
            secondRan.wait();
            ++done;
        });
        workers.post([&] {
            secondRan.count_down();
            ++done;
        });
    }
    EXPECT_EQ(done.load(), 2);
}

// A program ending waits for the jobs still running, within its bound: a
// job held past the bound is reported as running, and once let go it is
// waited for to its end.
TEST(TaskRunner, EndingWaitsForTheJobsStillRunningWithinItsBound) {
    WorkerThreads workers;
    // With nothing posted, even a bound of zero gives true.
    EXPECT_TRUE(workers.waitUntilIdle(0));
    std::latch release(1);
    std::atomic<bool> ended{false};
    workers.post([&] {
        release.wait();
        ended = true;
    });
    EXPECT_FALSE(workers.waitUntilIdle(0.05));
    EXPECT_FALSE(ended.load());
    release.count_down();
    // `release` and `ended` are declared after `workers` and so are destroyed before it; the job
    // that uses them has to be over by then, which a true result here confirms.
    EXPECT_TRUE(workers.waitUntilIdle(60));
    EXPECT_TRUE(ended.load());
}
