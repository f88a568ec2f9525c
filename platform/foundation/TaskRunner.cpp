/*
 * Gives threads a common way to hand work to each other, with the main loop's runner forwarding to
 * RunLoop::main(). The calling thread's runner is found through a thread-local pointer first, then
 * by asking whether the main loop owns the thread.
 */
#include "platform/foundation/TaskRunner.h"

#include <stdexcept>

#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

class MainLoopRunner final : public TaskRunner {
public:
    void post(Task task) override { RunLoop::main().post(std::move(task)); }
    void postDelayed(double seconds, Task task) override {
        // Scheduled with no target and its id dropped, so the caller has nothing to cancel the
        // task by.
        RunLoop::main().scheduleTimer(seconds, false, std::move(task));
    }
    bool runsTasksOnCurrentThread() const override { return RunLoop::main().isLoopThread(); }
};

// The runner of this thread when it is not the main loop's.
thread_local TaskRunner* tThreadRunner = nullptr;

}  // namespace

TaskRunner& TaskRunner::main() {
    static TaskRunner* runner = new MainLoopRunner();  // lives as long as the main loop
    return *runner;
}

TaskRunner* TaskRunner::current() {
    if (tThreadRunner) return tThreadRunner;
    if (main().runsTasksOnCurrentThread()) return &main();
    return nullptr;
}

void TaskRunner::setCurrentOfThisThread(TaskRunner* runner) { tThreadRunner = runner; }

TaskRunner& TaskRunner::replyRunner() {
    TaskRunner* back = current();
    if (!back) throw std::logic_error("No task runner on this thread to reply to");
    return *back;
}

void TaskRunner::runOrPost(Task task) {
    if (runsTasksOnCurrentThread())
        task();
    else
        post(std::move(task));
}

void TaskRunner::postTaskAndReply(Task task, Task reply) {
    // Looked up before posting, while still on the caller's thread; a thread without a runner
    // throws here and the task is never posted.
    TaskRunner& back = replyRunner();
    post([task = std::move(task), reply = std::move(reply), &back]() mutable {
        task();
        back.post(std::move(reply));
    });
}

}  // namespace foundation
