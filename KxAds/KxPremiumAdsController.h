#pragma once

// The premium rich-media ad of one MoPub unit ("mopub_premium_id"): loads
// one ad into a hidden full-screen KxMoPubTransparentAdView, searches its
// HTML for the position names it is given, shows it over a root screen
// (full screen, or as a see-through floater), and takes it down again: 0.01
// s after its modal view was dismissed, 2 s after the creative asked to
// close, at once on request, or 5 s after a full-screen display whose modal
// view never came. Reports go to its delegate 0.01 s later (load) or at
// once. Main thread; every delay is a delayed call on the main loop.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxAds/KxMoPubAdViewDelegate.h"
#include "KxAds/KxMoPubTransparentAdView.h"
#include "KxAds/KxPremiumAdsDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"

class KxPremiumAdsController : public KxMoPubAdViewDelegate,
                               public foundation::RunLoopTarget,
                               public std::enable_shared_from_this<KxPremiumAdsController> {
public:
    static constexpr const char* kUnitKey = "mopub_premium_id";
    static constexpr double kNotifyDelay = 0.01;
    static constexpr double kRemoveAfterDismissDelay = 0.01;
    static constexpr double kRemoveAfterCloseDelay = 2.0;
    static constexpr double kDisplayTimeout = 5.0;

    ~KxPremiumAdsController() override;

    static ui::Size fullScreenSize();
    // The process-wide switch: while on, nothing loads or shows.
    static void disablePremiumAds(bool on);
    static bool premiumAdsDisabled();

    void requestNewAd();
    bool isAdReady() const { return moPubAdRichMediaReady_; }
    bool displayAd();
    void removeAd() { removeMoPubPremiumAd(); }
    void closeAdIfDisplayed() {
        if (isAdDisplayed_) removeMoPubPremiumAd();
    }
    void setAdFrameToFullScreen();
    void setAdFrame(const ui::Rect& frame);

    bool isAdDisplayed() const { return isAdDisplayed_; }
    bool isAdLoading() const { return isAdLoading_; }
    bool shouldCreateTransparentView() const { return shouldCreateTransparentView_; }
    void setShouldCreateTransparentView(bool on) { shouldCreateTransparentView_ = on; }
    std::shared_ptr<ui::ViewController> rootViewController() const { return root_.lock(); }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) { root_ = std::move(root); }
    std::shared_ptr<KxPremiumAdsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxPremiumAdsDelegate> d) { delegate_ = std::move(d); }
    const std::vector<std::string>& htmlSearchQueries() const { return htmlSearchQueries_; }
    void setHtmlSearchQueries(std::vector<std::string> q) { htmlSearchQueries_ = std::move(q); }
    const std::vector<std::string>& htmlSearchResults() const { return htmlSearchResults_; }
    double autoRefreshAdAfterCloseTimeInterval() const { return autoRefreshInterval_; }
    void setAutoRefreshAdAfterCloseTimeInterval(double s) { autoRefreshInterval_ = s; }
    // Whether requests are directed at children (personalised ads only under
    // the ad layer's consent rule when they are not). Default: YES.
    void setChildDirected(bool on) { childDirected_ = on; }
    std::shared_ptr<KxMoPubTransparentAdView> adMoPubPremium() const { return adView_; }
    // The log lines so far (the ad layer's debug log).
    const std::vector<std::string>& log() const { return log_; }

    // --- KxMoPubAdViewDelegate ---
    std::shared_ptr<ui::ViewController> viewControllerForPresentingModalView() override { return root_.lock(); }
    void adViewDidLoadAd(KxMoPubTransparentAdView& view) override;
    void adViewDidFailToLoadAd(KxMoPubTransparentAdView& view) override;
    void adViewDidReceiveResponseWithHtml(KxMoPubTransparentAdView& view, const std::string& html) override;
    void willPresentModalViewForAd(KxMoPubTransparentAdView& view) override;
    void didDismissModalViewForAd(KxMoPubTransparentAdView& view) override;
    void adViewShouldClose(KxMoPubTransparentAdView& view) override;

private:
    void moPubRichMediaDisplayTimeout();
    void removeMoPubPremiumAd();
    void premiumAdClosed();
    void scheduleAutoRefresh();
    bool isCurrent(const KxMoPubTransparentAdView& view) const { return &view == adView_.get(); }
    void logEvent(const std::string& text);

    std::shared_ptr<KxMoPubTransparentAdView> adView_;
    bool moPubAdRichMediaReady_ = false;
    bool isAdLoading_ = false;
    bool isAdDisplayed_ = false;
    bool shouldCreateTransparentView_ = false;
    bool childDirected_ = true;
    std::weak_ptr<ui::ViewController> root_;
    std::weak_ptr<KxPremiumAdsDelegate> delegate_;
    std::vector<std::string> htmlSearchQueries_;
    std::vector<std::string> htmlSearchResults_;
    double autoRefreshInterval_ = 0;
    std::vector<std::string> log_;
};
