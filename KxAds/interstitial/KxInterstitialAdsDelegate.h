#pragma once

// What an interstitial provider reports to the mediation controller and
// asks of it. Reports may come on any thread; the controller moves them to
// the main thread. (The operations keep the library's "interstital"
// spelling.)

#include <memory>

namespace ui {
class ViewController;
}

class KxInterstitialAdsProviderBase;

class KxInterstitialAdsDelegate {
public:
    virtual ~KxInterstitialAdsDelegate() = default;
    virtual void interstitalAdReady(KxInterstitialAdsProviderBase& provider) = 0;
    virtual void interstitalAdFailed(KxInterstitialAdsProviderBase& provider) = 0;
    virtual void interstitalAdWasDismissed(KxInterstitialAdsProviderBase& provider) = 0;
    virtual void interstitalAdWillBeShown(KxInterstitialAdsProviderBase& provider) = 0;
    // The screen the ad is presented over (main thread).
    virtual std::shared_ptr<ui::ViewController> fullScreenAdControllerParent() = 0;
    virtual bool interstitalAdIsChildDirected(KxInterstitialAdsProviderBase& provider) = 0;
};
