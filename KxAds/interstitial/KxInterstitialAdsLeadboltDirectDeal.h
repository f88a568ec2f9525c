#pragma once

// Leadbolt's direct-deal interstitial ("Leadbolt"), one shared instance. A
// request (it needs the advertising-identifier service and the identifier,
// which this app leaves empty, so it refuses) loads 0.01 s later: the
// network caches its module "inapp". Cached: ready. A display loads the
// module over the parent; when it appears will-be-shown is reported, and
// the close step follows its closing 0.01 s later. A display that fails is
// reported as a dismissal only (never as shown), 0.5 s later.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsLeadboltDirectDeal : public KxInterstitialNetworkProvider {
public:
    static constexpr const char* kModule = "inapp";
    static constexpr double kLoadDelay = 0.01;
    static constexpr double kCloseDelay = 0.01;
    static constexpr double kFailedDisplayCloseDelay = 0.5;

    // The instance of the current app context, made there on first use.
    static std::shared_ptr<KxInterstitialAdsLeadboltDirectDeal> sharedController();

    bool requestNewAd() override;
    bool isAdReady() override { return isCached_; }
    bool displayAd() override;

    void interstitialDidLoad(services::AdNetworkInterstitial& ad) override;
    void interstitialDidFail(services::AdNetworkInterstitial& ad, const foundation::Error& error) override;
    void interstitialWillAppear(services::AdNetworkInterstitial& ad) override;
    void interstitialDidDismiss(services::AdNetworkInterstitial& ad) override;
    void interstitialDidFailToPresent(services::AdNetworkInterstitial& ad, const foundation::Error& error) override;

protected:
    std::string family() const override { return "leadbolt"; }
    std::vector<std::string> identifierKeys() const override { return {"leadbolt_directdeal_id"}; }
    bool needsAdvertisingIdService() const override { return true; }
    bool keepsNetworkObject() const override { return true; }
    bool startLoad(const services::AdLoadRequest& request) override;

private:
    void load();
    void closeStep();

    std::atomic<bool> isCached_{false};
    bool tryingToDisplayAd_ = false;
    services::AdLoadRequest pending_;
};
