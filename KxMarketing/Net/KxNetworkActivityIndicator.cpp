#include "KxMarketing/Net/KxNetworkActivityIndicator.h"

#include <mutex>

namespace {

std::mutex gMutex;
int gCount = 0;
bool gVisible = false;
KxNetworkActivityIndicator::SpinnerHandler gHandler;

// Updates the spinner after a change of the count; the lock is held.
KxNetworkActivityIndicator::SpinnerHandler updateLocked(bool& changed) {
    bool visible = gCount > 0;
    changed = visible != gVisible;
    gVisible = visible;
    return gHandler;
}

void apply(std::unique_lock<std::mutex>& lock) {
    bool changed = false;
    auto handler = updateLocked(changed);
    bool visible = gVisible;
    lock.unlock();
    if (changed && handler) handler(visible);
}

}  // namespace

void KxNetworkActivityIndicator::init() {
    std::unique_lock<std::mutex> lock(gMutex);
    gCount = 0;
    gVisible = true;  // forces the handler to hear "hidden"
    apply(lock);
}

void KxNetworkActivityIndicator::on() {
    std::unique_lock<std::mutex> lock(gMutex);
    ++gCount;
    apply(lock);
}

void KxNetworkActivityIndicator::off() {
    std::unique_lock<std::mutex> lock(gMutex);
    if (gCount > 0) --gCount;
    apply(lock);
}

int KxNetworkActivityIndicator::count() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gCount;
}

bool KxNetworkActivityIndicator::isSpinnerVisible() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gVisible;
}

void KxNetworkActivityIndicator::setSpinnerHandler(SpinnerHandler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHandler = std::move(handler);
}
