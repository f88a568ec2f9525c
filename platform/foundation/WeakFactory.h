#pragma once

// Hands out weak handles to the object that owns it (WeakHandle). Make it the
// object's last member, so that the handles go invalid before any other
// member is destroyed. Handles may be made on any thread.

#include <atomic>
#include <memory>

#include "platform/foundation/WeakHandle.h"

namespace foundation {

template <class T>
class WeakFactory {
public:
    explicit WeakFactory(T* owner) : owner_(owner), alive_(std::make_shared<std::atomic<bool>>(true)) {}
    ~WeakFactory() { alive_->store(false, std::memory_order_release); }
    WeakFactory(const WeakFactory&) = delete;
    WeakFactory& operator=(const WeakFactory&) = delete;

    WeakHandle<T> handle() const { return WeakHandle<T>(alive_, owner_); }

private:
    T* const owner_;
    const std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace foundation
