#pragma once

// A call bound to an object held weakly, for a callback or a posted task
// that may come after the object is gone: it calls `fn` with the object
// while the object lives, and does nothing afterwards. The object is held
// by a WeakHandle (no shared ownership) or a std::weak_ptr; `fn` is a
// member function of the object's class or a callable taking the object
// first, then the call's arguments.
//
//   TaskRunner::main().post(bindWeak(weakFactory_.handle(), &Player::restart));
//   button.onTap(bindWeak(weak_from_this(), [](Screen& s) { s.close(); }));

#include <functional>
#include <memory>
#include <utility>

#include "platform/foundation/WeakHandle.h"

namespace foundation {
namespace bind_weak {

template <class T>
T* follow(const WeakHandle<T>& handle) {
    return handle.get();
}

template <class T>
std::shared_ptr<T> follow(const std::weak_ptr<T>& weak) {
    return weak.lock();
}

}  // namespace bind_weak

template <class Weak, class F>
auto bindWeak(Weak weak, F fn) {
    return [weak = std::move(weak), fn = std::move(fn)](auto&&... args) {
        if (auto object = bind_weak::follow(weak)) std::invoke(fn, *object, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace foundation
