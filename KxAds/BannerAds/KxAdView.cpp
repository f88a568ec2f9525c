/*
 * Runs banner mediation as a chain of delayed calls on the main run loop. loadNewAd() starts a
 * sequence: it fills queue_ from adProviders_, requestProvider() moves a provider into
 * adsLoading_, and adapter reports pass through receiveResult() and handleResult() to either
 * showProvider() or the next candidate. A sequence normally ends with a shown banner or an
 * exhausted queue, and both ends arm the following loadNewAd(). A parallel first sequence also
 * collects its successes in adsLoaded_ before one is picked. Pausing cancels the pending calls, so
 * whoever unpauses must also start or arm a sequence.
 */
#include "KxAds/BannerAds/KxAdView.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/BannerAds/KxAdNetworks.h"
#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxUtilsImages.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RandomSeed.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Text.h"
#include "platform/ui/NavigationController.h"

using nlohmann::json;

namespace {

struct AdViewState {
    // Weak, so remembering the newest view does not prolong its life; lastCreatedAdView() returns
    // null once that view is gone.
    std::weak_ptr<KxAdView> lastCreated;
};
AdViewState& viewState() { return foundation::Context::current().object<AdViewState>(); }

// Seconds on the main loop's clock. The timestamps kept by the view come from here, so their
// differences can be passed straight to performAfter() as delays.
double now() { return foundation::RunLoop::main().now(); }

// A text or a number as an integer; anything else 0.
std::int64_t integerOf(const json& v) {
    if (v.is_string()) return foundation::leadingInteger<std::int64_t>(v.get<std::string>());
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // NaN is the one value unequal to itself and becomes 0. The clamp comes before the cast
        // because converting an out-of-range double to an integer is undefined behaviour: 12.9
        // gives 12, while 1e300 gives 1e15.
        return d != d ? 0 : static_cast<std::int64_t>(std::clamp(d, -1e15, 1e15));
    }
    return 0;
}

// Saturates instead of wrapping: 5000000000 becomes 2147483647, not a small or negative interval.
int clampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Weights above this are taken as this, so that no sum overflows.
constexpr std::int64_t kMaxWeight = std::int64_t(1) << 40;

// The weighted pick's engine: one per app context, seeded by the
// foundation's seed (main thread).
struct WeightedDrawEngine {
    std::mt19937_64 engine{foundation::randomSeed()};
};

// Needs bound > 0, since bound - 1 would wrap to the largest value for 0; weightedPick() calls it
// only with a positive sum. The distribution includes both ends, hence the - 1.
std::uint64_t defaultDraw(std::uint64_t bound) {
    auto& random = foundation::Context::current().object<WeightedDrawEngine>();
    return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random.engine);
}

}  // namespace

KxAdView::KxAdView() = default;

KxAdView::Ptr KxAdView::initWithDelegate(std::weak_ptr<KxAdViewDelegate> delegate,
                                         std::weak_ptr<ui::ViewController> root, std::optional<json> providers,
                                         bool useDefaultAdsWhenOffline) {
    // The set-up is here and not in the constructor because the weak references below need a
    // shared_ptr that already owns the view.
    auto view = std::make_shared<KxAdView>();
    view->delegate_ = std::move(delegate);
    // An activation notice that arrives before any resign notice is thereby ignored by
    // appDidBecomeActive(), so it does not start loading on its own.
    view->adsPausedBeforeResignActive_ = true;
    view->setClipsToBounds(true);
    view->root_ = std::move(root);
    view->adAnimationEnabled_ = true;
    view->useDefaultAds_ = useDefaultAdsWhenOffline;
    viewState().lastCreated = view;
    // The observers hold the view weakly; a strong capture would keep it alive for as long as its
    // own tokens stay registered, and those are released only in its destructor.
    std::weak_ptr<KxAdView> weak = view;
    auto& center = foundation::NotificationCenter::defaultCenter();
    view->activeToken_ = center.addObserver(
        foundation::AppLifecycle::kDidBecomeActiveNotification, nullptr,
        foundation::bindWeak(weak, [](auto& self, const foundation::Notification&) { self.appDidBecomeActive(); }));
    view->resignToken_ = center.addObserver(
        foundation::AppLifecycle::kWillResignActiveNotification, nullptr,
        foundation::bindWeak(weak, [](auto& self, const foundation::Notification&) { self.appWillResignActive(); }));
    view->setNewAdProviders(std::move(providers));
    return view;
}

KxAdView::Ptr KxAdView::lastCreatedAdView() { return viewState().lastCreated.lock(); }

KxAdView::~KxAdView() {
    activeToken_.reset();
    resignToken_.reset();
    // Scheduled calls capture a raw this, so they have to be dropped before the members they would
    // use are destroyed.
    cancelAllCalls();
    queue_.clear();
    adsLoading_.clear();
    adsLoaded_.clear();
    displayedAd_.reset();
    // Only a shared Nexage adapter that reports to this view forgets it;
    // another view may have taken it since.
    const KxAdAdapterDelegate* self = this;
    for (const auto* network : KxAdNetworks::bannerNetworks())
        if (network->forgetSharedDelegate) network->forgetSharedDelegate(self);
}

// Requires that a shared_ptr owns the view; shared_from_this() throws std::bad_weak_ptr otherwise.
std::weak_ptr<KxAdView> KxAdView::weakSelf() {
    return std::static_pointer_cast<KxAdView>(shared_from_this());
}

std::weak_ptr<KxAdAdapterDelegate> KxAdView::adapterDelegate() {
    std::shared_ptr<KxAdView> self = std::static_pointer_cast<KxAdView>(shared_from_this());
    // The aliasing constructor shares the view's ownership but points at its delegate base.
    // Returned as a weak pointer, it lets an adapter report back without keeping the view alive.
    return std::shared_ptr<KxAdAdapterDelegate>(self, static_cast<KxAdAdapterDelegate*>(this));
}

// Takes effect at the next loadNewAd(); a sequence already running goes on with the providers in
// its queue.
void KxAdView::setNewAdProviders(std::optional<json> providers) {
    json list = providers && providers->is_array() ? *providers
                                                   : json::array({"iad", "inmobi", "admob", "millenialmedia"});
    // The developer's choice replaces the list while the debug switches allow it.
    if (KxAdDebugView::isDebugEnabled() && KxAdManager::areDebugModeAdProvidersEnabled()) {
        list = json::array();
        for (const auto& name : KxAdDebugView::getDevelBannerAdProviders()) list.push_back(name);
    }
    // Appended after the debug replacement, so the default banner also ends a developer's list.
    // Being last, it is reached last whenever no weights are in force.
    if (useDefaultAds_) list.push_back("kxdefault");
    adProviders_ = std::move(list);
    // Weights are matched to providers by position, so a new list needs its settings read again
    // before the next queue is built.
    refreshAdParamsFlag_ = true;
}

// --- grid settings ---

void KxAdView::applyGridSettings() {
    // Cleared here and raised by setNewAdProviders(), so the settings are read once per provider
    // list and not at each sequence. The Wi-Fi test below is likewise made at that moment.
    refreshAdParamsFlag_ = false;
    const bool hasGrid = KxAppsGrid::hasSharedAppsGrid();
    KxAppsGrid* grid = hasGrid ? &KxAppsGrid::sharedAppsGrid() : nullptr;
    auto& reach = KxReachabilityObserver::sharedObserver();
    // Without a grid each value reads as 0, falls below its minimum and takes the built-in
    // default: 10 s timeout, 30 s refresh, one request at a time and 5 s of parallel waiting.
    adLoadTimeoutInterval_ = grid ? grid->adLoadTimeoutInterval() : 0;
    if (adLoadTimeoutInterval_ < 2) adLoadTimeoutInterval_ = 10;
    adRefreshInterval_ = grid ? grid->adRefreshInterval() : 0;
    if (adRefreshInterval_ < 11) adRefreshInterval_ = 30;
    const int parallel = grid ? grid->adParallelRequests() : 0;
    adParallelRequests_ = parallel >= 1 && reach.hasWifiInternetReachability() ? parallel : 1;
    adParallelWaitTime_ = grid ? grid->adParallelWaitTime() : 0;
    if (adParallelWaitTime_ < 2) adParallelWaitTime_ = 5;

    adSkipInitially_.clear();
    adInitialLoadInterval_ = 0;
    adNextLoadInterval_ = 0;
    std::optional<json> ad = grid ? grid->adAttributes() : std::nullopt;
    if (ad && ad->is_object()) {
        if (auto skip = KxJSONArrayExt::getArrayFromJSONDict(*ad, "adSkipInitially")) {
            for (const auto& name : *skip) {
                if (name.is_string()) adSkipInitially_.push_back(name.get<std::string>());
            }
        }
        auto read = [&](const char* key) {
            auto it = ad->find(key);
            return it == ad->end() ? 0 : clampToInt(integerOf(*it));
        };
        // The initial interval has a meaning only together with a skip list. Both short intervals
        // must lie below the refresh interval; with a refresh of 30, a value of 30 or more is
        // dropped to 0, which means unset.
        if (!adSkipInitially_.empty()) adInitialLoadInterval_ = read("adInitialLoadInterval");
        adNextLoadInterval_ = read("adNextLoadInterval");
        if (adInitialLoadInterval_ >= adRefreshInterval_) adInitialLoadInterval_ = 0;
        if (adNextLoadInterval_ >= adRefreshInterval_) adNextLoadInterval_ = 0;
    }

    adProviderWeights_.reset();
    std::optional<json> weights = grid ? grid->adProviderWeights() : std::nullopt;
    if (weights) {
        std::vector<std::int64_t> w;
        if (weights->is_array()) {
            for (const auto& entry : *weights) {
                // A non-text entry counts as 0 but still takes its place, so later weights stay
                // aligned with their providers. Negative weights also become 0.
                const std::int64_t v =
                    entry.is_string() ? foundation::leadingInteger<std::int64_t>(entry.get<std::string>()) : 0;
                w.push_back(std::clamp<std::int64_t>(v, 0, kMaxWeight));
            }
        }
        while (w.size() < adProviders_.size()) w.push_back(0);
        // The list was padded with zeros to at least the number of providers. With four weights
        // and a fifth provider "kxdefault", the fifth weighs 0 and is not drawn while a provider
        // with a positive weight remains.
        adProviderWeights_ = std::move(w);
    }
}

// Short intervals of 5 s or less are ignored. With refresh 30, next 15 and initial 8, a sequence
// that applied the skip list is followed after 8 s and later ones after 15 s; with neither short
// interval set it is 30 s.
int KxAdView::currentRefreshInterval() const {
    if (didLoadFirstWithAdSkipInitially_ && adInitialLoadInterval_ > 5) return adInitialLoadInterval_;
    if (adNextLoadInterval_ > 5) return adNextLoadInterval_;
    return adRefreshInterval_;
}

void KxAdView::armNextSequence(double seconds) {
    // The pending call is removed first, so that re-arming moves the next start instead of adding
    // a second one.
    cancelPrevious("loadNewAd");
    performAfter("loadNewAd", seconds, [this] { loadNewAd(); });
}

// --- sequence start ---

void KxAdView::loadNewAd() {
    if (KxAdManager::getAdsSiteId("adam_id") && (!superview() || !rootViewController())) {
        // A caller's mistake: it would end the process on the phone. Here the
        // start ends and the next one is armed.
        foundation::Log::write(kAdamPreconditionText);
        cancelPrevious("loadTimeout");
        lastLoadNewAdTime_ = now();
        armNextSequence(currentRefreshInterval());
        return;
    }
    cancelPrevious("loadNewAd");
    cancelPrevious("loadTimeout");
    // Stamped even if the start is refused just below, because appDidBecomeActive() measures the
    // remaining wait from this time.
    lastLoadNewAdTime_ = now();
    // Nothing is armed on this exit; appDidBecomeActive() or resumeAfterFullScreenAdDisplay() gets
    // the chain going again.
    if (adsPaused_ || didAppResignActive_) return;
    ++adSeqCount_;
    // Must precede the queue building, which uses the skip list and the weights read here.
    if (refreshAdParamsFlag_) applyGridSettings();

    // Emptying adsLoading_ is what abandons the previous sequence: handleResult() ignores a report
    // whose adapter belongs to no provider in that list.
    adsLoading_.clear();
    adsLoaded_.clear();
    queue_.clear();
    const bool internet = KxReachabilityObserver::sharedObserver().hasInternetReachability();
    moPubIsFirstSequenceRequest_ = true;
    currentPriorityIndexInList_ = 0;
    didLoadFirstWithAdSkipInitially_ = false;
    cancelPrevious("nextProvider");

    // A sequence of its own with just the default banner. When it is shown, showProvider() clears
    // both flags and at once starts the real sequence from the configured list.
    if (shouldLoadDefaultAdFirst_ && !isLoadingDefaultAdFirst_) {
        isLoadingDefaultAdFirst_ = true;
        if (auto p = KxAdProvider::providerFromString("kxdefault")) queue_.push_back(p);
        parallelStart();
        return;
    }

    for (size_t i = 0; i < adProviders_.size(); ++i) {
        const json& entry = adProviders_[i];
        if (!entry.is_string()) return;
        const std::string name = entry.get<std::string>();
        // The count may reach 2 because a default-first sequence uses up number 1 without setting
        // didDoOneRealLoadSeq_. The first handled result of a real sequence ends the skipping.
        if (!didDoOneRealLoadSeq_ && adSeqCount_ <= 2 && !adSkipInitially_.empty()) {
            // Set for the sequence as a whole, whether or not a name is then skipped; it selects
            // the initial interval in currentRefreshInterval().
            didLoadFirstWithAdSkipInitially_ = true;
            if (std::find(adSkipInitially_.begin(), adSkipInitially_.end(), name) != adSkipInitially_.end()) {
                KxAdDebugView::logEvent("adSkipInitially: skipping {} for first load...", name);
                continue;
            }
        }
        KxAdProvider::Ptr provider;
        // Reusing the displayed provider keeps its adapter for the refresh. The position must
        // match as well as the name, since a name may be listed twice and each entry has its own
        // weight.
        if (displayedAd_ && foundation::equalsIgnoringAsciiCase(displayedAd_->providerName(), name) &&
            displayedAd_->indexInPriorityList() == static_cast<int>(i)) {
            provider = displayedAd_;
        } else {
            provider = KxAdProvider::providerFromString(name);
        }
        if (!provider) continue;
        provider->setIndexInPriorityList(static_cast<int>(i));
        // Uses the position in the configured list, not in queue_, so skipped or unknown names do
        // not shift the weights of those after them.
        if (adProviderWeights_ && i < adProviderWeights_->size()) provider->setProviderWeight((*adProviderWeights_)[i]);
        // Offline, just the default banner can be queued. If it is not in the list the queue stays
        // empty, and nextProvider() takes its no-fill path and arms a retry.
        if (internet || provider->providerId() == KxAdProvider::kDefaultBannerId) queue_.push_back(provider);
    }
    parallelStart();
}

void KxAdView::parallelStart() {
    lastQueued_.clear();
    for (const auto& p : queue_) lastQueued_.push_back(p->providerName());
    // Parallel loading is limited to the very first sequence, and it needs weights because the
    // winner among several loaded banners is drawn by them.
    if (adSeqCount_ == 1 && queue_.size() > 1 && adProviderWeights_ && adProviderWeights_->size() > 1 &&
        adParallelRequests_ > 1) {
        adRequestStartTimestamp_ = now();
        int started = 0;
        // Providers are started in list order; weights matter only in the later choice. One that
        // fails to start is not counted: with a limit of 2 and a first provider that refuses, the
        // second and third are started.
        while (started < adParallelRequests_ && !queue_.empty()) {
            auto p = queue_.front();
            queue_.pop_front();
            if (requestProvider(p)) ++started;
        }
        // With a single start the sequence goes on in one-by-one mode: its result leads directly
        // to showing or to nextProvider().
        adParallelMode_ = started > 1;
        if (adParallelMode_) {
            performAfter("parallelWait", adParallelWaitTime_, [this] { parallelChoice(); });
        } else if (started == 0) {
            // Nothing could start: go on one by one, so that the sequence ends
            // with its no-fill report and an armed refresh like any other.
            nextProvider();
        }
        return;
    }
    adParallelMode_ = false;
    nextProvider();
}

// --- one by one ---

void KxAdView::nextProvider() {
    // Starts the next candidate, or ends the sequence when none is left. Called after a failure,
    // after a parallel round without a winner, and by its own delayed re-run.
    if (adsPaused_) return;
    cancelPrevious("nextProvider");
    const int d = displayedAd_ && displayedAd_->providerId() != KxAdProvider::kDefaultBannerId
                      ? displayedAd_->providerId()
                      : -1;
    // Keeps a short interval from refreshing the displayed network too early. With R = 30 and C =
    // 15, a sequence starting 15 s after the show that draws the displayed network waits R - e =
    // 15 s more; a different network is requested at once. A displayed default banner gives d = -1
    // and causes no wait.
    const double e = now() - displayedAdTimestamp_;
    const double R = adRefreshInterval_;
    const double C = currentRefreshInterval();
    for (;;) {
        auto pick = weightedPick({queue_.begin(), queue_.end()});
        if (!pick) break;
        // (1 ms of slack: the re-run after R - e seconds must not wait again.)
        if (e + 0.001 < R && C < R && !isLoadingDefaultAdFirst_ && d >= 0 && pick->providerId() == d) {
            KxAdDebugView::logEvent("bannerQueue: Refreshing {} displayed ad after {} seconds", pick->providerName(),
                                    R - e);
            // The pick is still in queue_ here, and the re-run draws afresh, so another provider
            // may be chosen then.
            performAfter("nextProvider", R - e, [this] { nextProvider(); });
            return;
        }
        // Removed before the request, so a provider that cannot start is not drawn again in this
        // sequence and the loop comes to an end.
        queue_.erase(std::find(queue_.begin(), queue_.end(), pick));
        adRequestStartTimestamp_ = now();
        if (requestProvider(pick)) return;
    }
    KxAdDebugView::logEvent("bannerQueue: no more ad providers");
    // isAdLoaded_ is tested when the call runs, and it stays true after the first show. The
    // delegate therefore hears of an empty sequence only until a banner has been shown.
    performAfter("noFill", kHandlingDelay, [this] {
        if (isAdLoaded_) return;
        if (auto d = delegate()) d->KxAdDidFailToLoad(*this, foundation::Error{kNoFillDomain, 1, {}});
    });
    armNextSequence(C);
}

std::shared_ptr<KxBaseAdAdapter> KxAdView::adapterFor(const KxAdProvider::Ptr& provider) {
    const auto* network = KxAdNetworks::bannerNetworkWithId(provider->providerId());
    if (!network || !network->makeAdapter) return nullptr;
    return network->makeAdapter(adapterDelegate(), provider);
}

// Returns true when a load is under way and a report or the timeout will carry the sequence on; on
// false the caller has to try another provider itself.
bool KxAdView::requestProvider(const KxAdProvider::Ptr& provider) {
    // Counts attempts, including those that fail to start; sendEvent() reports the number as "p3".
    provider->setPriorityIndexInList(currentPriorityIndexInList_++);
    auto previous = provider->adAdapter();
    auto adapter = previous;
    const auto* network = KxAdNetworks::bannerNetworkWithId(provider->providerId());
    // A reused provider keeps its adapter, except on networks with a shared one: there makeAdapter
    // runs again with this view as the delegate, since another view may have taken the adapter
    // over.
    if (!adapter || (network && network->forgetSharedDelegate)) adapter = adapterFor(provider);
    if (!adapter) return false;
    if (adapter->wantsSequenceInfo()) {
        // Just the first adapter in a sequence that wants this information is told true; the flag
        // is raised again by loadNewAd().
        adapter->setSequenceInfo(adSeqCount_, moPubIsFirstSequenceRequest_);
        moPubIsFirstSequenceRequest_ = false;
    }
    // An adapter may be reused, and handleFailure() must not read the error of an earlier load.
    adapter->setLoadError(std::nullopt);
    KxAdDebugView::logEvent("bannerRequest: {}", provider->shortProviderName());
    // Must come before the two steps below: addAdToView() gets the banner through the provider,
    // and handleResult() finds the provider by comparing adapters.
    provider->setAdAdapter(adapter);
    if (adapter->shouldAddAdViewBeforeLoad()) addAdToView(provider, true);
    if (adapter->loadNewAd()) {
        if (std::find(adsLoading_.begin(), adsLoading_.end(), provider) == adsLoading_.end()) {
            adsLoading_.push_back(provider);
        }
        // One timer serves the whole of adsLoading_. Each start renews it, so in parallel mode the
        // time runs from the last request started.
        cancelPrevious("loadTimeout");
        performAfter("loadTimeout", adLoadTimeoutInterval_, [this] { loadTimeout(); });
        return true;
    }
    // Puts back the adapter the provider had before, so that a displayed banner does not lose its
    // own to a failed start.
    provider->setAdAdapter(previous);
    return false;
}

// --- results ---

void KxAdView::KxAdDidLoad(KxBaseAdAdapter& adapter) { receiveResult(adapter, Result::Loaded, std::nullopt); }

void KxAdView::KxAdDidFailToLoad(KxBaseAdAdapter& adapter, const std::optional<foundation::Error>& error) {
    receiveResult(adapter, Result::Failed, error);
}

void KxAdView::receiveResult(KxBaseAdAdapter& adapter, Result result, std::optional<foundation::Error> error) {
    std::weak_ptr<KxBaseAdAdapter> weakAdapter = adapter.weak_from_this();
    if (!foundation::isMainThread()) {
        // Re-sent to the main thread; neither the view nor the adapter is
        // kept alive by the report.
        std::weak_ptr<KxAdView> weak = weakSelf();
        foundation::TaskRunner::main().post([weak, weakAdapter, result, error] {
            auto self = weak.lock();
            auto a = weakAdapter.lock();
            if (self && a) self->receiveResult(*a, result, error);
        });
        return;
    }
    // Stored at once, while the handling is delayed; handleFailure() later reads the error from
    // the adapter.
    if (result == Result::Failed) adapter.setLoadError(error);
    // The delay lets an adapter report from inside its own loadNewAd(): by the time the result is
    // handled, requestProvider() has put the provider in adsLoading_. The serial number gives each
    // report its own call name, so reports arriving close together stay separate.
    performAfter("result" + std::to_string(++resultSerial_), kHandlingDelay,
                 [this, weakAdapter, result] { handleResult(weakAdapter, result); });
}

void KxAdView::handleResult(const std::weak_ptr<KxBaseAdAdapter>& weakAdapter, Result result) {
    // Set before the checks below, so a late or paused result also ends the initial skipping; the
    // default-first banner does not.
    if (!isLoadingDefaultAdFirst_) didDoOneRealLoadSeq_ = true;
    if (adsPaused_) return;
    auto adapter = weakAdapter.lock();
    if (!adapter) return;
    auto it = std::find_if(adsLoading_.begin(), adsLoading_.end(),
                           [&](const KxAdProvider::Ptr& p) { return p->adAdapter() == adapter; });
    if (it == adsLoading_.end()) return;  // abandoned or timed out
    auto provider = *it;
    if (result == Result::Failed) {
        handleFailure(provider);
        return;
    }
    sendEvent("ok", provider);
    KxAdDebugView::logEvent("bannerDidLoad: {}", provider->shortProviderName());
    // In parallel mode a success waits in adsLoaded_ until the others have reported or the wait
    // time is over; otherwise the provider goes directly to showProvider().
    if (adParallelMode_) adsLoaded_.push_back(provider);
    adsLoading_.erase(std::find(adsLoading_.begin(), adsLoading_.end(), provider));
    if (!adsLoading_.empty()) return;
    cancelPrevious("loadTimeout");
    didLoadFirstAd_ = true;
    if (adParallelMode_) {
        parallelChoice();
    } else {
        performAfter("show", kHandlingDelay, [this, provider] { showProvider(provider); });
    }
}

// Shared by reported failures and timeouts. It removes the provider from adsLoading_, and when
// that was the last one it moves the sequence on, which may add a new entry to the same list.
void KxAdView::handleFailure(const KxAdProvider::Ptr& provider) {
    const auto& error = provider->adAdapter() ? provider->adAdapter()->loadError() : std::nullopt;
    const long code = error ? error->code : 0;
    std::string result = "fail-other";
    if (code == KxBaseAdAdapter::kErrorTimeout) {
        result = "fail-timeout";
        KxAdDebugView::logEvent("bannerFailTimeout: {}", provider->shortProviderName());
    } else if (code == KxBaseAdAdapter::kErrorNoFill) {
        result = "fail-nofill";
        KxAdDebugView::logEvent("bannerFailNoFill: {}", provider->shortProviderName());
    } else {
        KxAdDebugView::logEvent("bannerFailOther: {}", provider->shortProviderName());
    }
    sendEvent(result, provider);
    adsLoading_.erase(std::find(adsLoading_.begin(), adsLoading_.end(), provider));
    if (!adsLoading_.empty()) return;
    cancelPrevious("loadTimeout");
    if (adParallelMode_) parallelChoice();
    else nextProvider();
}

void KxAdView::loadTimeout() {
    if (adsPaused_) return;
    // A snapshot is walked because handleFailure() erases from adsLoading_ and may start another
    // provider. That new request is not in the copy, so it gets its full time instead of failing
    // with the old ones.
    auto loading = adsLoading_;
    for (auto it = loading.rbegin(); it != loading.rend(); ++it) {
        if (std::find(adsLoading_.begin(), adsLoading_.end(), *it) == adsLoading_.end()) continue;
        if ((*it)->adAdapter()) (*it)->adAdapter()->setLoadError(foundation::Error{kTimeoutDomain, KxBaseAdAdapter::kErrorTimeout, {}});
        handleFailure(*it);
    }
}

void KxAdView::parallelChoice() {
    cancelPrevious("parallelWait");
    if (!adParallelMode_ || adsPaused_) return;
    // Both the wait timer and the last result can lead here; clearing the mode lets the first one
    // decide and makes a second call return early. Emptying adsLoading_ abandons the slower
    // requests.
    adParallelMode_ = false;
    adsLoading_.clear();
    if (auto pick = weightedPick(adsLoaded_)) {
        performAfter("show", kHandlingDelay, [this, pick] { showProvider(pick); });
    } else {
        nextProvider();
    }
}

// Draws r below the sum and returns the provider whose cumulative range contains it. Weights 50,
// 30 and 20 give the ranges 0-49, 50-79 and 80-99, so r = 79 picks the second: 50 is not above 79,
// but 80 is. If the weights are all 0, the first in the list is taken; an empty list gives null.
KxAdProvider::Ptr KxAdView::weightedPick(const std::vector<KxAdProvider::Ptr>& list) {
    std::uint64_t sum = 0;
    for (const auto& p : list) sum += static_cast<std::uint64_t>(std::clamp<std::int64_t>(p->providerWeight(), 0, kMaxWeight));
    if (sum > 0) {
        std::uint64_t r = draw_ ? draw_(sum) : defaultDraw(sum);
        // A draw installed through setRandomDraw() might return the bound or more; it is brought
        // back into range so the loop still finds a provider.
        if (r >= sum) r = sum - 1;
        std::uint64_t total = 0;
        for (const auto& p : list) {
            auto w = static_cast<std::uint64_t>(std::clamp<std::int64_t>(p->providerWeight(), 0, kMaxWeight));
            if (w == 0) continue;
            total += w;
            if (total > r) return p;
        }
    }
    return list.empty() ? nullptr : list.front();
}

// --- showing ---

void KxAdView::showProvider(const KxAdProvider::Ptr& provider) {
    if (!provider->adAdapter()) return;
    // Copied now because the flag is cleared below, after it has decided about the slide-in and
    // the follow-up.
    const bool defaultFirst = isLoadingDefaultAdFirst_;
    displayedAd_ = provider;
    displayedAdTimestamp_ = now();
    armNextSequence(currentRefreshInterval());
    // In debug mode the rest of the queue goes on after 10 s, so other networks can be seen
    // without waiting for a full sequence.
    if (KxAdManager::isDebugMode()) performAfter("nextProvider", 10, [this] { nextProvider(); });
    KxAdDebugView::logEvent("bannerShow: {}", provider->shortProviderName());
    isAdLoaded_ = true;
    // The delegate hears KxAdWillAppear from inside this call, and KxAdDidLoad after it.
    addAdToView(provider, !defaultFirst);
    if (auto d = delegate()) d->KxAdDidLoad(*this);
    if (defaultFirst) {
        isLoadingDefaultAdFirst_ = false;
        // Has to be cleared before loadNewAd(), or the default banner could be queued alone again.
        // That call also cancels the refresh armed above, so the real list is tried immediately.
        shouldLoadDefaultAdFirst_ = false;
        didLoadFirstAd_ = false;
        loadNewAd();
    }
}

void KxAdView::addAdToView(const KxAdProvider::Ptr& provider, bool slideIn) {
    auto adapter = provider->adAdapter();
    if (!adapter) return;
    auto adView = adapter->getAdView();
    auto subviews = this->subviews();
    // Clears out the previous banner and also the ad label; updateAdLabel() adds the label again
    // if it is wanted.
    for (const auto& sub : subviews) {
        if (sub != adView) sub->removeFromSuperview();
    }
    if (!adView) return;
    setTransform(ui::Transform::identity());
    const auto& device = foundation::DeviceProfile::current();
    auto max = adapter->getMaxAdSize(device.isTablet(), KxAdManager::isLandscapeApp());
    // Sized before the label and the slide are computed, as both use the height of bounds().
    setFrame(ui::Rect(frame().origin, max.size));
    // A banner that already has a superview, such as one added before its load, is not slid in a
    // second time.
    const bool animate = adAnimationEnabled_ && slideIn && !adView->superview();
    if (!animate) {
        adView->setFrame(ui::Rect(0, 0, adView->frame().size.width, adView->frame().size.height));
        updateAdLabel(*provider);
        if (!adView->superview()) addSubview(adView);
    } else {
        updateAdLabel(*provider);
        const double h = bounds().size.height;
        auto f = adView->frame();
        double shift = 0;
        // A bottom strip slides up and a top strip slides down. With h = 50 and a banner at y = 0,
        // it starts at 50 or at -50, and the animation takes the same shift away again.
        if (isBottomAdPosition_ && f.origin.y < h) shift = h;
        else if (!isBottomAdPosition_ && f.origin.y >= -1) shift = -h;
        if (shift != 0) {
            adView->setFrame(ui::Rect(f.origin.x, f.origin.y + shift, f.size.width, f.size.height));
            if (kxadlabel_ && kxadlabel_->superview() == this) {
                auto lf = kxadlabel_->frame();
                kxadlabel_->setFrame(ui::Rect(lf.origin.x, lf.origin.y + shift, lf.size.width, lf.size.height));
            }
        }
        addSubview(adView);
        if (shift != 0) {
            std::weak_ptr<ui::View> weakAd = adView;
            std::weak_ptr<ui::ImageView> weakLabel = kxadlabel_;
            // The banner and the label are held weakly, as either may be replaced before the block
            // runs; this is merely compared with the label's superview and not dereferenced.
            ui::View::animate(kSlideInDuration, [weakAd, weakLabel, shift, this] {
                if (auto v = weakAd.lock()) {
                    auto vf = v->frame();
                    v->setFrame(ui::Rect(vf.origin.x, vf.origin.y - shift, vf.size.width, vf.size.height));
                }
                if (auto l = weakLabel.lock(); l && l->superview() == this) {
                    auto lf = l->frame();
                    l->setFrame(ui::Rect(lf.origin.x, lf.origin.y - shift, lf.size.width, lf.size.height));
                }
            });
        }
    }
    if (auto d = delegate()) d->KxAdWillAppear(*this);
}

void KxAdView::updateAdLabel(const KxAdProvider& provider) {
    auto d = delegate();
    // No delegate, or a delegate that gives no answer, means no label.
    const bool show = d && d->KxAdShouldShowAdLabel(*this).value_or(false);
    if ((provider.providerId() == KxAdProvider::kDefaultBannerId && defaultAdHasNoAdLabel_) || !show) {
        if (kxadlabel_) kxadlabel_->removeFromSuperview();
        return;
    }
    if (!kxadlabel_) {
        auto image = KxUtilsImages::universalImageNamed(isBottomAdPosition_ ? kAdLabelBottomImage : kAdLabelImage);
        if (!image) return;
        kxadlabel_ = std::make_shared<ui::ImageView>(image);
    }
    if (kxadlabel_->superview() != this) addSubview(kxadlabel_);
    auto size = kxadlabel_->frame().size;
    // The label lies outside the strip: above it at the bottom of the screen, below it at the top.
    // Clipping, switched on at creation, therefore has to be off for it to be visible.
    const double y = isBottomAdPosition_ ? -size.height : bounds().size.height;
    kxadlabel_->setFrame(ui::Rect(0, y, size.width, size.height));
    setClipsToBounds(false);
}

void KxAdView::sendEvent(const std::string& result, const KxAdProvider::Ptr& provider) {
    auto event = KxEventManager::eventWithId(kEventId, std::string(kEventGroup));
    if (!event) return;
    // Measured from adRequestStartTimestamp_. Parallel requests share one start time, so each of
    // their durations counts from the beginning of the round.
    event->addStringParam(KxUtils::getDurationStringInMs(now() - adRequestStartTimestamp_), std::string("res"));
    event->addStringParam(result, std::string("p1"));
    std::string shortName = "unknown";
    if (provider) {
        shortName = provider->providerName();
        // A house-ad provider goes by its prefix without the colon.
        const auto* network = KxAdNetworks::bannerNetworkWithId(provider->providerId());
        if (network && network->match == KxBannerNetwork::Match::Prefix)
            shortName = network->name.substr(0, network->name.find(':'));
    }
    event->addStringParam(shortName, std::string("p2"));
    event->addIntParam(provider ? provider->priorityIndexInList() : 0, std::string("p3"));
    if (auto carrier = carrierName()) event->addStringParam(*carrier, std::string("p5"));
    KxEventManager::addEvent(event, true);
}

// --- pausing ---

void KxAdView::setAdsPaused(bool paused) {
    adsPaused_ = paused;
    KxAdDebugView::logEvent("bannerPaused={}", paused ? 1 : 0);
    // This drops the armed refresh, timeouts and undelivered results. Unpausing restores none of
    // them.
    if (paused) cancelAllCalls();
}

void KxAdView::setAutoRefresh(bool on) {
    if (!on) {
        // Switching off is treated like the app going inactive. If the app really resigns
        // afterwards, the view is recorded as already paused, so the next activation leaves it
        // paused until refresh is switched on again.
        if (!adsPaused_) appWillResignActive();
    } else if (adsPaused_) {
        adsPausedBeforeResignActive_ = false;
        appDidBecomeActive();
    }
}

void KxAdView::appWillResignActive() {
    // Must be read before pausing; afterwards it would be true each time and the view would not
    // resume.
    adsPausedBeforeResignActive_ = adsPaused_;
    setAdsPaused(true);
    didAppResignActive_ = true;
}

void KxAdView::appDidBecomeActive() {
    didAppResignActive_ = false;
    if (adsPausedBeforeResignActive_) return;
    setAdsPaused(false);
    const double interval = currentRefreshInterval();
    const double since = now() - lastLoadNewAdTime_;
    // Time spent inactive counts towards the interval: with 30 s and a start 12 s ago, the next
    // one is armed in 18 s. Before a first banner has loaded there is nothing to keep, so loading
    // starts at once.
    if (didLoadFirstAd_ && since < interval) {
        KxAdDebugView::logEvent("bannerAppWillBecameActive delayed refresh in {}", static_cast<int>(interval - since));
        armNextSequence(interval - since);
    } else {
        KxAdDebugView::logEvent("bannerAppWillBecameActive refresh ad now");
        loadNewAd();
    }
}

void KxAdView::pauseForFullScreenAdDisplay() {
    setAdsPaused(true);
    if (auto d = delegate()) d->KxAdWillPresentModalView(*this);
}

void KxAdView::resumeAfterFullScreenAdDisplay() {
    // The time since the show is now counted from the clock's zero, so nextProvider() no longer
    // holds back the displayed network because of its recent show.
    displayedAdTimestamp_ = 0;
    if (!didAppResignActive_) setAdsPaused(false);
    // Needed when the ad sent the user out of the app: the resign then recorded the view as
    // paused. If the ad is dismissed while the app is still inactive, this lets the next
    // activation unpause it.
    adsPausedBeforeResignActive_ = false;
    if (auto d = delegate()) d->KxAdDidDismissModalView(*this);
    performAfter("loadNewAd", kHandlingDelay, [this] { loadNewAd(); });
}

std::optional<std::string> KxAdView::carrierName() {
    // No telephony information on this platform.
    return std::nullopt;
}

void KxAdView::rePositionSelf() {
    // Without a displayed banner there is no adapter to give a size, and the frame stays as it is.
    if (!displayedAd_ || !displayedAd_->adAdapter()) return;
    auto max = displayedAd_->adAdapter()->getMaxAdSize(foundation::DeviceProfile::current().isTablet(),
                                                       KxAdManager::isLandscapeApp());
    setFrame(ui::Rect(frame().origin, max.size));
}

// Visible means that nothing is presented over the controller and that it is on top of its
// navigation stack, if it has one. A missing root counts as visible.
bool KxAdView::rootViewControllerIsVisible() const {
    auto root = rootViewController();
    if (!root) return true;
    if (root->presentedViewController()) return false;
    if (auto nav = root->navigationController()) return nav->topViewController() == root.get();
    return true;
}

// --- the adapters' questions and screen reports ---

void KxAdView::KxAdWillPresentModalView(KxBaseAdAdapter&) {
    KxAdDebugView::logEvent("KxAdWillPresentModalView");
    pauseForFullScreenAdDisplay();
}

void KxAdView::KxAdDidDismissModalView(KxBaseAdAdapter&) {
    KxAdDebugView::logEvent("KxAdDidDismissModalView");
    resumeAfterFullScreenAdDisplay();
}

// May be null. The view holds the controller weakly, so the raw pointer does not keep it alive for
// the adapter.
ui::ViewController* KxAdView::KxAdRootViewControllerForAdAdapter(KxBaseAdAdapter&) { return rootViewController().get(); }

std::optional<json> KxAdView::KxAdDefaultImageNames(KxBaseAdAdapter&) {
    auto d = delegate();
    return d ? d->KxAdDefaultImageNames(*this) : std::nullopt;
}

void KxAdView::KxAdDefaultAction(KxBaseAdAdapter&) {
    if (auto d = delegate()) d->KxAdDefaultAction(*this);
}

std::optional<json> KxAdView::KxAdRequestParameters(KxBaseAdAdapter&) {
    auto d = delegate();
    return d ? d->KxAdRequestParameters(*this) : std::nullopt;
}

bool KxAdView::KxAdRequestIsChildDirected(KxBaseAdAdapter&) {
    if (KxChildMode::isOn()) return true;
    auto d = delegate();
    // An explicit false is an answer too and is returned here; only an empty optional passes the
    // question on to the grid.
    if (auto answer = d ? d->KxAdIsChildDirected(*this) : std::nullopt) return *answer;
    std::optional<bool> cmads;
    if (KxAppsGrid::hasSharedAppsGrid()) cmads = KxAppsGrid::sharedAppsGrid().childModeAdsEnabled();
    return cmads.value_or(true);
}

void KxAdView::KxAdClickWithAppLink(const std::string& url, KxBaseAdAdapter&) {
    if (auto d = delegate()) d->KxAdClickWithAppLink(url, *this);
}
