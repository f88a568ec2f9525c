/*
 * Keeps one counter per app context and turns its moves between zero and above zero into calls to
 * the spinner. Each change takes the lock, alters the count and hands the held lock to apply(),
 * which stores the new visibility and unlocks before calling out. A spinner may therefore call
 * back into these functions without deadlock.
 */
#include "KxMarketing/Net/KxNetworkActivityIndicator.h"

#include <mutex>

#include "platform/foundation/Context.h"

namespace {

struct Counter {
    std::mutex mutex;
    int count = 0;
    bool visible = false;
};

Counter& counter() { return foundation::Context::current().object<Counter>(); }

// Updates the visibility after a change of the count and tells the spinner,
// outside the lock, when it changed.
void apply(Counter& c, std::unique_lock<std::mutex>& lock) {
    const bool visible = c.count > 0;
    const bool changed = visible != c.visible;
    c.visible = visible;
    lock.unlock();
    if (!changed) return;
    if (auto spinner = foundation::Context::current().find<KxNetworkActivityIndicator::Spinner>())
        spinner->setSpinnerVisible(visible);
}

}  // namespace

void KxNetworkActivityIndicator::init() {
    auto& c = counter();
    std::unique_lock<std::mutex> lock(c.mutex);
    c.count = 0;
    c.visible = true;  // forces the spinner to hear "hidden"
    apply(c, lock);
}

void KxNetworkActivityIndicator::on() {
    auto& c = counter();
    std::unique_lock<std::mutex> lock(c.mutex);
    ++c.count;
    apply(c, lock);
}

void KxNetworkActivityIndicator::off() {
    auto& c = counter();
    std::unique_lock<std::mutex> lock(c.mutex);
    // A surplus off() leaves the count at 0 instead of -1, so the next on() still shows the
    // spinner.
    if (c.count > 0) --c.count;
    apply(c, lock);
}

int KxNetworkActivityIndicator::count() {
    auto& c = counter();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.count;
}

bool KxNetworkActivityIndicator::isSpinnerVisible() {
    auto& c = counter();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.visible;
}
