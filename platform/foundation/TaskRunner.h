#pragma once

// Where work is posted: the main loop (TaskRunner::main()) or the worker
// threads (WorkerThreads::shared()). A task runs later on its runner's
// thread; a task posted with a reply hands the reply back to the runner of
// the thread that posted it. The one way to move work between threads.

#include <functional>
#include <type_traits>
#include <utility>

namespace foundation {

class TaskRunner {
public:
    using Task = std::function<void()>;

    TaskRunner() = default;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    virtual ~TaskRunner() = default;

    // The main run loop: tasks run on its thread in posting order, delays
    // count on its clock (the manual clock in tests).
    static TaskRunner& main();
    // The runner whose thread this is: the main loop's on the main thread, the
    // workers' on a worker thread; none on any other thread (the devices').
    static TaskRunner* current();

    // Thread-safe: `task` runs later on this runner's thread.
    virtual void post(Task task) = 0;
    // Thread-safe: `task` runs on this runner's thread once `seconds` of the
    // main loop's clock have passed.
    virtual void postDelayed(double seconds, Task task) = 0;
    virtual bool runsTasksOnCurrentThread() const = 0;

    // Runs `task` at once when called on this runner's thread, else posts it.
    void runOrPost(Task task);

    // Runs `task` on this runner, then `reply` on the runner of the calling
    // thread (std::logic_error on a thread without one).
    void postTaskAndReply(Task task, Task reply);
    // The same, the reply taking what the task answered.
    template <class F, class Reply>
    void postTaskAndReplyWithResult(F task, Reply reply) {
        static_assert(std::is_copy_constructible_v<std::invoke_result_t<F&>>,
                      "a task's result travels in a std::function");
        TaskRunner& back = replyRunner();
        post([task = std::move(task), reply = std::move(reply), &back]() mutable {
            back.post([reply = std::move(reply), result = task()]() mutable { reply(std::move(result)); });
        });
    }

protected:
    // Makes `runner` the current one of the calling thread (a worker thread
    // as it starts).
    static void setCurrentOfThisThread(TaskRunner* runner);

private:
    static TaskRunner& replyRunner();
};

}  // namespace foundation
