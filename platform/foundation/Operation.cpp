/*
 * Runs one unit of work and reports its state through key-value notices. The base start() moves
 * the flags from executing to finished around main(), or straight to finished when the operation
 * was cancelled first. Each dependency is held with a token observing its "isFinished", which this
 * operation passes on as a change of its own "isReady". The mutex covers the name and the
 * dependency list, while the state flags are atomics.
 */
#include "platform/foundation/Operation.h"

#include <algorithm>

namespace foundation {

Operation::~Operation() {
    // Stop hearing from the dependencies before this object goes.
    std::vector<Dependency> deps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deps.swap(dependencies_);
    }
    // Tokens go outside mutex_, because a notice still being delivered may lead an observer to
    // isReady(), which takes that lock.
    deps.clear();
}

std::string Operation::name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

void Operation::setName(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::move(name);
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation.get() == this) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& d : dependencies_)
            if (d.operation == operation) return;
    }
    // A finished dependency may change this operation's readiness.
    KeyValueToken token = operation->addObserver("isFinished", [this](const KeyValueNotice&) {
        willChangeValueForKey("isReady");
        didChangeValueForKey("isReady");
    });
    willChangeValueForKey("isReady");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dependencies_.push_back(Dependency{operation, std::move(token)});
    }
    didChangeValueForKey("isReady");
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<Operation>> out;
    out.reserve(dependencies_.size());
    for (const auto& d : dependencies_) out.push_back(d.operation);
    return out;
}

bool Operation::isReady() const {
    if (isCancelled()) return true;
    // Works on a copy, so no dependency is queried under mutex_; an empty list counts as ready.
    for (const auto& dep : dependencies())
        if (!dep->isFinished()) return false;
    return true;
}

void Operation::cancel() {
    if (cancelled_.load()) return;
    willChangeValueForKey("isCancelled");
    // Cancelling makes isReady() true even with unfinished dependencies, so its observers must
    // hear of it too.
    willChangeValueForKey("isReady");
    cancelled_ = true;
    didChangeValueForKey("isReady");
    didChangeValueForKey("isCancelled");
}

void Operation::finishWithoutRunning() {
    willChangeValueForKey("isFinished");
    finished_ = true;
    didChangeValueForKey("isFinished");
}

void Operation::start() {
    if (isFinished() || isExecuting()) return;
    if (isCancelled()) {
        finishWithoutRunning();
        return;
    }
    willChangeValueForKey("isExecuting");
    executing_ = true;
    didChangeValueForKey("isExecuting");

    main();

    willChangeValueForKey("isFinished");
    // Both flags change inside both pairs of notices, so an observer told that "isExecuting"
    // changed already finds isFinished() true.
    willChangeValueForKey("isExecuting");
    executing_ = false;
    finished_ = true;
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
}

}  // namespace foundation
