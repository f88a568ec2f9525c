/*
 * Calls registered handlers on the posting thread, and makes removal wait until the handler runs
 * on no other thread. post() copies the matching entries under the center's lock and calls the
 * handlers with no lock held. Each observer carries its own mutex, removed flag and list of
 * delivering threads, through which deliver() and removeObserver() agree on whether a call may
 * still start.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace foundation {

// The registration held so far is ended first. The source is left without a center, so its own
// reset() removes nothing.
ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    if (center_) center_->removeObserver(id_);
    center_ = nullptr;
    id_ = 0;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed, so tokens that are reset while the process exits still find a live center.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const void* object, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t id = nextId_++;
    entries_.push_back(Entry{id, name, object, std::make_shared<Observer>(std::move(handler))});
    return ObserverToken(this, id);
}

void NotificationCenter::removeObserver(std::uint64_t id) {
    std::shared_ptr<Observer> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries_.end()) return;
        // Keeps the observer alive past the erase, as its mutex and condition are still needed for
        // the wait below.
        observer = std::move(it->observer);
        entries_.erase(it);
    }
    // No new delivery starts from here on; wait for those running elsewhere.
    // The center's lock is not held, so they may post, add and remove.
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(observer->mutex);
    observer->removed = true;
    // This thread's own deliveries don't count, or a handler that removes its own observer would
    // wait for itself forever. With threads A and B delivering, a removal from A's handler returns
    // once B has left.
    observer->idle.wait(lock, [&] {
        return std::all_of(observer->delivering.begin(), observer->delivering.end(),
                           [&](std::thread::id t) { return t == self; });
    });
}

void NotificationCenter::deliver(Observer& observer, const Notification& notification) {
    const auto self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(observer.mutex);
        // Removed meanwhile, possibly by an earlier observer of this post.
        if (observer.removed) return;
        observer.delivering.push_back(self);
    }
    // Signs the thread off in a destructor, so that a handler that throws does not leave a removal
    // waiting.
    struct Done {
        Observer& o;
        std::thread::id self;
        ~Done() {
            std::lock_guard<std::mutex> lock(o.mutex);
            // Takes out a single entry: a handler that posts again can have its thread listed
            // twice, and the outer delivery is still running.
            o.delivering.erase(std::find(o.delivering.begin(), o.delivering.end(), self));
            o.idle.notify_all();
        }
    } done{observer, self};
    observer.handler(notification);
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<Entry> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An entry without an object matches any sender. Observers that a handler adds during this
        // post are not in the copy and first hear the next one.
        for (const auto& e : entries_)
            if (e.name == notification.name && (!e.object || e.object == notification.object))
                targets.push_back(e);
    }
    for (const auto& e : targets) deliver(*e.observer, notification);
}

void NotificationCenter::post(const std::string& name, const void* object, nlohmann::json userInfo) {
    post(Notification{name, object, std::move(userInfo), {}});
}

}  // namespace foundation
