/*
 * Caches an interstitial for one fixed location and learns of its arrival by polling, as the load
 * callback does nothing. startLoad() resets the flags and starts the poll; poll() or
 * interstitialShouldDisplay() marks the ad loaded and reports it ready. displayAd() then raises
 * canDisplayAd_, which the network's display question uses up.
 */
#include "KxAds/interstitial/KxInterstitialAdsChartBoost.h"

#include "platform/foundation/Context.h"

std::shared_ptr<KxInterstitialAdsChartBoost> KxInterstitialAdsChartBoost::sharedController() {
    return foundation::Context::current().findOrCreate<KxInterstitialAdsChartBoost>(
        [] { return std::make_shared<KxInterstitialAdsChartBoost>(); });
}

bool KxInterstitialAdsChartBoost::startLoad(const services::AdLoadRequest& request) {
    services::AdLoadRequest r = request;
    r.position.reset();
    ad_->cacheLocation(kLocation, r);
    reqStartTime_ = foundation::RunLoop::main().now();
    canDisplayAd_ = false;
    didLoadAd_ = false;
    polls_ = 0;
    stopPoll();
    performAfter("poll", kFirstPollDelay, [this] { poll(); });
    return true;
}

void KxInterstitialAdsChartBoost::poll() {
    ++polls_;
    if (ad_ && ad_->hasCachedLocation(kLocation)) {
        didLoadAd_ = true;
        reportReady();
        return;
    }
    // The window is checked when scheduling, so the last look falls just outside it: the poll at
    // about 19.001 s still books one for 20.001 s. Running out of time reports nothing.
    if (foundation::RunLoop::main().now() - reqStartTime_ < kPollWindow)
        performAfter("poll", kPollInterval, [this] { poll(); });
}

bool KxInterstitialAdsChartBoost::isAdReady() {
    return didLoadAd_ && !canDisplayAd_ && ad_ && ad_->hasCachedLocation(kLocation);
}

bool KxInterstitialAdsChartBoost::displayAd() {
    if (!isAdReady()) return false;
    // Raised before show(), because interstitialShouldDisplay() refuses while it is down. Until it
    // is lowered isAdReady() is false, so a second display is refused.
    canDisplayAd_ = true;
    if (ad_->show(parentController(), kLocation)) return true;
    canDisplayAd_ = false;
    return false;
}

bool KxInterstitialAdsChartBoost::interstitialShouldRequest(services::AdNetworkInterstitial&, const std::string&) {
    return !canDisplayAd_ && !didLoadAd_;
}

bool KxInterstitialAdsChartBoost::interstitialShouldDisplay(services::AdNetworkInterstitial&, const std::string&) {
    if (canDisplayAd_) {
        // The app asked: shown (and reported) once it is on screen.
        canDisplayAd_ = false;
        return true;
    }
    if (didLoadAd_) return false;
    // An ad the network loaded on its own: it is the ready ad, kept for the app.
    stopPoll();
    didLoadAd_ = true;
    reportReady();
    return false;
}

void KxInterstitialAdsChartBoost::interstitialDidFail(services::AdNetworkInterstitial&, const foundation::Error&) {
    stopPoll();
    didLoadAd_ = false;
    reportFailed();
}

void KxInterstitialAdsChartBoost::interstitialDidDismiss(services::AdNetworkInterstitial&) {
    canDisplayAd_ = false;
    didLoadAd_ = false;
    reportDismissed();
}
