/*
 * Reads and replaces the carried value under one lock, so the two never overlap.
 */
#include "KxMarketing/UI/KxTapAlertViewSwitch.h"

std::any KxTapAlertViewSwitch::tagObject() const {
    std::lock_guard<std::mutex> lock(tagMutex_);
    return tagObject_;
}

void KxTapAlertViewSwitch::setTagObject(std::any value) {
    std::lock_guard<std::mutex> lock(tagMutex_);
    tagObject_ = std::move(value);
}
