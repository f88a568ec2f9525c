#include "platform/foundation/Context.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>

namespace foundation {
namespace {

// The pushed contexts, innermost last. Pushes and pops happen on the main
// thread; `gCurrent` lets any thread read the innermost one without a lock.
std::mutex gStackMutex;
std::vector<Context*> gStack;
std::atomic<Context*> gCurrent{nullptr};

Context& processContext() {
    static auto* context = new Context();  // lives for the process: objects in it may be used at exit
    return *context;
}

}  // namespace

MissingService::MissingService(const std::string& name)
    : std::logic_error("Required service not installed: " + name), name_(name) {}

Context::Context() = default;

Context::Context(std::shared_ptr<Context> parent) : parent_(std::move(parent)) {}

Context::~Context() { clear(); }

Context& Context::current() {
    if (Context* c = gCurrent.load(std::memory_order_acquire)) return *c;
    return processContext();
}

Context::Scope::Scope(std::shared_ptr<Context> context) : context_(std::move(context)) {
    std::lock_guard<std::mutex> lock(gStackMutex);
    gStack.push_back(context_.get());
    gCurrent.store(context_.get(), std::memory_order_release);
}

Context::Scope::~Scope() {
    // Emptied while still current: destructors that reach for a neighbour find
    // it in this context, not in the outer one.
    context_->clear();
    std::lock_guard<std::mutex> lock(gStackMutex);
    auto it = std::find(gStack.rbegin(), gStack.rend(), context_.get());
    if (it != gStack.rend()) gStack.erase(std::next(it).base());
    gCurrent.store(gStack.empty() ? nullptr : gStack.back(), std::memory_order_release);
}

std::string Context::demangle(const char* mangled) {
    int status = 0;
    char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !text) return mangled;
    std::string name(text);
    std::free(text);
    return name;
}

std::shared_ptr<void> Context::get(std::type_index type) const {
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        auto it = slots_.find(type);
        if (it != slots_.end()) return it->second.value;
    }
    return parent_ ? parent_->get(type) : nullptr;
}

void Context::set(std::type_index type, const std::string& name, std::shared_ptr<void> value) {
    std::shared_ptr<void> old;
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        auto it = slots_.find(type);
        if (it != slots_.end()) {
            old = std::move(it->second.value);
            slots_.erase(it);
        }
        if (value) slots_.emplace(type, Slot{name, std::move(value), nextOrder_++});
    }
    // `old` is released here, outside the lock.
}

std::shared_ptr<void> Context::insertIfAbsent(std::type_index type, const std::string& name,
                                              std::shared_ptr<void> value) {
    std::shared_ptr<void> unused;
    std::shared_ptr<void> answer;
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        auto it = slots_.find(type);
        if (it != slots_.end()) {
            unused = std::move(value);
            answer = it->second.value;
        } else if (value) {
            answer = value;
            slots_.emplace(type, Slot{name, std::move(value), nextOrder_++});
        }
    }
    return answer;
}

void Context::declare(std::type_index type, const std::string& name) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    for (const auto& r : required_)
        if (r.first == type) return;
    required_.emplace_back(type, name);
}

std::vector<std::string> Context::missingRequired() const {
    std::vector<std::pair<std::type_index, std::string>> required;
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        required = required_;
    }
    std::vector<std::string> missing;
    for (const auto& [type, name] : required)
        if (!get(type)) missing.push_back(name);
    return missing;
}

ErrorOr<void> Context::verify() const {
    auto missing = missingRequired();
    if (missing.empty()) return {};
    std::string message = "Required services not installed: ";
    for (size_t i = 0; i < missing.size(); ++i) message += (i ? ", " : "") + missing[i];
    return Error{kErrorDomain, kMissingRequiredServices, message};
}

std::vector<std::string> Context::slotNames() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    std::vector<const Slot*> ordered;
    for (const auto& [type, slot] : slots_) ordered.push_back(&slot);
    std::sort(ordered.begin(), ordered.end(), [](const Slot* a, const Slot* b) { return a->order < b->order; });
    std::vector<std::string> names;
    for (const Slot* s : ordered) names.push_back(s->name);
    return names;
}

void Context::clear() {
    // One object at a time, newest first; a destructor may use (or even
    // recreate) an older neighbour. The bound keeps a destructor that keeps
    // recreating its own slot from looping for ever.
    for (int round = 0; round < 100000; ++round) {
        std::shared_ptr<void> victim;
        {
            std::unique_lock<std::shared_mutex> lock(mutex_);
            if (slots_.empty()) return;
            auto newest = slots_.begin();
            for (auto it = slots_.begin(); it != slots_.end(); ++it)
                if (it->second.order > newest->second.order) newest = it;
            victim = std::move(newest->second.value);
            slots_.erase(newest);
        }
        victim.reset();
    }
}

}  // namespace foundation
