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
    const std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && text ? text.get() : mangled;
}

std::shared_ptr<void> Context::get(std::type_index type) const {
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        if (const auto it = slots_.find(type); it != slots_.end()) return it->second.value;
    }
    return parent_ ? parent_->get(type) : nullptr;
}

void Context::set(std::type_index type, const std::string& name, std::shared_ptr<void> value) {
    decltype(slots_)::node_type old;  // released after the lock is let go
    std::unique_lock<std::shared_mutex> lock(mutex_);
    old = slots_.extract(type);
    if (value) slots_.emplace(type, Slot{name, std::move(value), nextOrder_++});
}

std::shared_ptr<void> Context::insertIfAbsent(std::type_index type, const std::string& name,
                                              std::shared_ptr<void> value) {
    // A `value` not taken is released with the parameter, after the lock.
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (const auto it = slots_.find(type); it != slots_.end()) return it->second.value;
    if (value) slots_.emplace(type, Slot{name, value, nextOrder_++});
    return value;
}

void Context::declare(std::type_index type, const std::string& name) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (std::none_of(required_.begin(), required_.end(), [&](const auto& r) { return r.first == type; }))
        required_.emplace_back(type, name);
}

std::vector<std::string> Context::missingRequired() const {
    const auto required = [this] {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        return required_;
    }();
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
        decltype(slots_)::node_type victim;  // released after the lock is let go
        std::unique_lock<std::shared_mutex> lock(mutex_);
        if (slots_.empty()) return;
        victim = slots_.extract(std::max_element(slots_.begin(), slots_.end(), [](const auto& a, const auto& b) {
            return a.second.order < b.second.order;
        }));
    }
}

}  // namespace foundation
