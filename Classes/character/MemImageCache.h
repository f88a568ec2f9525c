#pragma once

// Decoded images in memory up to a byte limit. When an image would not fit,
// the oldest entries go first (or, with useLRU, the least recently used).
//
// An image counts 4 x width x height, its size taken in points (an image at
// scale 2 counts a quarter of its pixels). Adding counts the new image
// before making room for it, so eviction makes room for it twice over.
//
// Main thread only; no lock.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/ui/Image.h"

class MemImageCache {
public:
    explicit MemImageCache(std::int64_t maxBytesLimit);
    MemImageCache(const MemImageCache&) = delete;
    MemImageCache& operator=(const MemImageCache&) = delete;

    static std::int64_t getImageMemBytes(const ui::ImagePtr& image);

    // Evicts from the end of the key list until `bytes` more fit the limit
    // or the list is empty.
    void ensureMemoryCapacity(std::int64_t bytes);
    // Adds the image under the key unless the key is present. A missing
    // image is not stored.
    void addImage(const ui::ImagePtr& image, const std::string& key);
    // The image under the key or none; with useLRU a hit makes it the newest.
    ui::ImagePtr getImage(const std::string& key);
    // Evicts the oldest entry, then lowers the limit to what is left.
    void removeLastObjectAndSetMemoryBarrier();
    void clearAll();

    bool useLRU() const { return useLRU_; }
    void setUseLRU(bool on) { useLRU_ = on; }
    std::int64_t maxBytesLimit() const { return maxBytesLimit_; }
    void setMaxBytesLimit(std::int64_t limit) { maxBytesLimit_ = limit; }
    std::int64_t currentBytes() const { return currentBytes_; }
    std::size_t count() const { return entries_.size(); }
    // The keys, newest (or most recently used) first.
    std::list<std::string> keys() const { return keys_; }

private:
    struct Entry {
        ui::ImagePtr image;
        std::int64_t bytes = 0;
        std::list<std::string>::iterator position;
    };
    void evictLast();

    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> keys_;
    std::int64_t maxBytesLimit_;
    std::int64_t currentBytes_ = 0;
    bool useLRU_ = false;
};
