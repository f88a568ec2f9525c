#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"

namespace foundation {

// A unit of work for an OperationQueue, observable by key:
//   "isExecuting", "isFinished", "isCancelled", "isReady".
// Notices are sent on the thread that makes the change.
//
// The base start() runs main() on the calling thread. A concurrent
// operation overrides start() to run its work elsewhere and reports
// "isExecuting"/"isFinished" itself.
//
// Operations are shared objects: make them with std::make_shared.
class Operation : public KeyValueObservable, public std::enable_shared_from_this<Operation> {
public:
    Operation() = default;
    ~Operation() override;

    std::string name() const;
    void setName(std::string name);

    // The operation becomes ready once every dependency has finished.
    void addDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    virtual void start();
    virtual void main() {}
    // Marks the operation cancelled; it stays the operation's business to
    // stop. A cancelled operation counts as ready.
    virtual void cancel();

    virtual bool isCancelled() const { return cancelled_.load(); }
    virtual bool isExecuting() const { return executing_.load(); }
    virtual bool isFinished() const { return finished_.load(); }
    virtual bool isReady() const;
    virtual bool isConcurrent() const { return false; }

protected:
    // Ends an operation that never ran: "isFinished" with its notices.
    void finishWithoutRunning();

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};

private:
    struct Dependency {
        std::shared_ptr<Operation> operation;
        KeyValueToken finishedToken;
    };
    mutable std::mutex mutex_;
    std::string name_;
    std::vector<Dependency> dependencies_;
};

// An operation whose main() calls a function.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    void main() override {
        if (block_) block_();
    }

private:
    std::function<void()> block_;
};

}  // namespace foundation
