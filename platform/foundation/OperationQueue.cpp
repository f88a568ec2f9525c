#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/foundation/BindWeak.h"
#include "platform/foundation/WorkerThreads.h"

namespace foundation {
namespace {

// Operations that sit in some queue: an operation belongs to one queue.
// Never destroyed: worker threads of a process-wide queue may still finish
// an operation while the process exits.
std::mutex& gEnqueuedMutex = *new std::mutex;
std::set<const Operation*>& gEnqueued = *new std::set<const Operation*>;

}  // namespace

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    struct Item {
        std::shared_ptr<Operation> operation;
        bool started = false;
        std::vector<KeyValueToken> tokens;
    };

    mutable std::mutex mutex;
    std::recursive_mutex ownerMutex;  // held while "operations" notices go out
    OperationQueue* owner = nullptr;  // cleared when the queue goes
    std::string name;
    int maxConcurrent = kDefaultMaxConcurrentOperationCount;
    int running = 0;
    std::vector<Item> items;

    // Sends a change of "operations" from the queue, while it exists.
    void announce(bool prior) {
        std::lock_guard<std::recursive_mutex> lock(ownerMutex);
        if (!owner) return;
        if (prior)
            owner->willChangeValueForKey("operations");
        else
            owner->didChangeValueForKey("operations");
    }

    ~State() {
        // Operations that never became ready leave with the queue.
        std::lock_guard<std::mutex> lock(gEnqueuedMutex);
        for (const auto& item : items) gEnqueued.erase(item.operation.get());
    }

    void startReady() {
        std::vector<std::shared_ptr<Operation>> toStart;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& item : items) {
                if (maxConcurrent >= 0 && running >= maxConcurrent) break;
                if (item.started || !item.operation->isReady()) continue;
                item.started = true;
                ++running;
                toStart.push_back(item.operation);
            }
        }
        for (auto& op : toStart) {
            // The task keeps the state and the operation alive on its own.
            WorkerThreads::shared().post([self = shared_from_this(), op] {
                op->start();
                // A plain operation is done here; a concurrent one reports
                // "isFinished" from its own thread later.
                if (op->isFinished()) self->finished(op.get());
            });
        }
    }

    void finished(Operation* op) {
        std::vector<KeyValueToken> tokens;
        std::shared_ptr<Operation> keep;  // the operation, once taken out of the queue
        announce(true);
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = std::find_if(items.begin(), items.end(),
                                   [op](const Item& i) { return i.operation.get() == op; });
            if (it != items.end()) {
                if (it->started) --running;
                tokens = std::move(it->tokens);
                keep = std::move(it->operation);
                items.erase(it);
            }
        }
        if (keep) {
            std::lock_guard<std::mutex> lock(gEnqueuedMutex);
            gEnqueued.erase(op);
        }
        announce(false);
        // Tokens go outside the queue's lock: their removal waits for
        // deliveries that may need that lock.
        tokens.clear();
        if (keep) startReady();
    }
};

OperationQueue::OperationQueue() : state_(std::make_shared<State>()) { state_->owner = this; }

OperationQueue::~OperationQueue() {
    std::lock_guard<std::recursive_mutex> lock(state_->ownerMutex);
    state_->owner = nullptr;
}

std::string OperationQueue::name() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->name;
}

void OperationQueue::setName(std::string name) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->name = std::move(name);
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->maxConcurrent = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    state_->startReady();
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation->isFinished()) return;
    {
        std::lock_guard<std::mutex> lock(gEnqueuedMutex);
        if (!gEnqueued.insert(operation.get()).second) return;
    }
    state_->announce(true);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->items.push_back(State::Item{operation, false, {}});
    }
    state_->announce(false);

    std::weak_ptr<State> weak = state_;
    Operation* raw = operation.get();
    std::vector<KeyValueToken> tokens;
    tokens.push_back(operation->addObserver(
        "isReady", bindWeak(weak, [](auto& state, const KeyValueNotice&) { state.startReady(); })));
    tokens.push_back(operation->addObserver(
        "isFinished", bindWeak(weak, [raw](auto& state, const KeyValueNotice&) { state.finished(raw); })));
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto it = std::find_if(state_->items.begin(), state_->items.end(),
                               [raw](const State::Item& i) { return i.operation.get() == raw; });
        if (it != state_->items.end()) it->tokens = std::move(tokens);
    }
    // Tokens of an operation that left already go outside the lock.
    tokens.clear();
    if (operation->isFinished())
        state_->finished(raw);
    else
        state_->startReady();
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations) {
    for (const auto& op : operations) addOperation(op);
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::shared_ptr<Operation>> out;
    for (const auto& item : state_->items) out.push_back(item.operation);
    return out;
}

size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->items.size();
}

void OperationQueue::cancelAllOperations() {
    // Cancelling sends notices whose observers may need the queue's lock.
    for (const auto& op : operations()) op->cancel();
}

}  // namespace foundation
