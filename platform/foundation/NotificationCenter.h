#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, may be null
    nlohmann::json userInfo;       // null when there is none
    std::any payload;              // a typed value for observers that know it
};

class NotificationCenter;

// Removes its observer when destroyed or reset.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter* center, std::uint64_t id) : center_(center), id_(id) {}
    ObserverToken(ObserverToken&& other) noexcept { *this = std::move(other); }
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }

    void reset();
    bool active() const { return center_ != nullptr; }

private:
    NotificationCenter* center_ = nullptr;
    std::uint64_t id_ = 0;
};

// Named notifications delivered synchronously on the posting thread, to
// observers in the order they were added.
//
// Threads: any thread may post, add and remove. Once removeObserver() (or the
// token's reset) has returned, the observer is never called again: a delivery
// to it that is running on another thread at that moment is waited for. A
// delivery on the removing thread itself (an observer removed from inside a
// callback) is not waited for; it finishes after the removal returns. So a
// handler must not wait for a lock that is held around the removal of its
// own observer.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `object` filters by sender when not null.
    [[nodiscard]] ObserverToken addObserver(const std::string& name, const void* object, Handler handler);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr,
              nlohmann::json userInfo = nullptr);

    // Returns once no delivery to the observer runs on another thread.
    void removeObserver(std::uint64_t id);
    size_t observerCount(const std::string& name) const;

private:
    // One observer's handler and the deliveries to it now running.
    struct Observer {
        explicit Observer(Handler h) : handler(std::move(h)) {}
        const Handler handler;
        std::mutex mutex;
        std::condition_variable idle;
        bool removed = false;
        std::vector<std::thread::id> delivering;  // one entry per running delivery
    };
    struct Entry {
        std::uint64_t id;
        std::string name;
        const void* object;
        std::shared_ptr<Observer> observer;
    };
    static void deliver(Observer& observer, const Notification& notification);

    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::vector<Entry> entries_;
};

}  // namespace foundation
