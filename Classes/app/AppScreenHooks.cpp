#include "Classes/app/AppContext.h"

// The hooks of the app's screens: what the character screen, the settings
// screen's ad picker, the touch-script runner and the premium ad ask of the
// application delegate and its main screen; the sharing views' pop-ups; the
// child-mode bubble; the Facebook login manager.

#include <memory>
#include <optional>
#include <string>

#include "Classes/app/KxPromoSharingHooks.h"
#include "Classes/app/ZibboApp.h"
#include "Classes/character/PurrvoScreenHost.h"
#include "Classes/character/PurrvoScreenHooks.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/childmode/KxAboutUtils.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "KxAds/interstitial/KxSettingsBannerSelectionViewController.h"
#include "platform/foundation/Context.h"

namespace {

// What the character screen asks of the app, answered by the application
// delegate of the moment (none: the screen's defaults).
class DelegateScreenHost : public PurrvoScreenHost {
public:
    bool isSingleSignOnStart() const override {
        auto d = PurrvoAppDelegate::getDelegate();
        return d && d->isSingleSignOnStart();
    }
    void clearSingleSignOnStart() override {
        if (auto d = PurrvoAppDelegate::getDelegate()) d->setIsSingleSignOnStart(false);
    }
    std::optional<std::string> startUrl() const override {
        auto d = PurrvoAppDelegate::getDelegate();
        return d ? d->startUrl() : std::nullopt;
    }
    void clearStartUrl() override {
        if (auto d = PurrvoAppDelegate::getDelegate()) d->setStartUrl(std::nullopt);
    }
    void allowAndStartAdPreparation() override {
        if (auto d = PurrvoAppDelegate::getDelegate()) {
            d->setCanStartPrecachingAds(true);
            d->startPrecachingAds();
        }
    }
    void resetAllSettings() override {
        if (auto d = PurrvoAppDelegate::getDelegate()) d->resetAllSettings();
    }
    bool dontShowMicFixItDialog() const override {
        auto d = PurrvoAppDelegate::getDelegate();
        return !d || d->dontShowMicFixItDialog();
    }
    bool canShowInterstitialAd() const override { return PurrvoAppDelegate::canShowInterstitialAd(); }
    void resetInterstitialAdTime() override { PurrvoAppDelegate::resetInterstitialAdTime(); }
};

// The developer's ad provider picker of the settings screen asks the main
// screen of the moment.
class DelegateAdPickerHost : public KxSettingsBannerSelectionViewController::Host {
public:
    std::optional<nlohmann::json> getAllDevelAdProviders() override {
        auto screen = ZibboApp::mainScreen();
        return screen ? screen->getAllDevelAdProviders() : std::nullopt;
    }
    void refreshAdProvidersFromGrid() override {
        if (auto screen = ZibboApp::mainScreen()) screen->refreshAdProvidersFromGrid();
    }
    std::weak_ptr<KxInterstitialAdsControllerDelegate> interstitialDelegate() override {
        return std::static_pointer_cast<KxInterstitialAdsControllerDelegate>(ZibboApp::mainScreen());
    }
};

}  // namespace

void AppContext::startScreenHooks() {
    auto& ctx = context();
    ctx.provide<PurrvoScreenHost>(std::make_shared<DelegateScreenHost>());
    ctx.provide<KxSettingsBannerSelectionViewController::Host>(std::make_shared<DelegateAdPickerHost>());
    ctx.provide<ui::NamedTouchTargets>(std::make_shared<PurrvoScreenTouchTargets>(&ZibboApp::mainScreen));
    ctx.provide<KxPremiumAdManager::AppHooks>(std::make_shared<PurrvoScreenPremiumAdHooks>(&ZibboApp::mainScreen));
    ctx.provide<PurrvoChildModeUi>(KxAboutUtils::screenHooks());
    ctx.provide<KxSharingAgeGate>(KxPromoSharingHooks::ageGate());
    ctx.provide<KxSharingRateDialog>(KxPromoSharingHooks::rateDialog());
    // The sharing screens and the launch's return from a login find it here.
    ctx.provide<KxFacebookSsoManager>(std::make_shared<KxFacebookSsoManager>());
}
