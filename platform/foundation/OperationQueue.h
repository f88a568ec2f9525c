#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Operation.h"

namespace foundation {

// Runs operations: each ready operation (every dependency finished, or
// cancelled) is started on a thread of the queue, in the order added, with at
// most maxConcurrentOperationCount running at a time (unlimited by default).
// A finished operation leaves the queue. Observable key: "operations", sent
// whenever the list changes, on the thread that changed it.
//
// Destroying the queue cancels nothing: started operations run to their end.
class OperationQueue : public KeyValueObservable {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    OperationQueue();
    ~OperationQueue() override;

    std::string name() const;
    void setName(std::string name);

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    // A finished operation, or one already in a queue, is not added.
    void addOperation(const std::shared_ptr<Operation>& operation);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& operations);
    void addOperationWithBlock(std::function<void()> block);

    // The operations not yet finished, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    size_t operationCount() const;

    void cancelAllOperations();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace foundation
