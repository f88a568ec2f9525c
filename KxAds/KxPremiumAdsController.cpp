/*
 * Takes one premium ad at a time from request to removal. requestNewAd builds a hidden view, whose
 * reports come back through the delegate methods and move the loading and ready flags; displayAd
 * then uses up the ready state. Dismissal, close and timeout all end in removeMoPubPremiumAd,
 * which may schedule the next request. The waits between these steps are named delayed calls, so
 * that a later step can cancel an earlier one.
 */
#include "KxAds/KxPremiumAdsController.h"

#include <atomic>

#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TaskRunner.h"

namespace {
// Whether premium ads are switched off, per app context.
struct PremiumAdsSwitch {
    std::atomic<bool> disabled{false};
};
std::atomic<bool>& premiumDisabled() { return foundation::Context::current().object<PremiumAdsSwitch>().disabled; }
}  // namespace

KxPremiumAdsController::~KxPremiumAdsController() {
    autoRefreshInterval_ = 0;
    // Pending calls capture a plain `this`, so none may outlive the controller.
    cancelAllCalls();
    if (adView_) {
        adView_->removeFromSuperview();
        adView_->setDelegate({});
        adView_.reset();
    }
}

ui::Size KxPremiumAdsController::fullScreenSize() {
    const auto& device = foundation::DeviceProfile::current();
    ui::Size size{device.screenWidth, device.screenHeight};
    // For a landscape app a 320 x 568 screen becomes 568 x 320, unless isiOS8Size() answers true.
    if (KxAdManager::isLandscapeApp() && !KxBaseViewController::isiOS8Size()) std::swap(size.width, size.height);
    return size;
}

void KxPremiumAdsController::disablePremiumAds(bool on) { premiumDisabled() = on; }
bool KxPremiumAdsController::premiumAdsDisabled() { return premiumDisabled().load(); }

void KxPremiumAdsController::logEvent(const std::string& text) {
    log_.push_back(text);
    // Only the latest 200 lines are kept.
    if (log_.size() > 200) log_.erase(log_.begin());
    KxAdDebugView::logEvent("{}", text);
}

// Does nothing without a unit id, during a load or while premium ads are switched off.
void KxPremiumAdsController::requestNewAd() {
    auto unit = KxAdManager::getAdsSiteId(kUnitKey);
    if (!unit || unit->empty() || isAdLoading_ || premiumAdsDisabled()) return;
    // A loaded ad that has not been shown yet is kept, not replaced.
    if (moPubAdRichMediaReady_ && !isAdDisplayed_) return;
    const bool share = KxAdManager::mayShareUserData(childDirected_);
    const std::string keywords = KxAdManager::getKeywordsWithParams(KxAdManager::getAdRequestParams(share));
    if (adView_) {
        adView_->removeFromSuperview();
        adView_->setDelegate({});
        adView_.reset();
    }
    moPubAdRichMediaReady_ = false;
    isAdDisplayed_ = false;
    htmlSearchResults_.clear();
    adView_ = std::make_shared<KxMoPubTransparentAdView>(*unit, fullScreenSize());
    adView_->setHidden(true);
    adView_->setKeywords(keywords);
    // Child mode makes the request child-directed even when this controller's own flag is off.
    adView_->setChildDirected(childDirected_ || KxChildMode::isOn());
    // The advertising identifier is read only when sharing is allowed.
    adView_->setPersonalised(share, share ? KxUtils::getKxAdvertisingId() : std::nullopt);
    adView_->stopAutomaticallyRefreshingContents();
    // The controller must be owned by a shared_ptr; otherwise this weak pointer is empty and no
    // report arrives.
    adView_->setDelegate(weak_from_this());
    // Set before loadAd, so that an answer arriving during the call can clear it. When no load
    // starts it is cleared here, or it would block every later request.
    isAdLoading_ = true;
    if (!adView_->loadAd()) isAdLoading_ = false;
    logEvent("premiumAdRequest");
    // Drops calls left over from the previous ad; a pending "remove" would otherwise take down the
    // new view.
    cancelAllCalls();
}

// Results follow the order of the queries. Empty queries are skipped because an empty string is
// found in any text. Matches "top" and "left" are logged as "(top, left)", no match as "()".
void KxPremiumAdsController::adViewDidReceiveResponseWithHtml(KxMoPubTransparentAdView& view, const std::string& html) {
    if (!isCurrent(view)) return;
    std::vector<std::string> found;
    for (const auto& q : htmlSearchQueries_)
        if (!q.empty() && html.find(q) != std::string::npos) found.push_back(q);
    htmlSearchResults_ = found;
    std::string list;
    for (const auto& f : found) list += (list.empty() ? "" : ", ") + f;
    logEvent("premiumAd positions: (" + list + ")");
}

void KxPremiumAdsController::adViewDidLoadAd(KxMoPubTransparentAdView& view) {
    if (!isCurrent(view)) return;
    isAdLoading_ = false;
    moPubAdRichMediaReady_ = true;
    logEvent("premiumAd DID LOAD");
    // The flags change now, but the delegate is told after the view's report has returned, so its
    // handler may show or replace the view.
    performAfter("notifyAdDidLoad", kNotifyDelay, [this] {
        if (auto d = delegate()) d->KxPremiumAdDidLoad(*this);
    });
}

void KxPremiumAdsController::adViewDidFailToLoadAd(KxMoPubTransparentAdView& view) {
    if (!isCurrent(view)) return;
    moPubAdRichMediaReady_ = false;
    // Cleared before the delegate hears of the failure, so it can request again from its handler.
    isAdLoading_ = false;
    logEvent("premiumAd did FAIL to load");
    performAfter("notifyAdDidFailToLoad", kNotifyDelay, [this] {
        if (auto d = delegate()) d->KxPremiumAdDidFailToLoad(*this);
    });
}

// Each loaded ad can be shown once: the ready flag is used up here, and a second call returns
// false until another load succeeds. A root screen that is gone also gives false, but leaves the
// ad ready for a later try.
bool KxPremiumAdsController::displayAd() {
    if (!moPubAdRichMediaReady_ || !adView_ || premiumAdsDisabled()) return false;
    auto root = root_.lock();
    if (!root) return false;
    adView_->setIsReallyTransparentAd(shouldCreateTransparentView_);
    adView_->setHidden(false);
    root->view()->addSubview(adView_);
    moPubAdRichMediaReady_ = false;
    isAdDisplayed_ = true;
    // A see-through floater gets no timeout and stays until something else removes it.
    if (!shouldCreateTransparentView_) {
        cancelPrevious("displayTimeout");
        performAfter("displayTimeout", kDisplayTimeout, [this] { moPubRichMediaDisplayTimeout(); });
    }
    adView_->adDidAppear();
    return true;
}

// Takes the same path as a real dismissal, so the delegate hears of the dismissal first and of the
// removal after the short delay.
void KxPremiumAdsController::moPubRichMediaDisplayTimeout() {
    if (adView_) didDismissModalViewForAd(*adView_);
}

void KxPremiumAdsController::willPresentModalViewForAd(KxMoPubTransparentAdView&) {
    logEvent("premiumAd willPresentModalViewForAd");
    // The modal view came, so the timeout must not remove the ad beneath it.
    cancelPrevious("displayTimeout");
    if (auto d = delegate()) d->KxPremiumAdWillPresentModalView(*this);
}

void KxPremiumAdsController::didDismissModalViewForAd(KxMoPubTransparentAdView& view) {
    logEvent("premiumAd didDismissModalViewForAd");
    cancelPrevious("displayTimeout");
    // A late report from a replaced view must not remove its successor. The delay lets the
    // reporting view return before it is taken down.
    if (isCurrent(view)) performAfter("remove", kRemoveAfterDismissDelay, [this] { removeMoPubPremiumAd(); });
    if (auto d = delegate()) d->KxPremiumAdDidDismissModalView(*this);
}

void KxPremiumAdsController::adViewShouldClose(KxMoPubTransparentAdView& view) {
    logEvent("premiumAd adViewShouldClose");
    // If a dismissal at 1 s follows a close request at 0 s, the ad goes at 1.01 s; a removal still
    // due at 2 s then finds no view and returns early.
    if (isCurrent(view)) performAfter("remove", kRemoveAfterCloseDelay, [this] { removeMoPubPremiumAd(); });
}

void KxPremiumAdsController::removeMoPubPremiumAd() {
    isAdDisplayed_ = false;
    cancelPrevious("displayTimeout");
    if (!adView_) return;
    // adView_ is emptied before anyone is told, so a nested removal finds nothing and the delegate
    // may request a new ad from its handler.
    auto view = std::move(adView_);
    view->removeFromSuperview();
    view->setDelegate({});
    logEvent("premiumAd removed");
    // Scheduled before the delegate is told: if it requests an ad right away, that request cancels
    // this timed one.
    premiumAdClosed();
    if (auto d = delegate()) d->KxPremiumAdWasRemovedFromView(*this);
    // The view may be the caller of this removal: let it return first.
    foundation::TaskRunner::main().post([view] {});
}

void KxPremiumAdsController::premiumAdClosed() { scheduleAutoRefresh(); }

// Fractions are cut off, so 30.7 waits 30 s and 4.9 counts as 4. Anything below 5, including the
// default 0, means no automatic refresh. Cancelling first keeps a single refresh pending.
void KxPremiumAdsController::scheduleAutoRefresh() {
    const long seconds = static_cast<long>(autoRefreshInterval_);
    if (seconds < 5) return;
    cancelPrevious("autoRefreshAd");
    performAfter("autoRefreshAd", static_cast<double>(seconds), [this] { requestNewAd(); });
}

void KxPremiumAdsController::setAdFrameToFullScreen() {
    const auto size = fullScreenSize();
    setAdFrame(ui::Rect(0, 0, size.width, size.height));
}

// Without a view the frame is not remembered. The content frame is in the view's own coordinates,
// so its origin stays at zero: (10, 20, 300, 250) gives the content (0, 0, 300, 250).
void KxPremiumAdsController::setAdFrame(const ui::Rect& frame) {
    if (!adView_) return;
    adView_->setFrame(frame);
    if (auto content = adView_->contentView()) content->setFrame(ui::Rect(0, 0, frame.width(), frame.height()));
}
