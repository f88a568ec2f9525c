/*
 * Checks key-value observing and the operation queue that announces its changes through it: who
 * hears of a change and when, how dependencies and a concurrency limit order the work, and what
 * cancelling does to an operation that is still waiting. The queue's blocks run on other threads,
 * so they report through atomics or a mutex-guarded journal. The test's own thread meanwhile turns
 * the main run loop until a condition holds, and reads the results only after that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

using foundation::BlockOperation;
using foundation::KeyValueNotice;
using foundation::Operation;
using foundation::OperationQueue;

namespace {

// A thread-safe list of what happened.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Hands out a copy made under the lock, so a caller can compare it while other threads go on
    // adding.
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    bool contains(const std::string& entry) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_)
            if (e == entry) return true;
        return false;
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Turns the main loop until `done` holds, for at most 10 seconds. False means the time ran out, so
// callers assert on it before reading results.
bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 10.0); }

class Flag : public foundation::KeyValueObservable {
public:
    // The store sits between the two calls, so a "will" notice still sees the old value and a
    // "did" notice the new one.
    void set(int v) {
        willChangeValueForKey("value");
        value = v;
        didChangeValueForKey("value");
    }
    int value = 0;
};

}  // namespace

TEST(KeyValueObserving, DeliversWillAndDidToTheRightObserversUntilRemoved) {
    Flag flag;
    std::vector<std::string> seen;
    auto didOnly = flag.addObserver("value", [&](const KeyValueNotice& n) {
        EXPECT_EQ(n.object, &flag);
        seen.push_back(std::string("did-only ") + (n.prior ? "will" : "did") + " " + std::to_string(flag.value));
    });
    // The trailing `true` asks for a notice before the change as well; `prior` tells the two
    // apart.
    auto both = flag.addObserver(
        "value", [&](const KeyValueNotice& n) { seen.push_back(std::string("both ") + (n.prior ? "will" : "did")); },
        true);
    auto other = flag.addObserver("other", [&](const KeyValueNotice&) { seen.push_back("other"); });

    flag.set(1);
    // The "will" reaches only the observer that asked for it. The "did" then goes out in the order
    // of registration, with 1 already stored.
    EXPECT_EQ(seen, (std::vector<std::string>{"both will", "did-only did 1", "both did"}));

    seen.clear();
    both.reset();
    flag.set(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"did-only did 2"}));
    EXPECT_EQ(flag.observerCount("value"), 1u);
}

TEST(KeyValueObserving, ObserverMayRemoveItselfAndTokensMayOutliveTheObject) {
    foundation::KeyValueToken token;
    int calls = 0;
    {
        Flag flag;
        token = flag.addObserver("value", [&](const KeyValueNotice&) {
            ++calls;
            // Removes the observer from inside its own callback, so the second set() finds nobody
            // and `calls` stays at 1.
            token.reset();
        });
        flag.set(1);
        flag.set(2);
        EXPECT_EQ(calls, 1);
        // This registration is still held when `flag` is destroyed at the end of the block.
        token = flag.addObserver("value", [](const KeyValueNotice&) {});
    }
    token.reset();  // the object is gone: nothing happens
    EXPECT_FALSE(token.active());
}

TEST(OperationQueue, RunsOperationsAfterTheirDependenciesOnOtherThreads) {
    OperationQueue queue;
    queue.setName("Test queue");
    EXPECT_EQ(queue.name(), "Test queue");
    Journal journal;
    // Starts true and is only ever cleared, so a single block on the main thread is enough to fail
    // the test.
    std::atomic<bool> offMain{true};
    auto make = [&](const std::string& name) {
        // `name` is captured by value because make() has returned by the time the block runs. The
        // captured references stay valid since the test waits for the queue to empty.
        auto op = std::make_shared<BlockOperation>([&, name] {
            if (foundation::isMainThread()) offMain = false;
            journal.add(name);
        });
        op->setName(name);
        return op;
    };
    auto a = make("a"), b = make("b"), c = make("c");
    c->addDependency(b);
    b->addDependency(a);
    EXPECT_FALSE(c->isReady());
    // Added in reverse: only the dependencies order them.
    queue.addOperations({c, b, a});
    ASSERT_TRUE(waitFor([&] { return queue.operationCount() == 0; }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(a->isFinished() && b->isFinished() && c->isFinished());
    EXPECT_FALSE(c->isExecuting());
}

TEST(OperationQueue, LimitsHowManyRunAtOnce) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<int> running{0}, maxRunning{0}, done{0};
    for (int i = 0; i < 6; ++i) {
        queue.addOperationWithBlock([&] {
            int now = ++running;
            int seen = maxRunning.load();
            // Raises the maximum to `now` unless a higher one is recorded. A failed exchange
            // reloads `seen`: with now 2 and seen 1, another thread storing 3 first makes seen 3
            // and ends the loop.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            // Gives another block a chance to overlap this one, which would show as a maximum of
            // 2.
            std::this_thread::yield();
            --running;
            ++done;
        });
    }
    ASSERT_TRUE(waitFor([&] { return queue.operationCount() == 0; }));
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST(OperationQueue, CancelAllFinishesWaitingOperationsWithoutRunningThem) {
    OperationQueue queue;
    auto never = std::make_shared<Operation>();  // never started: a dependency that never finishes
    std::atomic<int> ran{0};
    auto waiting = std::make_shared<BlockOperation>([&] { ++ran; });
    waiting->addDependency(never);
    queue.addOperation(waiting);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(queue.operationCount(), 1u);

    // Cancelling has to finish the operation although its dependency never will; otherwise the
    // count would stay at 1 and the wait would time out.
    queue.cancelAllOperations();
    ASSERT_TRUE(waitFor([&] { return queue.operationCount() == 0; }));
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_EQ(ran.load(), 0);
}

TEST(OperationQueue, AnnouncesItsOperationsAndTheOperationsChangesOnTheirThread) {
    OperationQueue queue;
    Journal journal;
    auto queueToken = queue.addObserver("operations", [&](const KeyValueNotice& n) {
        journal.add("operations " + std::to_string(static_cast<OperationQueue*>(n.object)->operationCount()));
    });
    std::atomic<std::thread::id> workThread;
    auto op = std::make_shared<BlockOperation>([&] { workThread = std::this_thread::get_id(); });
    std::atomic<std::thread::id> noticeThread;
    auto opToken = op->addObserver("isExecuting", [&](const KeyValueNotice&) {
        // The key changes at the start and again at the end; only the notice that finds it
        // executing records its thread.
        if (op->isExecuting()) noticeThread = std::this_thread::get_id();
    });
    queue.addOperation(op);
    // Waits for the entry itself instead of the count, so the last notice has surely arrived
    // before the journal is read.
    ASSERT_TRUE(waitFor([&] { return journal.contains("operations 0"); }));
    EXPECT_EQ(journal.entries().front(), "operations 1");
    EXPECT_EQ(noticeThread.load(), workThread.load());
    EXPECT_NE(workThread.load(), std::this_thread::get_id());

    // A finished operation is not taken again.
    queue.addOperation(op);
    EXPECT_EQ(queue.operationCount(), 0u);
}
