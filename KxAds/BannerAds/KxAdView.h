#pragma once

// The banner strip: from the configured list of banner providers it builds
// a queue, asks the providers' adapters for a banner one after another (or
// several at once in the first sequence on Wi-Fi), picks among them by the
// configured weights, shows the winner with a 0.2 s slide-in under the ad
// label, reports each result as the app event "banner" of group "ads", and
// starts the next sequence after the refresh interval. It pauses while the
// app is inactive and while an ad covers the screen.
//
// Main thread only; adapter reports from other threads are re-posted to the
// main thread and reach the view and the adapter through weak references.
// Every step is a delayed call on the main loop, cancelled and re-armed by
// name, so the whole mediation runs on the loop's (manual, in tests) clock.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxAds/BannerAds/KxAdAdapterDelegate.h"
#include "KxAds/BannerAds/KxAdProvider.h"
#include "KxAds/BannerAds/KxAdViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class KxAdView : public ui::View, public KxAdAdapterDelegate, public foundation::RunLoopTarget {
public:
    using Ptr = std::shared_ptr<KxAdView>;
    // A uniform draw in [0, bound) for the weighted pick (bound > 0).
    using RandomDraw = std::function<std::uint64_t(std::uint64_t bound)>;

    static constexpr const char* kEventId = "banner";
    static constexpr const char* kEventGroup = "ads";
    static constexpr const char* kNoFillDomain = "No fill";
    static constexpr const char* kTimeoutDomain = "Ad timeout";
    static constexpr const char* kAdLabelImage = "KxAds.bundle/ad_label.png";
    static constexpr const char* kAdLabelBottomImage = "KxAds.bundle/ad_label_bottom.png";
    static constexpr const char* kAdamPreconditionText =
        "Loading new banner ad: KxAdView must have superview and root view because we are using Adam SDK.";
    static constexpr double kSlideInDuration = 0.2;
    static constexpr double kHandlingDelay = 0.01;

    // Idle until loadNewAd(). `providers` none (or not an array) takes the
    // built-in list.
    static Ptr initWithDelegate(std::weak_ptr<KxAdViewDelegate> delegate, std::weak_ptr<ui::ViewController> root,
                                std::optional<nlohmann::json> providers, bool useDefaultAdsWhenOffline);
    static Ptr lastCreatedAdView();
    ~KxAdView() override;

    void loadNewAd();
    void setNewAdProviders(std::optional<nlohmann::json> providers);
    void pauseAutorefresh() { setAutoRefresh(false); }
    void resumeAutorefresh() { setAutoRefresh(true); }
    void setAutoRefresh(bool on);
    void pauseForFullScreenAdDisplay();
    void resumeAfterFullScreenAdDisplay();
    static std::optional<std::string> carrierName();
    void rePositionSelf();
    bool rootViewControllerIsVisible() const;

    // --- properties ---
    std::shared_ptr<KxAdViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxAdViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ui::ViewController> rootViewController() const { return root_.lock(); }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) { root_ = std::move(root); }
    bool isAdLoaded() const { return isAdLoaded_; }
    bool isBottomAdPosition() const { return isBottomAdPosition_; }
    void setIsBottomAdPosition(bool on) { isBottomAdPosition_ = on; }
    bool adAnimationEnabled() const { return adAnimationEnabled_; }
    void setAdAnimationEnabled(bool on) { adAnimationEnabled_ = on; }
    bool shouldLoadDefaultAdFirst() const { return shouldLoadDefaultAdFirst_; }
    void setShouldLoadDefaultAdFirst(bool on) { shouldLoadDefaultAdFirst_ = on; }
    bool defaultAdHasNoAdLabel() const { return defaultAdHasNoAdLabel_; }
    void setDefaultAdHasNoAdLabel(bool on) { defaultAdHasNoAdLabel_ = on; }
    const nlohmann::json& adProviders() const { return adProviders_; }
    const KxAdProvider::Ptr& displayedAd() const { return displayedAd_; }
    bool adsPaused() const { return adsPaused_; }
    void setAdsPaused(bool paused);
    const std::vector<std::string>& adSkipInitially() const { return adSkipInitially_; }
    const std::shared_ptr<ui::ImageView>& kxadlabel() const { return kxadlabel_; }
    const std::string& searchString() const { return searchString_; }

    // --- what the mediation decided (tests and diagnostics) ---
    int adLoadTimeoutInterval() const { return adLoadTimeoutInterval_; }
    int adRefreshInterval() const { return adRefreshInterval_; }
    int adParallelRequests() const { return adParallelRequests_; }
    int adParallelWaitTime() const { return adParallelWaitTime_; }
    int adNextLoadInterval() const { return adNextLoadInterval_; }
    int adInitialLoadInterval() const { return adInitialLoadInterval_; }
    const std::optional<std::vector<std::int64_t>>& adProviderWeights() const { return adProviderWeights_; }
    int adSeqCount() const { return adSeqCount_; }
    bool adParallelMode() const { return adParallelMode_; }
    // The providers queued, loading and loaded now.
    std::vector<KxAdProvider::Ptr> adProvidersQueue() const { return {queue_.begin(), queue_.end()}; }
    const std::vector<KxAdProvider::Ptr>& adsLoading() const { return adsLoading_; }
    // The names queued by the last sequence start, in queue order.
    const std::vector<std::string>& lastQueuedNames() const { return lastQueued_; }
    // The current refresh interval.
    int currentRefreshInterval() const;
    // Replaces the weighted pick's draws (none: an engine of the app
    // context seeded by foundation::randomSeed()).
    void setRandomDraw(RandomDraw draw) { draw_ = std::move(draw); }

    // --- KxAdAdapterDelegate ---
    void KxAdDidLoad(KxBaseAdAdapter& adapter) override;
    void KxAdDidFailToLoad(KxBaseAdAdapter& adapter, const std::optional<foundation::Error>& error) override;
    void KxAdWillPresentModalView(KxBaseAdAdapter& adapter) override;
    void KxAdDidDismissModalView(KxBaseAdAdapter& adapter) override;
    ui::ViewController* KxAdRootViewControllerForAdAdapter(KxBaseAdAdapter& adapter) override;
    bool KxIsBottomAdPosition(KxBaseAdAdapter& adapter) override { return isBottomAdPosition_; }
    std::optional<nlohmann::json> KxAdDefaultImageNames(KxBaseAdAdapter& adapter) override;
    void KxAdDefaultAction(KxBaseAdAdapter& adapter) override;
    std::optional<nlohmann::json> KxAdRequestParameters(KxBaseAdAdapter& adapter) override;
    // The delegate's answer (the grid's "cmads", YES when absent, when it
    // does not answer); always YES while child mode is on.
    bool KxAdRequestIsChildDirected(KxBaseAdAdapter& adapter) override;
    bool respondsToKxAdClickWithAppLink() const override { return true; }
    void KxAdClickWithAppLink(const std::string& url, KxBaseAdAdapter& adapter) override;

    KxAdView();

private:
    enum class Result { Loaded, Failed };

    void applyGridSettings();
    void parallelStart();
    void nextProvider();
    bool requestProvider(const KxAdProvider::Ptr& provider);
    std::shared_ptr<KxBaseAdAdapter> adapterFor(const KxAdProvider::Ptr& provider);
    void receiveResult(KxBaseAdAdapter& adapter, Result result, std::optional<foundation::Error> error);
    void handleResult(const std::weak_ptr<KxBaseAdAdapter>& adapter, Result result);
    void handleFailure(const KxAdProvider::Ptr& provider);
    void loadTimeout();
    void parallelChoice();
    KxAdProvider::Ptr weightedPick(const std::vector<KxAdProvider::Ptr>& list);
    void showProvider(const KxAdProvider::Ptr& provider);
    void addAdToView(const KxAdProvider::Ptr& provider, bool slideIn);
    void updateAdLabel(const KxAdProvider& provider);
    void sendEvent(const std::string& result, const KxAdProvider::Ptr& provider);
    void armNextSequence(double seconds);
    void appWillResignActive();
    void appDidBecomeActive();
    std::weak_ptr<KxAdAdapterDelegate> adapterDelegate();
    std::weak_ptr<KxAdView> weakSelf();

    bool adsPaused_ = false;
    bool didAppResignActive_ = false;
    bool adsPausedBeforeResignActive_ = true;
    double lastLoadNewAdTime_ = 0;
    nlohmann::json adProviders_ = nlohmann::json::array();
    std::deque<KxAdProvider::Ptr> queue_;
    std::vector<KxAdProvider::Ptr> adsLoading_;
    std::vector<KxAdProvider::Ptr> adsLoaded_;
    bool refreshAdParamsFlag_ = false;
    bool adParallelMode_ = false;
    int adSeqCount_ = 0;
    int adLoadTimeoutInterval_ = 10;
    int adRefreshInterval_ = 30;
    std::optional<std::vector<std::int64_t>> adProviderWeights_;
    int adParallelRequests_ = 1;
    int adParallelWaitTime_ = 5;
    bool useDefaultAds_ = false;
    bool moPubIsFirstSequenceRequest_ = false;
    bool isLoadingDefaultAdFirst_ = false;
    bool didLoadFirstAd_ = false;
    double adRequestStartTimestamp_ = 0;
    int currentPriorityIndexInList_ = 0;
    int adNextLoadInterval_ = 0;
    int adInitialLoadInterval_ = 0;
    bool didDoOneRealLoadSeq_ = false;
    bool didLoadFirstWithAdSkipInitially_ = false;
    double displayedAdTimestamp_ = 0;
    bool isAdLoaded_ = false;
    bool isBottomAdPosition_ = false;
    bool adAnimationEnabled_ = true;
    bool shouldLoadDefaultAdFirst_ = false;
    bool defaultAdHasNoAdLabel_ = false;
    std::weak_ptr<KxAdViewDelegate> delegate_;
    std::weak_ptr<ui::ViewController> root_;
    KxAdProvider::Ptr displayedAd_;
    std::string searchString_;
    std::shared_ptr<ui::ImageView> kxadlabel_;
    std::vector<std::string> adSkipInitially_;
    RandomDraw draw_;
    std::uint64_t resultSerial_ = 0;
    std::vector<std::string> lastQueued_;
    foundation::ObserverToken activeToken_, resignToken_;
};
