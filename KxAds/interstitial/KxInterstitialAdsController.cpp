/*
 * Runs a waterfall over ad providers: startLoadingNewAd() turns the name list into a queue, and
 * loadNextAdProviderInQueue() makes each provider current in turn until one is ready or the queue
 * is empty. Providers answer through the interstital... callbacks, which move to the main thread,
 * drop reports from a provider that is no longer current, and then advance the queue or tell the
 * delegate. displayLoadedAd() shows the current provider's ad under a temporary overlay. A
 * dismissal clears the ready state but starts no new load; the owner has to ask for one.
 */
#include "KxAds/interstitial/KxInterstitialAdsController.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <utility>

#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/BannerAds/KxAdNetworks.h"
#include "KxAds/interstitial/KxInterstitialAdsAdMarvel.h"
#include "KxAds/interstitial/KxInterstitialAdsAdMob.h"
#include "KxAds/interstitial/KxInterstitialAdsAdX.h"
#include "KxAds/interstitial/KxInterstitialAdsAppLovin.h"
#include "KxAds/interstitial/KxInterstitialAdsChartBoost.h"
#include "KxAds/interstitial/KxInterstitialAdsDoMob.h"
#include "KxAds/interstitial/KxInterstitialAdsFB.h"
#include "KxAds/interstitial/KxInterstitialAdsInMobi.h"
#include "KxAds/interstitial/KxInterstitialAdsLeadboltDirectDeal.h"
#include "KxAds/interstitial/KxInterstitialAdsMMedia.h"
#include "KxAds/interstitial/KxInterstitialAdsMMediaPremium.h"
#include "KxAds/interstitial/KxInterstitialAdsMadHouse.h"
#include "KxAds/interstitial/KxInterstitialAdsManage.h"
#include "KxAds/interstitial/KxInterstitialAdsMoPub.h"
#include "KxAds/interstitial/KxInterstitialAdsMoPubFirstLook.h"
#include "KxAds/interstitial/KxInterstitialAdsMoPubVideo.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace {

using MakeProvider = KxInterstitialAdsController::MakeProvider;

template <class T>
KxInterstitialAdsProviderBase::Ptr makeNew() {
    return std::make_shared<T>();
}

// The provider of each network that KxAdNetworks names.
const std::map<std::string, MakeProvider>& builtInProviders() {
    // ChartBoost and Leadbolt hand out a shared instance, so a later load can get the very object
    // that is still current; the other rows make a fresh provider on each call.
    static const std::map<std::string, MakeProvider> rows = {
        {"ChartBoost", [] { return KxInterstitialAdsProviderBase::Ptr(KxInterstitialAdsChartBoost::sharedController()); }},
        {"MillenialMedia", makeNew<KxInterstitialAdsMMedia>},
        {"MillenialMedia-premium", makeNew<KxInterstitialAdsMMediaPremium>},
        {"AdMob", makeNew<KxInterstitialAdsAdMob>},
        {"AdX", makeNew<KxInterstitialAdsAdX>},
        {"MoPub", makeNew<KxInterstitialAdsMoPub>},
        {"MoPub-Video", makeNew<KxInterstitialAdsMoPubVideo>},
        {"MoPub-First", makeNew<KxInterstitialAdsMoPubFirstLook>},
        {"AdMarvel", makeNew<KxInterstitialAdsAdMarvel>},
        {"AppLovin", makeNew<KxInterstitialAdsAppLovin>},
        {"DoMob", makeNew<KxInterstitialAdsDoMob>},
        {"InMobi", makeNew<KxInterstitialAdsInMobi>},
        {"MadHouse", makeNew<KxInterstitialAdsMadHouse>},
        {"Manage", makeNew<KxInterstitialAdsManage>},
        {"Leadbolt",
         [] { return KxInterstitialAdsProviderBase::Ptr(KxInterstitialAdsLeadboltDirectDeal::sharedController()); }},
        {"Facebook", makeNew<KxInterstitialAdsFB>},
    };
    return rows;
}

}  // namespace

// Has to be owned by a shared_ptr: startLoadingNewAd() calls shared_from_this(), which throws on
// an object without such an owner.
KxInterstitialAdsController& KxInterstitialAdsController::sharedController() {
    return *foundation::Context::current().findOrCreate<KxInterstitialAdsController>(
        [] { return std::make_shared<KxInterstitialAdsController>(); });
}

KxInterstitialAdsController::~KxInterstitialAdsController() {
    // The overlay must not outlive the controller on a screen that does.
    if (activityView_) activityView_->removeFromSuperview();
    if (currentProvider_) currentProvider_->releaseAd();
}

namespace {
// The factory put in place of the table, and the providers of the networks
// added, kept in the app context.
struct InterstitialProviderFactory {
    KxInterstitialAdsController::ProviderFactory make;
    std::map<std::string, MakeProvider> added;
};

InterstitialProviderFactory& providerFactory() {
    return foundation::Context::current().object<InterstitialProviderFactory>();
}
}  // namespace

void KxInterstitialAdsController::setProviderFactory(ProviderFactory factory) {
    providerFactory().make = std::move(factory);
}

// The name must also go into KxAdNetworks, since createProvider() gives up on names not found
// there. Adding the same name again replaces its maker.
void KxInterstitialAdsController::addNetwork(const std::string& name, MakeProvider make) {
    KxAdNetworks::addInterstitialNetwork(name);
    providerFactory().added[name] = std::move(make);
}

// Added networks are looked up first, so one may take the place of a built-in row of the same
// name. Both lookups are case-sensitive, which is why createProvider() passes the spelling from
// KxAdNetworks.
std::optional<KxInterstitialAdsController::MakeProvider> KxInterstitialAdsController::providerMaker(
    const std::string& name) {
    const auto& added = providerFactory().added;
    if (auto it = added.find(name); it != added.end()) return it->second;
    if (auto it = builtInProviders().find(name); it != builtInProviders().end()) return it->second;
    return std::nullopt;
}

KxInterstitialAdsProviderBase::Ptr KxInterstitialAdsController::createProvider(const std::string& name) {
    // A factory bypasses the name check and setProviderId(), so it must give its providers their
    // ids itself.
    if (auto& factory = providerFactory().make) return factory(name);
    auto network = KxAdNetworks::interstitialNetworkNamed(name);
    if (!network) return nullptr;
    auto make = providerMaker(*network);
    if (!make) return nullptr;
    auto provider = (*make)();
    provider->setProviderId(*network);
    return provider;
}

void KxInterstitialAdsController::logEvent(const std::string& text) {
    log_.push_back(text);
    // Keeps the latest 200 lines: the 201st pushes out the oldest.
    if (log_.size() > 200) log_.erase(log_.begin());
    KxAdDebugView::logEvent("{}", text);
}

// The debug settings are read only here; switching them later leaves the stored list as it is
// until the next call.
void KxInterstitialAdsController::setAdProviders(std::vector<std::string> providers) {
    if (KxAdDebugView::isDebugEnabled() && KxAdManager::areDebugModeAdProvidersEnabled())
        providers = KxAdDebugView::getDevelInterstitialAdProviders();
    providers_ = std::move(providers);
}

void KxInterstitialAdsController::setCurrentProvider(KxInterstitialAdsProviderBase::Ptr provider) {
    // Without this check, setting a shared provider that is already current would release the ad
    // of the provider being kept.
    if (provider == currentProvider_) return;
    // The new provider is in place before the old one is released, so whatever the old one reports
    // during releaseAd() fails isCurrent() and is ignored.
    auto old = std::exchange(currentProvider_, std::move(provider));
    if (old) {
        old->releaseAd();
        // The old provider may be the caller of this change: let it return first.
        foundation::TaskRunner::main().post([old] {});
    }
}

// Silence counts as a failure and takes the same path, so the next provider in the queue is asked.
void KxInterstitialAdsController::adProviderLoadAdTimeout() {
    if (currentProvider_) interstitalAdFailed(*currentProvider_);
}

void KxInterstitialAdsController::cancelAdLoadTimeout() {
    adLoading_ = false;
    cancelPrevious("adProviderLoadAdTimeout");
}

// Replaces the pending time-out, so each provider gets its full time: three that start but never
// answer take about 45 s before the delegate hears of the failure.
void KxInterstitialAdsController::scheduleAdLoadTimeout() {
    cancelPrevious("adProviderLoadAdTimeout");
    performAfter("adProviderLoadAdTimeout", kLoadTimeout, [this] { adProviderLoadAdTimeout(); });
    adLoading_ = true;
}

// An empty list returns silently, but a list holding only unknown names leaves the queue empty and
// so reports KxInterstitialAdFailed(). All providers are created up front, though only the first
// is asked for an ad here.
void KxInterstitialAdsController::startLoadingNewAd() {
    if (providers_.empty()) return;
    if (KxAdManager::isDebugMode()) {
        // Debug mode gives every provider a turn at the front. The stored list itself is rotated,
        // so A, B, C runs in that order on the first load, as B, C, A on the second and C, A, B on
        // the third.
        if (++debugCalls_ >= 2 && providers_.size() >= 2) std::rotate(providers_.begin(), providers_.begin() + 1, providers_.end());
    }
    ++loadsStarted_;
    adReady_ = false;
    queue_.clear();
    // Weak, because the controller owns the providers through queue_ and currentProvider_; a
    // strong reference back would form a cycle.
    std::weak_ptr<KxInterstitialAdsDelegate> self = shared_from_this();
    for (const auto& name : providers_) {
        auto provider = createProvider(name);
        if (!provider) continue;
        provider->setDelegate(self);
        queue_.push_back(std::move(provider));
    }
    loadNextAdProviderInQueue();
}

// Loops past providers that refuse the request outright. It can also be re-entered: a provider
// that reports failure inside requestNewAd() runs a nested call through interstitalAdFailed(), and
// the outer one then stops because the current provider has changed.
void KxInterstitialAdsController::loadNextAdProviderInQueue() {
    while (true) {
        if (queue_.empty()) {
            cancelAdLoadTimeout();
            setCurrentProvider(nullptr);
            logEvent(kNoMoreProvidersLog);
            // Told last, once the timer and the current provider are cleared, so a load the
            // delegate starts from this call is not undone here.
            if (auto d = delegate()) d->KxInterstitialAdFailed();
            return;
        }
        auto provider = queue_.front();
        queue_.pop_front();
        setCurrentProvider(provider);
        if (KxAdManager::isDebugMode()) foundation::Log::write("KxIntAds: loadNextAdProviderInQueue " + provider->providerId());
        logEvent("interstitalRequest " + provider->providerId());
        if (!provider->requestNewAd()) continue;
        if (currentProvider_ != provider) return;  // it already reported, and the run moved on
        if (provider->isAdReady()) {
            // Ready at once: it counts as ready now, not after a report that
            // may never come.
            interstitalAdReady(*provider);
            return;
        }
        scheduleAdLoadTimeout();
        return;
    }
}

// True means the caller may go on. Otherwise the same callback is posted to the main thread, where
// it passes this check. Controller and provider are both held weakly, so the report is dropped if
// either is gone by then.
bool KxInterstitialAdsController::onMainThread(KxInterstitialAdsProviderBase& provider,
                                               void (KxInterstitialAdsController::*fn)(KxInterstitialAdsProviderBase&)) {
    if (foundation::isMainThread()) return true;
    foundation::TaskRunner::main().post(foundation::bindWeak(
        weak_from_this(), [weakProvider = provider.weak_from_this(), fn](KxInterstitialAdsController& self) {
            if (auto p = weakProvider.lock()) (self.*fn)(*p);
        }));
    return false;
}

void KxInterstitialAdsController::interstitalAdReady(KxInterstitialAdsProviderBase& provider) {
    if (!onMainThread(provider, &KxInterstitialAdsController::interstitalAdReady)) return;
    // Checked after the move to the main thread, since the current provider may have changed while
    // the report was waiting.
    if (!isCurrent(provider)) return;
    cancelAdLoadTimeout();
    // A provider that reports from inside requestNewAd() and is also found ready by the queue loop
    // arrives here twice; the delegate hears of it once.
    if (adReady_) return;
    logEvent("interstitalAdReady " + provider.providerId());
    adReady_ = true;
    if (auto d = delegate()) d->KxInterstitialAdReady();
}

// Goes on with what is left of the queue, even when the ad had already been reported ready.
// Providers that failed earlier are not tried again until startLoadingNewAd() rebuilds the queue.
void KxInterstitialAdsController::interstitalAdFailed(KxInterstitialAdsProviderBase& provider) {
    if (!onMainThread(provider, &KxInterstitialAdsController::interstitalAdFailed)) return;
    if (!isCurrent(provider)) return;
    cancelAdLoadTimeout();
    logEvent("interstitalAdFailed " + provider.providerId());
    adReady_ = false;
    loadNextAdProviderInQueue();
}

void KxInterstitialAdsController::interstitalAdWillBeShown(KxInterstitialAdsProviderBase& provider) {
    if (!onMainThread(provider, &KxInterstitialAdsController::interstitalAdWillBeShown)) return;
    if (!isCurrent(provider)) return;
    logEvent("interstitalAdWillBeShown " + provider.providerId());
    // Pairs each pause with one resume: a repeated report does not pause again, and the flag stays
    // up until the delayed dismissal clears it.
    if (!pausedForDisplay_) {
        pausedForDisplay_ = true;
        if (auto d = delegate()) d->pauseForKxInterstitialAdDisplay();
    }
    removeActivityView();
}

void KxInterstitialAdsController::interstitalAdWasDismissed(KxInterstitialAdsProviderBase& provider) {
    if (!onMainThread(provider, &KxInterstitialAdsController::interstitalAdWasDismissed)) return;
    if (!isCurrent(provider)) return;
    logEvent("interstitalAdWasDismissed " + provider.providerId());
    // Kept only for comparison with the current provider and never dereferenced, so the provider
    // may be destroyed during the delay.
    auto* p = &provider;
    performAfter("interstitalAdWasDismissedDelayed", kDismissDelay, [this, p] { interstitalAdWasDismissedDelayed(p); });
}

void KxInterstitialAdsController::interstitalAdWasDismissedDelayed(KxInterstitialAdsProviderBase* provider) {
    if (provider != currentProvider_.get()) return;
    adReady_ = false;
    removeActivityView();
    // An ad dismissed without a will-be-shown report never paused the delegate, so there is
    // nothing to resume.
    if (!pausedForDisplay_) return;
    pausedForDisplay_ = false;
    if (auto d = delegate()) d->resumeAfterKxInterstitialAdDisplay();
}

// Both a missing delegate and one that gives no answer count as not child-directed.
bool KxInterstitialAdsController::interstitalAdIsChildDirected(KxInterstitialAdsProviderBase&) {
    auto d = delegate();
    if (!d) return false;
    return d->KxInterstitialIsChildDirected().value_or(false);
}

void KxInterstitialAdsController::removeActivityView() {
    // Cancelled even when no overlay is up, so that a timer from an earlier display cannot take
    // down a later overlay.
    cancelPrevious("removeActivityView");
    if (activityView_) {
        activityView_->removeFromSuperview();
        activityView_.reset();
    }
}

void KxInterstitialAdsController::createActivityViewOnViewController(ui::ViewController& parent) {
    removeActivityView();
    ui::Size size = KxBaseViewController::currentOrientationScreenSize();
    // In this case the size is taken as portrait and turned for a landscape app: 320 by 568
    // becomes 568 by 320.
    if (!KxVeilpane::isEnablediOS8Orientation() && KxVeilpane::isiOS8() && KxAdManager::isLandscapeApp())
        std::swap(size.width, size.height);
    auto overlay = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    overlay->setBackgroundColor(ui::Color::black());
    overlay->setOpaque(false);
    overlay->setAlpha(kOverlayAlpha);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    spinner->setCenter(ui::Point{size.width / 2, size.height / 2});
    spinner->startAnimating();
    overlay->addSubview(spinner);
    parent.view()->addSubview(overlay);
    activityView_ = overlay;
    const bool leadbolt = dynamic_cast<KxInterstitialAdsLeadboltDirectDeal*>(currentProvider_.get()) != nullptr;
    // The fallback for a display that never reports being shown or dismissed: the overlay goes
    // after 10 s, or 20 s for Leadbolt.
    performAfter("removeActivityView", leadbolt ? kLeadboltOverlayLife : kOverlayLife, [this] { removeActivityView(); });
}

bool KxInterstitialAdsController::displayLoadedAd(const std::shared_ptr<ui::ViewController>& parent) {
    if (!adReady_ || !parent) return false;
    if (!KxReachabilityObserver::sharedObserver().hasInternetReachability()) return false;
    // Stored before the provider is asked to display, as providers get the parent through
    // fullScreenAdControllerParent(). Only a weak reference is kept.
    parent_ = parent;
    // adReady_ records a past report, so the provider is asked again: its ad may have been used up
    // since.
    if (!currentProvider_ || !currentProvider_->isAdReady()) return false;
    if (KxAdManager::isDebugMode()) foundation::Log::write("KxIntAds: displayLoadedAd " + currentProvider_->providerId());
    logEvent("interstitalDisplay " + currentProvider_->providerId());
    // Must come before displayAd(): a will-be-shown report made during that call removes the
    // overlay, while one added afterwards would stay until its timer ran out.
    createActivityViewOnViewController(*parent);
    // Holds the provider through displayAd(), whose reports may replace currentProvider_.
    auto provider = currentProvider_;
    if (provider->displayAd()) return true;
    // Refused: nothing will cover the screen, so neither may the overlay.
    removeActivityView();
    return false;
}
