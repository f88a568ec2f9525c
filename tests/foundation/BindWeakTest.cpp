/*
 * Checks that bindWeak makes a callable that reaches its object while that lives and does nothing
 * afterwards. It is tried with both holders: a std::weak_ptr to a shared object, and a WeakHandle
 * to one with another kind of owner. The log belongs to the test and not to the Counter, so it can
 * be read after the objects are gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/BindWeak.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/WeakFactory.h"

using foundation::bindWeak;

namespace {

// An object that is not shared-owned, handing out weak handles to itself.
class Counter {
public:
    explicit Counter(std::vector<std::string>* log) : log_(log) {}
    void add(const std::string& what) { log_->push_back(what); }
    foundation::WeakHandle<Counter> handle() const { return weakFactory_.handle(); }

private:
    std::vector<std::string>* log_;
    // Declared last and so destroyed first. It holds `this`, which is why the tests build a
    // Counter in place inside the optional.
    foundation::WeakFactory<Counter> weakFactory_{this};
};

}  // namespace

TEST(BindWeak, APostedCallReachesALiveObjectAndIsDroppedAfterItDies) {
    auto& loop = foundation::RunLoop::main();
    std::vector<std::string> log;
    std::optional<Counter> counter(std::in_place, &log);
    foundation::WeakHandle<Counter> handle = counter->handle();
    foundation::TaskRunner::main().post(bindWeak(handle, [](Counter& c) { c.add("alive"); }));
    loop.runUntilIdle();
    EXPECT_TRUE(handle);
    foundation::TaskRunner::main().post(bindWeak(handle, [](Counter& c) { c.add("late"); }));
    // The object dies between the post and the run, so the check for life has to happen when the
    // task runs, not when it is bound or posted.
    counter.reset();
    loop.runUntilIdle();
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"alive"});
}

// A member function bound to either kind of weak holder takes the call's
// arguments, and drops them once its object is gone.
TEST(BindWeak, AMemberFunctionTakesTheCallsArgumentsThroughEitherHolder) {
    std::vector<std::string> log;
    auto shared = std::make_shared<Counter>(&log);
    std::optional<Counter> owned(std::in_place, &log);
    auto throughWeakPtr = bindWeak(std::weak_ptr<Counter>(shared), &Counter::add);
    auto throughHandle = bindWeak(owned->handle(), &Counter::add);
    throughWeakPtr(std::string("shared"));
    throughHandle(std::string("owned"));
    shared.reset();
    owned.reset();
    throughWeakPtr(std::string("shared, gone"));
    throughHandle(std::string("owned, gone"));
    EXPECT_EQ(log, (std::vector<std::string>{"shared", "owned"}));
}
