#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace foundation {

class KeyValueObservable;

// One change notice: `prior` is true for "will change", false for "did
// change". Notices are delivered synchronously on the thread that makes the
// change.
struct KeyValueNotice {
    KeyValueObservable* object = nullptr;
    std::string key;
    bool prior = false;
};

// The observers of one object. Shared with the tokens, so that an observer
// may outlive the object and the other way round.
class KeyValueRegistry {
public:
    using Handler = std::function<void(const KeyValueNotice&)>;

    std::uint64_t add(const std::string& key, Handler handler, bool includePrior);
    // After remove() returns, the handler is not running on another thread
    // and is never called again (it may remove itself while it runs).
    void remove(std::uint64_t id);
    void removeAll();
    void notify(KeyValueObservable* object, const std::string& key, bool prior);
    size_t count(const std::string& key) const;

private:
    struct Slot {
        std::recursive_mutex mutex;
        bool alive = true;
        Handler handler;
    };
    struct Entry {
        std::uint64_t id;
        std::string key;
        bool includePrior;
        std::shared_ptr<Slot> slot;
    };
    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::vector<Entry> entries_;
};

// Removes its observer when destroyed or reset.
class KeyValueToken {
public:
    KeyValueToken() = default;
    KeyValueToken(std::weak_ptr<KeyValueRegistry> registry, std::uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    KeyValueToken(KeyValueToken&& other) noexcept { *this = std::move(other); }
    KeyValueToken& operator=(KeyValueToken&& other) noexcept;
    KeyValueToken(const KeyValueToken&) = delete;
    KeyValueToken& operator=(const KeyValueToken&) = delete;
    ~KeyValueToken() { reset(); }

    void reset();
    bool active() const { return id_ != 0; }

private:
    std::weak_ptr<KeyValueRegistry> registry_;
    std::uint64_t id_ = 0;
};

// Base of objects whose properties can be observed by key: the object
// brackets each change with willChangeValueForKey/didChangeValueForKey and
// every observer of that key hears of it on the changing thread.
class KeyValueObservable {
public:
    using Handler = KeyValueRegistry::Handler;

    KeyValueObservable() : registry_(std::make_shared<KeyValueRegistry>()) {}
    KeyValueObservable(const KeyValueObservable&) = delete;
    KeyValueObservable& operator=(const KeyValueObservable&) = delete;
    virtual ~KeyValueObservable() { registry_->removeAll(); }

    // Observes "did change" notices of `key`; with `includePrior` also the
    // "will change" ones.
    [[nodiscard]] KeyValueToken addObserver(const std::string& key, Handler handler, bool includePrior = false) {
        return KeyValueToken(registry_, registry_->add(key, std::move(handler), includePrior));
    }
    size_t observerCount(const std::string& key) const { return registry_->count(key); }

    void willChangeValueForKey(const std::string& key) { registry_->notify(this, key, true); }
    void didChangeValueForKey(const std::string& key) { registry_->notify(this, key, false); }

private:
    std::shared_ptr<KeyValueRegistry> registry_;
};

}  // namespace foundation
