#pragma once

// One scripted ad network's full-screen (interstitial) client, built on the
// scripted AdNetworkClient of the family: a load sends "kind":
// "interstitial" (and the location as "position"); a fill is held until it
// is shown over a parent screen as a full-screen creative with a close
// button. The answer may also carry:
//   "present": "fail"   the network cannot present it (reported as such)
//   "closeAfter": s     the user closes the ad that long after it appeared
//   "offer": s          the network offers the ad by itself that long after
//                       the fill (asks interstitialShouldDisplay)
// Chartboost-style networks cache per location and ask the app whether
// to request and whether to display (the listener's two questions).
//
// Loads and shows run on the main thread; load results and events come on
// the thread the answer names (see AdNetworkClient), presentation reports
// on the main thread. The listener is not owned and must outlive the client.

#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/AdNetworkClient.h"
#include "platform/ui/ViewController.h"

namespace services {

class AdNetworkInterstitial;

class AdNetworkInterstitialListener {
public:
    virtual ~AdNetworkInterstitialListener() = default;
    virtual void interstitialDidLoad(AdNetworkInterstitial& ad) = 0;
    virtual void interstitialDidFail(AdNetworkInterstitial& ad, const foundation::Error& error) = 0;
    virtual void interstitialWillAppear(AdNetworkInterstitial& ad) {}
    virtual void interstitialDidDismiss(AdNetworkInterstitial& ad) {}
    virtual void interstitialDidFailToPresent(AdNetworkInterstitial& ad, const foundation::Error& error) {}
    virtual void interstitialClicked(AdNetworkInterstitial& ad) {}
    // The network's questions (main thread).
    virtual bool interstitialShouldRequest(AdNetworkInterstitial& ad, const std::string& location) { return true; }
    virtual bool interstitialShouldDisplay(AdNetworkInterstitial& ad, const std::string& location) { return true; }
};

class AdNetworkInterstitial : public foundation::RunLoopTarget, private AdNetworkListener {
public:
    static constexpr const char* kKind = "interstitial";
    static constexpr const char* kPresentDomain = "AdNetworkPresent";

    AdNetworkInterstitial(std::string family, AdNetworkInterstitialListener* listener);
    ~AdNetworkInterstitial() override;

    const std::string& family() const { return client_.family(); }
    // Starts a load (dropping a loaded, unshown ad); false when the network
    // is off or the URL is refused.
    bool load(AdLoadRequest request);
    // Caches an ad for the location once the listener agrees to the request.
    bool cacheLocation(const std::string& location, AdLoadRequest request);
    bool hasCachedLocation(const std::string& location) const;
    bool isLoading() const { return client_.isLoading(); }
    // Loaded and not shown yet.
    bool isReady() const { return loaded_.load(); }
    bool isShowing() const { return screen_ != nullptr; }

    // Shows the loaded ad over `parent`; with a location the listener is
    // asked first. False (nothing shown) when nothing is ready, the parent
    // is missing or the listener says no. A network that cannot present
    // answers true and reports the failure on the next turn of the loop.
    bool show(const std::shared_ptr<ui::ViewController>& parent, const std::string& location = {});
    // The user's close: takes the ad down and reports the dismissal.
    void close();
    // The screen on show (none when not showing).
    std::shared_ptr<ui::ViewController> adScreen() const { return screen_; }
    AdNetworkClient& client() { return client_; }
    const AdNetworkClient& client() const { return client_; }

private:
    void adNetworkDidLoad(AdNetworkClient& client) override;
    void adNetworkDidFail(AdNetworkClient& client, const foundation::Error& error) override;
    void adNetworkEvent(AdNetworkClient& client, AdNetworkEvent event) override;
    void offer();

    AdNetworkInterstitialListener* listener_;
    AdNetworkClient client_;
    std::atomic<bool> loaded_{false};
    std::string location_;
    std::weak_ptr<ui::ViewController> lastParent_;
    std::shared_ptr<ui::ViewController> screen_;
};

}  // namespace services
