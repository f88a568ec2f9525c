/*
 * Stores images in a map under string keys, each with its byte count and its place in a key list.
 * Eviction takes keys from the back of that list. The map, the list and the byte total change
 * together, so the total stays the sum of the stored entries.
 */
#include "Classes/character/MemImageCache.h"

#include <cmath>

MemImageCache::MemImageCache(std::int64_t maxBytesLimit) : maxBytesLimit_(maxBytesLimit) {
    entries_.reserve(500);
}

std::int64_t MemImageCache::getImageMemBytes(const ui::ImagePtr& image) {
    if (!image) return 0;
    const ui::Size size = image->size();
    const double bytes = 4.0 * (size.width * size.height);
    // The negated test also turns a NaN size into 0.
    if (!(bytes > 0)) return 0;
    return static_cast<std::int64_t>(std::trunc(bytes));
}

void MemImageCache::evictLast() {
    // Copied because pop_back destroys the list's own string before the map lookup.
    const std::string key = keys_.back();
    keys_.pop_back();
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        currentBytes_ -= it->second.bytes;
        entries_.erase(it);
    }
}

void MemImageCache::ensureMemoryCapacity(std::int64_t bytes) {
    while (currentBytes_ + bytes > maxBytesLimit_ && !keys_.empty()) evictLast();
}

void MemImageCache::addImage(const ui::ImagePtr& image, const std::string& key) {
    // With useLRU this check also moves a present key to the front.
    if (getImage(key)) return;
    if (!image) return;
    const std::int64_t bytes = getImageMemBytes(image);
    currentBytes_ += bytes;
    ensureMemoryCapacity(bytes);
    keys_.push_front(key);
    entries_[key] = Entry{image, bytes, keys_.begin()};
}

ui::ImagePtr MemImageCache::getImage(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    if (useLRU_ && it->second.position != keys_.begin()) {
        // Splicing relinks the node, so no iterator held by another entry is invalidated.
        keys_.splice(keys_.begin(), keys_, it->second.position);
        it->second.position = keys_.begin();
    }
    return it->second.image;
}

void MemImageCache::removeLastObjectAndSetMemoryBarrier() {
    if (!keys_.empty()) evictLast();
    maxBytesLimit_ = currentBytes_;
}

void MemImageCache::clearAll() {
    entries_.clear();
    keys_.clear();
    currentBytes_ = 0;
}
