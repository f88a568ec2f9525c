#include "platform/foundation/LockWaitContext.h"

#include "platform/foundation/Context.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/Log.h"

namespace foundation {

LockWaitContext& LockWaitContext::current() { return Context::current().object<LockWaitContext>(); }

void LockWaitContext::say(const std::string& line) const {
    if (say_) say_(line);
    else Log::write(line);
}

void LockWaitContext::endHeldWaits() {
    // Each answer takes its wait out of the list.
    while (!holding_->empty()) holding_->front()->endWithTheRun();
}

}  // namespace foundation
