#pragma once

// The promo video's process-wide state. For now there is no promo video:
// the delegate is kept, a download is scheduled 5 s after it is asked for
// and finds nothing to fetch. Main thread only.

#include <memory>

#include "platform/foundation/RunLoop.h"

class KxMediaPromoDelegate {
public:
    virtual ~KxMediaPromoDelegate() = default;
    virtual void promoVideoHasBeenLoaded() {}
};

class KxMediaPromo : public foundation::RunLoopTarget {
public:
    static constexpr const char* kVideoCacheFolder = "kxVideoCache";
    static constexpr double kDownloadDelay = 5.0;

    static KxMediaPromo& sharedKxMediaPromo();
    static void resetShared();
    // The promo video folder moved from Documents into the storage root.
    static void manageDoNotBackupState();

    void setDelegate(std::weak_ptr<KxMediaPromoDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KxMediaPromoDelegate> delegate() const { return delegate_.lock(); }
    // Cancels a pending download and schedules a new one 5 s later.
    void scheduleToDownloadPromoVideo();
    int downloadsRun() const { return downloadsRun_; }

private:
    void downloadPromoVideo() { ++downloadsRun_; }

    std::weak_ptr<KxMediaPromoDelegate> delegate_;
    int downloadsRun_ = 0;
};
