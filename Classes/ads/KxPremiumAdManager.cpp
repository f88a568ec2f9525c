/*
 * Decides when the premium ad may load and show, and drives one KxPremiumAdsController for it.
 * initAndLoadNewAd makes the controller and schedules the load; a screen later asks
 * displayRichMediaAdForPosition, which checks interval, recording, position and readiness before
 * showing. The controller reports back through the delegate methods, which update the state flags
 * and post notifications. The time of the last showing lives in the user defaults and so outlasts
 * the run, while the load and event flags live in the app context.
 */
#include "Classes/ads/KxPremiumAdManager.h"

#include <algorithm>

#include "Classes/recording/AnimRecording.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The run's flags, kept in the app context beside the manager: the event
// is logged once a run even when no manager was made.
struct PremiumAdRunFlags {
    // Set by the first load that finds a controller, even if the interval then turns it down;
    // reloadPremiumAd clears it.
    bool loadAttempted = false;
    bool inContextEventLogged = false;
};

PremiumAdRunFlags& runFlags() { return foundation::Context::current().object<PremiumAdRunFlags>(); }

// Turns the clock's 1970-based seconds into seconds since 2001: 978307260 becomes 60. Stored times
// and comparisons must both use this form.
double nowSinceReferenceDate() { return foundation::Clock::now() - KxPremiumAdManager::kReferenceDate1970; }

}  // namespace

KxPremiumAdManager& KxPremiumAdManager::sharedManager() {
    return *foundation::Context::current().findOrCreate<KxPremiumAdManager>(
        [] { return std::make_shared<KxPremiumAdManager>(); });
}

std::shared_ptr<KxPremiumAdManager::AppHooks> KxPremiumAdManager::hooks() {
    // Looked up on each call, so hooks registered later are picked up. Until then the shared
    // default applies: no main screen, no interstitial clock, and child-directed answered as true.
    if (auto h = foundation::Context::current().find<AppHooks>()) return h;
    static const auto none = std::make_shared<AppHooks>();
    return none;
}

void KxPremiumAdManager::initAndLoadNewAd() {
    if (premiumRichMediaAd_) return;
    premiumRichMediaAd_ = std::make_shared<KxPremiumAdsController>();
    premiumRichMediaAd_->setDelegate(weak_from_this());
    // If removeAds runs before the delay ends, loadRichMediaAd finds no controller and returns
    // without using up the run's load.
    performAfter("loadRichMediaAd", kFirstLoadDelay, [this] { loadRichMediaAd(); });
}

void KxPremiumAdManager::removeAds() {
    if (!premiumRichMediaAd_) return;
    // The links are cut before the pointer is dropped, since premiumRichMediaAd() gives out shared
    // pointers and another holder may keep the controller alive.
    premiumRichMediaAd_->setRootViewController({});
    premiumRichMediaAd_->setDelegate({});
    premiumRichMediaAd_.reset();
}

bool KxPremiumAdManager::isThisLastRootController(const ui::ViewController* controller) {
    // find is used instead of sharedManager so that merely asking does not create a manager.
    auto manager = foundation::Context::current().find<KxPremiumAdManager>();
    if (!manager || !controller) return false;
    auto last = manager->lastRootController();
    return last && last.get() == controller;
}

bool KxPremiumAdManager::canShowRichMediaAd() const {
    if (!premiumRichMediaAd_) return false;
    const long interval = KxAppsGrid::sharedAppsGrid().adRichMediaTimespan();
    // An interval of 4 seconds or less switches the ad off instead of letting it show often.
    if (interval <= 4) return false;
    const double last = foundation::UserDefaults::standard().doubleForKey(kLastShownDefaultsKey);
    // A stored time under 100 counts as never shown, which covers 0.
    if (last < 100.0) return true;
    // The comparison is strict: with a last showing at 1000 and an interval of 300, the ad is
    // still held back at 1300 and allowed just after.
    return last + static_cast<double>(interval) < nowSinceReferenceDate();
}

void KxPremiumAdManager::resetRichMediaAdTime() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setDouble(nowSinceReferenceDate(), kLastShownDefaultsKey);
    defaults.synchronize();
}

std::vector<std::string> KxPremiumAdManager::getRichMediaAdHtmlSearchQueries() const {
    auto screen = hooks()->mainScreen();
    return screen ? screen->getRichMediaAdHtmlSearchQueries() : std::vector<std::string>{};
}

std::optional<std::string> KxPremiumAdManager::getRichMediaAdHtmlDefaultPos() const {
    auto screen = hooks()->mainScreen();
    return screen ? screen->getRichMediaAdHtmlDefaultPos() : std::nullopt;
}

bool KxPremiumAdManager::isRichMediaFloaterAdPos(const std::optional<std::string>& pos) const {
    auto screen = hooks()->mainScreen();
    return screen && screen->isRichMediaFloaterAdPos(pos);
}

void KxPremiumAdManager::logInContextAdRequestEvent(const std::optional<std::string>& pos) {
    // An idle request returns before the flag is touched, so it does not use up the run's single
    // event.
    if (pos && *pos == kIdlePosition) return;
    auto& flags = runFlags();
    if (flags.inContextEventLogged) return;
    flags.inContextEventLogged = true;
    const auto& country = KxAppsGrid::sharedAppsGrid().clientCountryCode();
    const std::string name = country && !country->empty() ? *country : "unknown";
    const std::string value = pos && !pos->empty() ? *pos : "default";
    // The country is the parameter name and the position its value: country "US" without a
    // position logs US = default, and an absent or empty country logs as "unknown".
    KxAnalitics::event(kInContextAdRequestEvent, {{name, value}});
}

bool KxPremiumAdManager::canShowRichMediaAdForPosition(const std::optional<std::string>& pos) const {
    if (!pos) return true;
    std::vector<std::string> list = premiumRichMediaAd_ ? premiumRichMediaAd_->htmlSearchResults() : std::vector<std::string>{};
    // The default position counts only when the creative names none. If the results hold just "a"
    // and the default is "b", then "b" is refused.
    if (list.empty()) {
        auto def = getRichMediaAdHtmlDefaultPos();
        if (!def || def->empty()) return false;
        list = {*def};
    }
    return std::find(list.begin(), list.end(), *pos) != list.end();
}

bool KxPremiumAdManager::isRichMediaFloaterAdShown() const {
    return lastRichMediaAdPos_ && isRichMediaAdDisplayed_ && isRichMediaFloaterAdPos(lastRichMediaAdPos_);
}

bool KxPremiumAdManager::closeRichMediaFloaterAdIfShown() {
    if (!isRichMediaFloaterAdShown() || !premiumRichMediaAd_) return false;
    // The displayed flag is not cleared here; that is left to KxPremiumAdWasRemovedFromView, which
    // needs it still set to recognise the floater.
    premiumRichMediaAd_->closeAdIfDisplayed();
    return true;
}

bool KxPremiumAdManager::closeRichMediaAdIfNotExpanded() {
    if (isRichMediaAdExpanded_) return false;
    return closeRichMediaFloaterAdIfShown();
}

void KxPremiumAdManager::loadRichMediaAd() {
    auto& flags = runFlags();
    if (flags.loadAttempted || !premiumRichMediaAd_) return;
    flags.loadAttempted = true;
    ++loadsRun_;
    // The attempt is already marked and counted at this point, so a refusal by the interval also
    // ends loading until reloadPremiumAd is called.
    if (!canShowRichMediaAd()) return;
    isRichMediaAdDismissed_ = false;
    // The queries and the child-directed answer are set before the request is made, so that it can
    // take them into account.
    premiumRichMediaAd_->setHtmlSearchQueries(getRichMediaAdHtmlSearchQueries());
    premiumRichMediaAd_->setChildDirected(hooks()->isChildDirected());
    premiumRichMediaAd_->requestNewAd();
}

void KxPremiumAdManager::reloadPremiumAd() {
    runFlags().loadAttempted = false;
    loadRichMediaAd();
}

static bool isRecordingNow() {
    auto recording = AnimRecording::sharedRecordingSlot()->existing();
    return recording && recording->isRecording();
}

// Applies the checks of displayRichMediaAdForPosition without its side effects: no event is logged
// and no time is stored.
bool KxPremiumAdManager::isRichMediaAdForPositionReady(const std::optional<std::string>& pos) const {
    return canShowRichMediaAd() && canShowRichMediaAdForPosition(pos) && !isRecordingNow() && premiumRichMediaAd_ &&
           premiumRichMediaAd_->isAdReady();
}

bool KxPremiumAdManager::displayRichMediaAdForPosition(const std::optional<std::string>& pos,
                                                       const std::shared_ptr<ui::ViewController>& root) {
    if (!canShowRichMediaAd()) return false;
    if (isRecordingNow()) return false;
    // Logged after the interval and recording checks but before the position and readiness checks,
    // so a request that fails for want of a ready ad still counts.
    logInContextAdRequestEvent(pos);
    if (!canShowRichMediaAdForPosition(pos)) return false;
    if (!premiumRichMediaAd_ || !premiumRichMediaAd_->isAdReady()) return false;
    const bool floater = isRichMediaFloaterAdPos(pos);
    premiumRichMediaAd_->setShouldCreateTransparentView(floater);
    if (floater) premiumRichMediaAd_->setAdFrameToFullScreen();
    premiumRichMediaAd_->setRootViewController(root);
    lastRootController_ = root;
    if (!premiumRichMediaAd_->displayAd()) return false;
    // Both clocks start only after displayAd succeeds; a failed showing does not delay the next
    // try.
    resetRichMediaAdTime();
    hooks()->resetInterstitialAdTime();
    isRichMediaAdDisplayed_ = true;
    lastRichMediaAdPos_ = pos;
    // A root that is null or not a KxPremiumAdScreen gives a null cast and is simply not told.
    if (auto* screen = dynamic_cast<KxPremiumAdScreen*>(root.get())) screen->KxPremiumAdManagerWillShowAd(floater);
    return true;
}

void KxPremiumAdManager::KxPremiumAdWillPresentModalView(KxPremiumAdsController&) {
    foundation::NotificationCenter::defaultCenter().post(kWillShowNotification);
    isRichMediaAdExpanded_ = true;
}

void KxPremiumAdManager::KxPremiumAdDidDismissModalView(KxPremiumAdsController&) {
    // The flags change before the post, so an observer that asks isAdShown already gets false.
    isRichMediaAdExpanded_ = false;
    isRichMediaAdDismissed_ = true;
    foundation::NotificationCenter::defaultCenter().post(kDismissedNotification);
    reloadPremiumAdIfAllowed();
}

void KxPremiumAdManager::KxPremiumAdWasRemovedFromView(KxPremiumAdsController&) {
    // This check reads the displayed flag and so must come before it is cleared. A repeated
    // callback finds the flag false and posts nothing.
    if (!isRichMediaFloaterAdShown()) return;
    isRichMediaAdDisplayed_ = false;
    foundation::NotificationCenter::defaultCenter().post(kRemovedNotification);
    reloadPremiumAdIfAllowed();
}
