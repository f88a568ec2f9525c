#pragma once

// The app's rules for the premium ad: one shared manager, one load per run
// (5 s after the first grid load, and only when the premium interval has
// passed), the show interval ("adRichMediaTimespan" against "rmts"), the
// positions the creative names, the floater, the "InContextAdRequest"
// event once a run, and the notifications the character screen observes
// ("kx_padmngr_will_show", "kx_padmngr_dismissed", "kx_padmngr_removed").
// A shown premium ad stores "rmts" and the interstitial's "fsats", so that
// either kind of full-screen ad holds off both.
//
// What it needs of the app (the main screen, the interstitial clock, the
// child-directed answer) comes from AppHooks in the app context. Main
// thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/ads/KxPremiumAdScreen.h"
#include "KxAds/KxPremiumAdsController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"

class KxPremiumAdManager : public KxPremiumAdsDelegate,
                           public foundation::RunLoopTarget,
                           public std::enable_shared_from_this<KxPremiumAdManager> {
public:
    static constexpr double kFirstLoadDelay = 5.0;
    static constexpr const char* kLastShownDefaultsKey = "rmts";
    static constexpr const char* kWillShowNotification = "kx_padmngr_will_show";
    static constexpr const char* kDismissedNotification = "kx_padmngr_dismissed";
    static constexpr const char* kRemovedNotification = "kx_padmngr_removed";
    static constexpr const char* kInContextAdRequestEvent = "InContextAdRequest";
    static constexpr const char* kIdlePosition = "kx_ad_pos_idle_anims";
    // Seconds between 1970 and 2001-01-01, the epoch of "rmts".
    static constexpr double kReferenceDate1970 = 978307200.0;

    class AppHooks {
    public:
        virtual ~AppHooks() = default;
        virtual std::shared_ptr<KxPremiumAdScreen> mainScreen() { return nullptr; }
        // Stores now as the interstitial's last showing ("fsats").
        virtual void resetInterstitialAdTime() {}
        virtual bool isChildDirected() { return true; }
    };

    // The manager of the current app context, made there on first use.
    static KxPremiumAdManager& sharedManager();

    // When no controller exists yet: creates one and loads 5 s later.
    void initAndLoadNewAd();
    void removeAds();
    static bool isThisLastRootController(const ui::ViewController* controller);
    bool isAdShown() const { return isRichMediaAdDisplayed_ && !isRichMediaAdDismissed_; }
    bool canShowRichMediaAd() const;
    static void resetRichMediaAdTime();
    std::vector<std::string> getRichMediaAdHtmlSearchQueries() const;
    std::optional<std::string> getRichMediaAdHtmlDefaultPos() const;
    bool isRichMediaFloaterAdPos(const std::optional<std::string>& pos) const;
    static void logInContextAdRequestEvent(const std::optional<std::string>& pos);
    bool canShowRichMediaAdForPosition(const std::optional<std::string>& pos) const;
    bool isRichMediaFloaterAdShown() const;
    bool closeRichMediaFloaterAdIfShown();
    static bool closeSharedRichMediaFloaterAdIfShown() { return sharedManager().closeRichMediaFloaterAdIfShown(); }
    bool closeRichMediaAdIfNotExpanded();
    void loadRichMediaAd();
    bool isRichMediaAdForPositionReady(const std::optional<std::string>& pos) const;
    bool displayRichMediaAdForPosition(const std::optional<std::string>& pos,
                                       const std::shared_ptr<ui::ViewController>& root);
    void reloadPremiumAd();
    void reloadPremiumAdIfAllowed() {}

    const std::optional<std::string>& lastRichMediaAdPos() const { return lastRichMediaAdPos_; }
    std::shared_ptr<ui::ViewController> lastRootController() const { return lastRootController_.lock(); }
    void setLastRootController(std::weak_ptr<ui::ViewController> c) { lastRootController_ = std::move(c); }
    std::shared_ptr<KxPremiumAdsController> premiumRichMediaAd() const { return premiumRichMediaAd_; }
    bool hasController() const { return premiumRichMediaAd_ != nullptr; }
    bool isRichMediaAdExpanded() const { return isRichMediaAdExpanded_; }
    // Load attempts run (tests and diagnostics).
    int loadsRun() const { return loadsRun_; }

    // --- KxPremiumAdsDelegate ---
    void KxPremiumAdWillPresentModalView(KxPremiumAdsController& controller) override;
    void KxPremiumAdDidDismissModalView(KxPremiumAdsController& controller) override;
    void KxPremiumAdWasRemovedFromView(KxPremiumAdsController& controller) override;

private:
    static std::shared_ptr<AppHooks> hooks();

    std::shared_ptr<KxPremiumAdsController> premiumRichMediaAd_;
    bool isRichMediaAdDisplayed_ = false;
    bool isRichMediaAdExpanded_ = false;
    bool isRichMediaAdDismissed_ = false;
    std::optional<std::string> lastRichMediaAdPos_;
    std::weak_ptr<ui::ViewController> lastRootController_;
    int loadsRun_ = 0;
};
