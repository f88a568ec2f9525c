#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `object` filters by sender when not null.
    [[nodiscard]] ObserverToken addObserver(const std::string& name, const void* object, Handler handler);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr,
              nlohmann::json userInfo = nullptr);

    void removeObserver(std::uint64_t id);
    size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        std::uint64_t id;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::vector<Entry> entries_;
};

}  // namespace foundation
