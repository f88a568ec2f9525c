// The character screen's ads: the banner at the top (its provider list, its
// visibility and its delegate answers), the interstitial shown over the
// screen, and the premium ad at named positions with its notifications.
#include <algorithm>

#include "Classes/ads/KxDororuvoAdManager.h"
#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/settings/KxSettingsItem.h"
#include "Classes/promo/KxAppUrlUtils.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

// --- banner ---------------------------------------------------------------------------------

void PurrvoViewController::initAds() {
    // The first build of the banner uses the provider list as it stands while
    // didPostponeInitViewsSkipAdam_ may still be set, so "adam" is left out. Clearing the flag
    // afterwards and refreshing sends the banner a second list, which includes "adam" again if the
    // child mode question has been asked. Clearing the flag before this call would remove the
    // difference between the two lists.
    initAdsWithProviders(getAdProvidersList());
    if (didPostponeInitViewsSkipAdam_) {
        didPostponeInitViewsSkipAdam_ = false;
        refreshAdProvidersFromGrid();
    }
    // A repeated call rebuilds the banner but stops here, because a second set of observers would
    // run every handler twice per notification.
    if (!adObservers_.empty()) return;
    // The callbacks get a weak pointer, since a strong one held in a registered callback would
    // keep the screen alive.
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto on = [&](const char* name, void (PurrvoViewController::*fn)()) {
        adObservers_.push_back(center.addObserver(
            name, nullptr, foundation::bindWeak(weak, [fn](auto& s, const foundation::Notification&) { (s.*fn)(); })));
    };
    on(KxPremiumAdManager::kWillShowNotification, &PurrvoViewController::KxPremiumAdManagerAdModalWillShow);
    on(KxPremiumAdManager::kDismissedNotification, &PurrvoViewController::KxPremiumAdManagerAdModalDismissed);
    on(KxPremiumAdManager::kRemovedNotification, &PurrvoViewController::KxPremiumAdManagerAdRemoved);
    on("kxn_gridHasBeenLoaded", &PurrvoViewController::refreshAdProvidersFromGrid);
    // The grid request's "cm" follows the child mode, not only its value at launch.
    adObservers_.push_back(center.addObserver(kKxSettingChangedNotification, nullptr,
                                              foundation::bindWeak(weak, [](auto& s, const foundation::Notification&) {
                                                  // This runs on every settings notification without
                                                  // checking which setting changed; writing the same
                                                  // value again leaves the parameter as it was.
                                                  KxAppsGrid::sharedAppsGrid().addOptionalUrlParameter(
                                                      s.isChildModeActive() ? "1" : "0", "cm");
                                              })));
}

void PurrvoViewController::initAdsWithProviders(const std::optional<nlohmann::json>& providers) {
    // Drops any earlier banner first, so the screen has one banner at a time and the old one no
    // longer reports here.
    removeAds();
    const auto defaults = KxDororuvoAdManager::getKxAdDefaultImageNames();
    const bool useDefault = defaults.is_array() && !defaults.empty();
    auto self = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    bannerAd_ = KxAdView::initWithDelegate(selfAs<KxAdViewDelegate>(), std::weak_ptr<ui::ViewController>(self),
                                           providers, useDefault);
    bannerAd_->setDefaultAdHasNoAdLabel(true);
    // A new banner starts hidden even though it is wanted: visibility needs both flags, and this
    // one turns true only in KxAdDidLoad. It must be cleared before the update below, or the state
    // left by a previous banner would show an empty view.
    didLoadBannerAd_ = false;
    shouldShowBannerAd_ = true;
    updateBannerAdVisibility();
    view()->addSubview(bannerAd_);
    // Loading comes last, once bannerAd_ is set, because the delegate methods ignore a view that
    // is not bannerAd_.
    bannerAd_->loadNewAd();
}

std::optional<nlohmann::json> PurrvoViewController::getAdProvidersList() const {
    const auto& list = KxAppsGrid::sharedAppsGrid().adProvidersList();
    // No list, or a value that is not an array, gives nullopt, whereas a list holding only "adam"
    // gives an empty array when filtered. Callers pass both on unchanged.
    if (!list || !list->is_array()) return std::nullopt;
    const bool asked = foundation::UserDefaults::standard().boolForKey(kDidAskForChildModeKey);
    // The full list needs both conditions: the child mode question has been asked and the
    // postponed start is over. Otherwise "adam" is filtered out in any letter case, while entries
    // that are not strings are kept; for example ["x", "Adam", 3] becomes ["x", 3].
    if (asked && !didPostponeInitViewsSkipAdam_) return *list;
    nlohmann::json out = nlohmann::json::array();
    for (const auto& p : *list)
        if (!(p.is_string() && foundation::asciiLower(p.get<std::string>()) == "adam")) out.push_back(p);
    return out.size() == list->size() ? *list : out;
}

void PurrvoViewController::refreshAdProvidersFromGrid() {
    if (bannerAd_) bannerAd_->setNewAdProviders(getAdProvidersList());
}

void PurrvoViewController::removeAds() {
    if (!bannerAd_) return;
    bannerAd_->removeFromSuperview();
    // Root controller and delegate are detached before the reference is dropped, so a banner still
    // held elsewhere cannot call back into this screen. The two visibility flags are left alone;
    // initAdsWithProviders sets them again.
    bannerAd_->setRootViewController({});
    bannerAd_->setDelegate({});
    bannerAd_->pauseAutorefresh();
    bannerAd_.reset();
}

void PurrvoViewController::showAds(bool show) {
    if (!bannerAd_) return;
    // A premium ad on show overrides the request: showAds(true) then hides the banner and pauses
    // its refresh, just like showAds(false). The banner needs another showAds(true) after the
    // premium ad has gone.
    const bool visible = show && !KxPremiumAdManager::sharedManager().isAdShown();
    shouldShowBannerAd_ = visible;
    updateBannerAdVisibility();
    if (visible) bannerAd_->resumeAutorefresh();
    else bannerAd_->pauseAutorefresh();
}

void PurrvoViewController::setAdParentViewVisible(bool visible) {
    if (!bannerAd_) return;
    // Follows the same premium ad rule as showAds, but changes visibility only and leaves
    // autorefresh running or paused as it was.
    shouldShowBannerAd_ = visible && !KxPremiumAdManager::sharedManager().isAdShown();
    updateBannerAdVisibility();
}

void PurrvoViewController::updateBannerAdVisibility() {
    if (bannerAd_) bannerAd_->setHidden(!(shouldShowBannerAd_ && didLoadBannerAd_));
}

void PurrvoViewController::repositionTheBannerAd() {
    if (!bannerAd_) return;
    const auto size = bannerAd_->frame().size;
    const auto screen = KxBaseViewController::currentOrientationScreenSize();
    // The shorter side is always taken as the width, so the result is a portrait layout even if
    // the size is reported as landscape. With 1024 x 768 and a 320 x 50 banner at the bottom,
    // width is 768 and height 1024, giving x = 224 and y = 974.
    const double width = std::min(screen.width, screen.height), height = std::max(screen.width, screen.height);
    const double y = bannerAd_->isBottomAdPosition() ? height - size.height : 0;
    bannerAd_->setFrame(ui::Rect(std::round((width - size.width) / 2), y, size.width, size.height));
}

bool PurrvoViewController::childModeAdsEnabled() const {
    // When the grid gives no value this counts as enabled, so adsChildDirected answers true even
    // with child mode off. Only an explicit false from the grid lets child mode decide.
    return KxAppsGrid::sharedAppsGrid().childModeAdsEnabled().value_or(true);
}

bool PurrvoViewController::adsChildDirected() const { return isChildModeActive() || childModeAdsEnabled(); }

bool PurrvoViewController::isAdAppLinkAllowed(const std::string& url) const {
    return KxAppUrlUtils::isValidAppUrl(url);
}

void PurrvoViewController::KxAdWillAppear(KxAdView& v) {
    if (&v == bannerAd_.get()) repositionTheBannerAd();
}

void PurrvoViewController::KxAdDidLoad(KxAdView& v) {
    if (&v != bannerAd_.get()) return;
    // Position depends on the banner's current frame size, so it is worked out again for each
    // loaded ad, before the banner can become visible.
    repositionTheBannerAd();
    didLoadBannerAd_ = true;
    updateBannerAdVisibility();
    if (!bannerAd_->superview()) view()->addSubview(bannerAd_);
}

void PurrvoViewController::KxAdWillPresentModalView(KxAdView& v) {
    // Passing false pauses the screen but leaves the banner's visibility and autorefresh
    // untouched; the dismiss handler passes false as well, to match.
    if (&v == bannerAd_.get()) prepareForKxAdWillPresentModalView(false);
}

void PurrvoViewController::KxAdDidDismissModalView(KxAdView& v) {
    if (&v != bannerAd_.get()) return;
    ui::Application::shared().setStatusBarHidden(true);
    resumeAfterKxAdDidDismissModalView(false);
}

std::optional<nlohmann::json> PurrvoViewController::KxAdDefaultImageNames(KxAdView&) {
    return KxDororuvoAdManager::getKxAdDefaultImageNames();
}

void PurrvoViewController::KxAdClickWithAppLink(const std::string& url, KxAdView& v) {
    // A house ad may open only the app's own info screen.
    if (&v != bannerAd_.get() || !isAdAppLinkAllowed(url)) return;
    openAppUrlWithDelay(url);
}

std::optional<nlohmann::json> PurrvoViewController::KxAdRequestParameters(KxAdView&) {
    return nlohmann::json{{"cm", isChildModeActive() ? "1" : "0"}};
}

std::optional<bool> PurrvoViewController::KxAdIsChildDirected(KxAdView&) { return adsChildDirected(); }

std::optional<bool> PurrvoViewController::KxAdShouldShowAdLabel(KxAdView&) {
    // A missing grid value means no label, the opposite default to childModeAdsEnabled.
    return KxAppsGrid::sharedAppsGrid().kxAdsAdLabelEnabled().value_or(false);
}

// --- pause and resume around full-screen ads -------------------------------------------------

void PurrvoViewController::prepareForKxAdWillPresentModalView(bool hideBanner) {
    pauseForFullScreenAdDisplay();
    if (hideBanner) showAds(false);
}

void PurrvoViewController::resumeAfterKxAdDidDismissModalView(bool showBanner) {
    resumeAnimations();
    if (showBanner) showAds(true);
}

// --- interstitial ----------------------------------------------------------------------------

bool PurrvoViewController::displayInterstitalAdCheck() {
    // The host's permission, a loaded ad and a connection are all required. displayInterstitalAd
    // repeats only the host's check and relies on displayLoadedAd to report the rest.
    return host().canShowInterstitialAd() && KxInterstitialAdsController::sharedController().isAdReady() &&
           KxReachabilityObserver::sharedObserver().hasInternetReachability();
}

bool PurrvoViewController::displayInterstitalAd(const std::shared_ptr<ui::ViewController>& parent,
                                                std::weak_ptr<KxInterstitialAdsControllerDelegate> delegate) {
    if (!host().canShowInterstitialAd()) return false;
    auto& controller = KxInterstitialAdsController::sharedController();
    // The controller is shared, so the delegate is set before display for this caller to get the
    // callbacks. It stays set if the display is then refused, but a refusal by the host above
    // leaves the previous delegate in place.
    controller.setDelegate(std::move(delegate));
    if (!controller.displayLoadedAd(parent)) return false;
    // An accepted display holds off the next full-screen ad of either kind,
    // whether or not the network ever presents it.
    host().resetInterstitialAdTime();
    KxPremiumAdManager::resetRichMediaAdTime();
    return true;
}

bool PurrvoViewController::displayInterstitalAdOverScreen() {
    auto self = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    // The screen is both the parent and the delegate; the delegate is passed on as a weak pointer.
    return displayInterstitalAd(self, self);
}

bool PurrvoViewController::displayInterstitalAdOverScreenIfReady() {
    return displayInterstitalAdCheck() && displayInterstitalAdOverScreen();
}

void PurrvoViewController::resetFullScreenAdClocksForHost() { host().resetInterstitialAdTime(); }

void PurrvoViewController::pauseForKxInterstitialAdDisplay() {
    pauseForFullScreenAdDisplay();
    showAds(false);
}

void PurrvoViewController::resumeAfterKxInterstitialAdDisplay() {
    resumeAnimations();
    showAds(true);
}

// --- premium ---------------------------------------------------------------------------------

bool PurrvoViewController::displayRichMediaAdForPosition(const std::string& position) {
    auto self = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    if (!KxPremiumAdManager::sharedManager().displayRichMediaAdForPosition(position, self)) return false;
    // Position and flag change only after the manager accepts the ad, so a refusal keeps the last
    // position that was really used.
    lastRichMediaAdPos_ = position;
    isRichMediaAdDisplayed_ = true;
    return true;
}

bool PurrvoViewController::showPremiumAd(const std::string& position) {
    if (!displayRichMediaAdForPosition(position)) return false;
    // Animations stop only once the ad has been accepted, so a refusal leaves the screen running.
    // showFloaterAd skips this step and the screen keeps moving under a floater.
    pauseAnimations();
    return true;
}

bool PurrvoViewController::showFloaterAd(const std::string& position) { return displayRichMediaAdForPosition(position); }

void PurrvoViewController::closeRichMediaAdIfNotExpanded() { KxPremiumAdManager::sharedManager().closeRichMediaAdIfNotExpanded(); }

void PurrvoViewController::KxPremiumAdManagerWillShowAd(bool isFloater) {
    showAds(false);
    // The banner gives way to both kinds of ad, but the controls stay usable beside a floater.
    if (!isFloater) toggleAllControls(false);
}

void PurrvoViewController::KxPremiumAdManagerAdModalWillShow() {
    // The notifications are observed without a sender filter, so each living screen of this class
    // receives them; this check lets only the last root controller react.
    if (KxPremiumAdManager::isThisLastRootController(this)) prepareForKxAdWillPresentModalView(true);
}

void PurrvoViewController::KxPremiumAdManagerAdModalDismissed() {
    if (!KxPremiumAdManager::isThisLastRootController(this)) return;
    // The banner returns here only if the manager no longer reports an ad as shown. If it still
    // does, KxPremiumAdManagerAdRemoved makes the next attempt.
    resumeAfterKxAdDidDismissModalView(true);
    performAfter("VandrelNewsNewSplashScreenReady", 1.0, [this] { VandrelNewsNewSplashScreenReady(); });
}

void PurrvoViewController::KxPremiumAdManagerAdRemoved() {
    if (KxPremiumAdManager::isThisLastRootController(this)) showAds(true);
}
