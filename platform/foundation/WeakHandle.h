#pragma once

// A pointer to an object that may die first, without shared ownership: the
// object owns a WeakFactory, which hands out handles; every handle goes
// invalid when the factory dies with its object. A handle may travel to any
// thread, but is checked and followed only on the loop that owns the object
// (where the object dies): post it back there, e.g. with foundation::bindWeak.

#include <atomic>
#include <memory>
#include <utility>

namespace foundation {

template <class T>
class WeakFactory;

template <class T>
class WeakHandle {
public:
    WeakHandle() = default;

    // The object while it lives, else null. Owning loop only.
    T* get() const { return alive_ && alive_->load(std::memory_order_acquire) ? object_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    friend class WeakFactory<T>;
    WeakHandle(std::shared_ptr<const std::atomic<bool>> alive, T* object)
        : alive_(std::move(alive)), object_(object) {}

    std::shared_ptr<const std::atomic<bool>> alive_;
    T* object_ = nullptr;
};

}  // namespace foundation
