#pragma once

#include <any>
#include <mutex>
#include <utility>

// A value for the caller's use, kept with a view and readable and writable
// from any thread.
class KxTagObjectCarrier {
public:
    std::any tagObject() const {
        std::lock_guard<std::mutex> lock(tagMutex_);
        return tagObject_;
    }
    void setTagObject(std::any value) {
        std::lock_guard<std::mutex> lock(tagMutex_);
        tagObject_ = std::move(value);
    }

private:
    mutable std::mutex tagMutex_;
    std::any tagObject_;
};
