#pragma once

// The shared interstitial mediation controller. For now no ad network is
// attached: a load with providers rebuilds the provider queue and finds no
// ad; nothing is ever ready. Main thread only.

#include <deque>
#include <memory>
#include <string>
#include <vector>

class KxInterstitialAdsControllerDelegate {
public:
    virtual ~KxInterstitialAdsControllerDelegate() = default;
    virtual void KxInterstitialAdReady() {}
    virtual void KxInterstitialAdFailed() {}
};

class KxInterstitialAdsController {
public:
    static KxInterstitialAdsController& sharedController();
    static void resetShared();

    void setDelegate(std::weak_ptr<KxInterstitialAdsControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KxInterstitialAdsControllerDelegate> delegate() const { return delegate_.lock(); }
    void setAdProviders(std::vector<std::string> providers) { providers_ = std::move(providers); }
    const std::vector<std::string>& adProviders() const { return providers_; }
    // With an empty provider list nothing; otherwise no ad ready, the queue
    // rebuilt from the list, and the first provider asked.
    void startLoadingNewAd();
    bool isAdReady() const { return adReady_; }
    int loadsStarted() const { return loadsStarted_; }

private:
    std::weak_ptr<KxInterstitialAdsControllerDelegate> delegate_;
    std::vector<std::string> providers_;
    std::deque<std::string> queue_;
    bool adReady_ = false;
    int loadsStarted_ = 0;
};
