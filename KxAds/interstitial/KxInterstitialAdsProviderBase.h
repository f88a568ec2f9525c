#pragma once

// The common contract of the interstitial providers, one class per ad
// network: asked to load it answers at once whether it could start; asked
// whether it is ready and to display it; it reports loaded, failed, about
// to appear and dismissed to its delegate (the mediation controller). The
// base answers NO to everything. Providers live in std::shared_ptr; a
// provider's pending delayed calls die with it. Main thread.

#include <memory>
#include <string>
#include <utility>

#include "KxAds/interstitial/KxInterstitialAdsDelegate.h"
#include "platform/foundation/RunLoop.h"

class KxInterstitialAdsProviderBase : public std::enable_shared_from_this<KxInterstitialAdsProviderBase>,
                                      public foundation::RunLoopTarget {
public:
    using Ptr = std::shared_ptr<KxInterstitialAdsProviderBase>;

    ~KxInterstitialAdsProviderBase() override = default;

    virtual bool requestNewAd() { return false; }
    virtual bool isAdReady() { return false; }
    virtual bool displayAd() { return false; }
    // The controller stops holding this provider as its current one.
    virtual void releaseAd() {}

    std::shared_ptr<KxInterstitialAdsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxInterstitialAdsDelegate> d) { delegate_ = std::move(d); }
    const std::string& providerId() const { return providerId_; }
    void setProviderId(std::string id) { providerId_ = std::move(id); }

    // Whether the system offers the advertising-identifier service, which
    // some networks require (ours does; tests may switch it off).
    static bool hasAdvertisingIdService();
    static void setAdvertisingIdServiceAvailable(bool on);

protected:
    void reportReady();
    void reportFailed();
    void reportWillBeShown();
    void reportDismissed();
    std::shared_ptr<ui::ViewController> parentController() const;
    bool isChildDirected();

private:
    std::weak_ptr<KxInterstitialAdsDelegate> delegate_;
    std::string providerId_;
};
