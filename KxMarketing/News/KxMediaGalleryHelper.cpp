/*
 * Keeps one process-wide helper, made on first use and dropped by a reset, whose check runs wholly
 * inside the call: it counts itself, marks the gallery ready and calls the completion before
 * returning.
 */
#include "KxMarketing/News/KxMediaGalleryHelper.h"

#include <memory>

#include "platform/foundation/Clock.h"

namespace {
std::unique_ptr<KxMediaGalleryHelper>& slot() {
    static std::unique_ptr<KxMediaGalleryHelper> helper;
    return helper;
}
}  // namespace

KxMediaGalleryHelper& KxMediaGalleryHelper::sharedGalleryHelper() {
    if (!slot()) slot() = std::make_unique<KxMediaGalleryHelper>();
    return *slot();
}

// References handed out earlier dangle after this; the next sharedGalleryHelper call builds a
// fresh one.
void KxMediaGalleryHelper::resetShared() { slot().reset(); }

void KxMediaGalleryHelper::downloadNewContentAndGalleryIfNeeded(const std::function<void()>& completion) {
    const double now = foundation::Clock::now();
    if (lastCheck_ > 0 && now - lastCheck_ < kCheckInterval && now >= lastCheck_) {
        if (completion) completion();
        return;
    }
    ++checksRun_;
    lastCheck_ = now;
    // Nothing to download: the gallery is ready and the check time cleared.
    ready_ = true;
    lastCheck_ = 0;
    if (completion) completion();
}
