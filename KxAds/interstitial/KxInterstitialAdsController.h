#pragma once

// The shared interstitial mediation controller. The app hands it an ordered
// list of provider names; a load tries the providers one after another,
// each with a 15 s load time-out, until one reports a loaded ad; a display
// covers the parent screen with a dimming overlay and a spinner and asks the
// ready provider to present its ad. Its delegate (the character screen)
// hears ready, exhausted, and the start and end of the display.
//
// Reports of a provider that is not the current one are ignored, whatever
// they are; the delegate is resumed only after it was paused. A provider
// that is ready at once when asked counts as ready. A refused display takes
// the overlay down at once.
//
// Main thread; provider reports from other threads are moved to it.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxAds/interstitial/KxInterstitialAdsDelegate.h"
#include "KxAds/interstitial/KxInterstitialAdsProviderBase.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class KxInterstitialAdsControllerDelegate {
public:
    virtual ~KxInterstitialAdsControllerDelegate() = default;
    virtual void KxInterstitialAdReady() {}
    virtual void KxInterstitialAdFailed() {}
    virtual void pauseForKxInterstitialAdDisplay() {}
    virtual void resumeAfterKxInterstitialAdDisplay() {}
    // None: the delegate does not answer (NO).
    virtual std::optional<bool> KxInterstitialIsChildDirected() { return std::nullopt; }
};

class KxInterstitialAdsController : public KxInterstitialAdsDelegate,
                                    public foundation::RunLoopTarget,
                                    public std::enable_shared_from_this<KxInterstitialAdsController> {
public:
    static constexpr double kLoadTimeout = 15.0;
    static constexpr double kOverlayLife = 10.0;
    static constexpr double kLeadboltOverlayLife = 20.0;
    static constexpr double kDismissDelay = 0.01;
    static constexpr double kOverlayAlpha = 0.7;
    static constexpr const char* kNoMoreProvidersLog = "interstitialQueue: no more ad providers";

    // The controller of the current app context, made there on first use.
    static KxInterstitialAdsController& sharedController();
    ~KxInterstitialAdsController() override;

    // The provider for a configured name (compared ignoring case with the
    // interstitial networks of KxAdNetworks), with its id set to the name as
    // that table spells it; none for an unknown name.
    static KxInterstitialAdsProviderBase::Ptr createProvider(const std::string& name);
    // Makes the provider of one network: a new one or the class's shared one.
    using MakeProvider = std::function<KxInterstitialAdsProviderBase::Ptr()>;
    // What makes the provider of a network, by its name as KxAdNetworks
    // spells it; none for a name without one.
    static std::optional<MakeProvider> providerMaker(const std::string& name);
    // Adds a network to the current app context: its name to KxAdNetworks's
    // interstitial networks (and so to the debug picker) and what makes its
    // provider.
    static void addNetwork(const std::string& name, MakeProvider make);
    // Puts a factory in place of the table in the current app context
    // (none: the table again); tests run their own providers so.
    using ProviderFactory = std::function<KxInterstitialAdsProviderBase::Ptr(const std::string& name)>;
    static void setProviderFactory(ProviderFactory factory);

    void setDelegate(std::weak_ptr<KxInterstitialAdsControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KxInterstitialAdsControllerDelegate> delegate() const { return delegate_.lock(); }
    // Takes effect at the next startLoadingNewAd(). While the ad debug
    // overlay is on and allows it, its developer list replaces `providers`.
    void setAdProviders(std::vector<std::string> providers);
    const std::vector<std::string>& adProviders() const { return providers_; }

    // With an empty provider list nothing; otherwise no ad ready, the queue
    // rebuilt from the list, and the first provider asked.
    void startLoadingNewAd();
    // Shows the ready ad over `parent`; NO without a ready ad, without
    // network, or when the provider refuses.
    bool displayLoadedAd(const std::shared_ptr<ui::ViewController>& parent);

    bool isAdReady() const { return adReady_; }
    bool isAdLoading() const { return adLoading_; }
    KxInterstitialAdsProviderBase::Ptr currentProvider() const { return currentProvider_; }
    std::shared_ptr<ui::ViewController> fullScreenAdViewControllerParent() const { return parent_.lock(); }
    void setFullScreenAdViewControllerParent(std::weak_ptr<ui::ViewController> p) { parent_ = std::move(p); }
    std::shared_ptr<ui::View> activityView() const { return activityView_; }
    // Loads started (tests and diagnostics).
    int loadsStarted() const { return loadsStarted_; }
    // The overlay log lines so far (the ad layer's debug log).
    const std::vector<std::string>& overlayLog() const { return log_; }

    // --- KxInterstitialAdsDelegate ---
    void interstitalAdReady(KxInterstitialAdsProviderBase& provider) override;
    void interstitalAdFailed(KxInterstitialAdsProviderBase& provider) override;
    void interstitalAdWasDismissed(KxInterstitialAdsProviderBase& provider) override;
    void interstitalAdWillBeShown(KxInterstitialAdsProviderBase& provider) override;
    std::shared_ptr<ui::ViewController> fullScreenAdControllerParent() override { return parent_.lock(); }
    bool interstitalAdIsChildDirected(KxInterstitialAdsProviderBase& provider) override;

private:
    void setCurrentProvider(KxInterstitialAdsProviderBase::Ptr provider);
    void adProviderLoadAdTimeout();
    void cancelAdLoadTimeout();
    void scheduleAdLoadTimeout();
    void loadNextAdProviderInQueue();
    void removeActivityView();
    void createActivityViewOnViewController(ui::ViewController& parent);
    void interstitalAdWasDismissedDelayed(KxInterstitialAdsProviderBase* provider);
    // Runs `fn` with the provider on the main thread (at once when on it).
    bool onMainThread(KxInterstitialAdsProviderBase& provider,
                      void (KxInterstitialAdsController::*fn)(KxInterstitialAdsProviderBase&));
    bool isCurrent(const KxInterstitialAdsProviderBase& provider) const { return &provider == currentProvider_.get(); }
    void logEvent(const std::string& text);

    std::weak_ptr<KxInterstitialAdsControllerDelegate> delegate_;
    std::weak_ptr<ui::ViewController> parent_;
    std::vector<std::string> providers_;
    std::deque<KxInterstitialAdsProviderBase::Ptr> queue_;
    KxInterstitialAdsProviderBase::Ptr currentProvider_;
    std::shared_ptr<ui::View> activityView_;
    bool adReady_ = false;
    bool adLoading_ = false;
    bool pausedForDisplay_ = false;
    int loadsStarted_ = 0;
    int debugCalls_ = 0;
    std::vector<std::string> log_;
};
