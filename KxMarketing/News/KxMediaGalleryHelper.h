#pragma once

// The video gallery's cache manager. For now there is no gallery content to
// download: a check marks the gallery ready and calls its completion at
// once; a check within 60 s of the previous one only calls the completion.
// Main thread only.

#include <functional>

class KxMediaGalleryHelper {
public:
    static constexpr double kCheckInterval = 60;

    static KxMediaGalleryHelper& sharedGalleryHelper();
    static void resetShared();

    bool isGalleryReady() const { return ready_; }
    void downloadNewContentAndGalleryIfNeeded(const std::function<void()>& completion);
    int checksRun() const { return checksRun_; }

private:
    bool ready_ = false;
    double lastCheck_ = 0;
    int checksRun_ = 0;
};
