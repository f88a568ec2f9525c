#pragma once

// The bridge from the banner view to one ad network's banner client: asked
// to load, hands out the view to show and reports through
// KxAdAdapterDelegate. Adapters live on the main thread; they are shared so
// that reports re-posted from other threads reach them through weak
// references only.

#include <memory>
#include <optional>

#include "KxAds/BannerAds/KxAdAdapterDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

class KxBaseAdAdapter : public foundation::RunLoopTarget, public std::enable_shared_from_this<KxBaseAdAdapter> {
public:
    using Ptr = std::shared_ptr<KxBaseAdAdapter>;

    static constexpr long kErrorTimeout = 10037001;
    static constexpr long kErrorNoFill = 10037002;
    static constexpr long kErrorOther = 10037003;
    static constexpr const char* kLoadErrorDomain = "ad load error";

    explicit KxBaseAdAdapter(std::weak_ptr<KxAdAdapterDelegate> delegate);
    ~KxBaseAdAdapter() override;

    // Starts a load; true means a result will be reported.
    virtual bool loadNewAd() { return false; }
    virtual std::shared_ptr<ui::View> getAdView() { return nullptr; }
    virtual bool shouldAddAdViewBeforeLoad() { return false; }
    // 320 x 50 on a phone, 728 x 90 on a tablet; the orientation is ignored.
    virtual ui::Rect getMaxAdSize(bool tablet, bool landscape) const;
    // What the MoPub adapter takes from the banner view before each load.
    virtual bool wantsSequenceInfo() const { return false; }
    virtual void setSequenceInfo(int sequenceCount, bool firstRequest) {}

    static foundation::Error buildKxLoadError(const std::optional<foundation::Error>& networkError, long code);
    static foundation::Error buildKxNoFillLoadError(const std::optional<foundation::Error>& networkError, bool noFill);

    const std::optional<foundation::Error>& loadError() const { return loadError_; }
    void setLoadError(std::optional<foundation::Error> e) { loadError_ = std::move(e); }
    std::shared_ptr<KxAdAdapterDelegate> delegate() const { return delegate_.lock(); }
    const KxAdAdapterDelegate* delegateIdentity() const { return delegateRaw_; }
    void setDelegate(std::weak_ptr<KxAdAdapterDelegate> d);

protected:
    // Runs `fn` on the main thread: at once there, else posted and run only
    // while this adapter still exists.
    void onMainThread(std::function<void(KxBaseAdAdapter&)> fn);

private:
    std::optional<foundation::Error> loadError_;
    std::weak_ptr<KxAdAdapterDelegate> delegate_;
    const KxAdAdapterDelegate* delegateRaw_ = nullptr;
};
