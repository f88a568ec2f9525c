/*
 * Keeps observers in a list and calls the matching ones on the thread that reports a change.
 * `mutex_` guards the list alone, while a slot's own mutex is held as its handler runs. `notify`
 * copies the slots and lets go of `mutex_` first, so a handler may add or remove observers. A
 * token removes its observer through a weak pointer.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <algorithm>
#include <utility>

namespace foundation {

std::uint64_t KeyValueRegistry::add(const std::string& key, Handler handler, bool includePrior) {
    auto slot = std::make_shared<Slot>();
    slot->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t id = nextId_++;
    entries_.push_back(Entry{id, key, includePrior, std::move(slot)});
    return id;
}

void KeyValueRegistry::remove(std::uint64_t id) {
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries_.end()) return;
        // The slot outlives its entry, so its mutex can be awaited without `mutex_`, which a
        // running handler may need.
        slot = it->slot;
        entries_.erase(it);
    }
    // Waits for a delivery in progress on another thread.
    std::lock_guard<std::recursive_mutex> lock(slot->mutex);
    slot->alive = false;
}

void KeyValueRegistry::removeAll() {
    std::vector<Entry> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all.swap(entries_);
    }
    for (auto& e : all) {
        std::lock_guard<std::recursive_mutex> lock(e.slot->mutex);
        e.slot->alive = false;
    }
}

void KeyValueRegistry::notify(KeyValueObservable* object, const std::string& key, bool prior) {
    std::vector<std::shared_ptr<Slot>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_)
            if (e.key == key && (!prior || e.includePrior)) targets.push_back(e.slot);
    }
    if (targets.empty()) return;
    KeyValueNotice notice{object, key, prior};
    for (const auto& slot : targets) {
        std::lock_guard<std::recursive_mutex> lock(slot->mutex);
        // A slot removed since the copy is skipped; an observer added since hears only later
        // notices.
        if (slot->alive && slot->handler) slot->handler(notice);
    }
}

size_t KeyValueRegistry::count(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; }));
}

KeyValueToken& KeyValueToken::operator=(KeyValueToken&& other) noexcept {
    if (this != &other) {
        reset();
        // Leaves `other` with id 0, so its destructor removes nothing.
        registry_ = std::exchange(other.registry_, {});
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void KeyValueToken::reset() {
    if (id_ != 0) {
        // The lock fails once the object and its registry are gone, leaving nothing to remove.
        if (auto registry = registry_.lock()) registry->remove(id_);
    }
    registry_.reset();
    id_ = 0;
}

}  // namespace foundation
