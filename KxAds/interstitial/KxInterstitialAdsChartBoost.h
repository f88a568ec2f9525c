#pragma once

// Chartboost's interstitial ("ChartBoost"), one shared instance. A request
// (application id and signature) asks the network to cache an interstitial
// for the location "Game Screen" and polls for it: at 0.001 s, then every
// second while less than 20 s have passed since the request. The network
// asks whether to request (only while nothing is loaded or being shown)
// and whether to display: YES only when the app asked for the display;
// an ad the network loaded by itself is taken as the ready ad and not
// shown. Will-be-shown is reported once the ad is on screen.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsChartBoost : public KxInterstitialNetworkProvider {
public:
    static constexpr const char* kLocation = "Game Screen";
    static constexpr double kFirstPollDelay = 0.001;
    static constexpr double kPollInterval = 1.0;
    static constexpr double kPollWindow = 20.0;

    // The instance of the current app context, made there on first use.
    static std::shared_ptr<KxInterstitialAdsChartBoost> sharedController();

    bool isAdReady() override;
    bool displayAd() override;

    bool interstitialShouldRequest(services::AdNetworkInterstitial& ad, const std::string& location) override;
    bool interstitialShouldDisplay(services::AdNetworkInterstitial& ad, const std::string& location) override;
    void interstitialDidLoad(services::AdNetworkInterstitial& ad) override {}
    void interstitialDidFail(services::AdNetworkInterstitial& ad, const foundation::Error& error) override;
    void interstitialDidDismiss(services::AdNetworkInterstitial& ad) override;

    bool canDisplayAd() const { return canDisplayAd_; }
    bool didLoadAd() const { return didLoadAd_; }
    int pollCount() const { return polls_; }

protected:
    std::string family() const override { return "chartboost"; }
    std::vector<std::string> identifierKeys() const override { return {"chartboost_appid", "chartboost_signature"}; }
    bool keepsNetworkObject() const override { return true; }
    bool startLoad(const services::AdLoadRequest& request) override;

private:
    void poll();
    void stopPoll() { cancelPrevious("poll"); }

    bool canDisplayAd_ = false;
    bool didLoadAd_ = false;
    double reqStartTime_ = 0;
    int polls_ = 0;
};
