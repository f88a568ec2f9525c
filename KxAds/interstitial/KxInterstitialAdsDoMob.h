#pragma once

// DoMob's interstitial ("DoMob"): publisher and placement. The network
// presents from a holder screen of ours, clear, that the parent presents
// first; when the ad is dismissed, or the network cannot present it, the
// holder goes 0.05 s later and the dismissal is reported, so that no clear
// holder is ever left over the app.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"
#include "platform/ui/ViewController.h"

class KxInterstitialAdsDoMob : public KxInterstitialNetworkProvider {
public:
    static constexpr double kHolderDismissDelay = 0.05;

    ~KxInterstitialAdsDoMob() override;
    bool displayAd() override;
    void interstitialDidDismiss(services::AdNetworkInterstitial& ad) override;
    std::shared_ptr<ui::ViewController> holder() const { return holder_; }

protected:
    std::string family() const override { return "domob"; }
    std::vector<std::string> identifierKeys() const override {
        return {"domob_interstitial_id", "domob_interstitial_pos_id"};
    }

private:
    void dismissHolderLater();

    std::shared_ptr<ui::ViewController> holder_;
};
