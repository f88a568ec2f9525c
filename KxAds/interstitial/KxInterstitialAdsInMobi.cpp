/*
 * Starts the InMobi client before a request and shows the ad without asking the delegate for a
 * parent.
 */
#include "KxAds/interstitial/KxInterstitialAdsInMobi.h"

#include "KxAds/BannerAds/KxAdManager.h"
#include "platform/ui/Window.h"

bool KxInterstitialAdsInMobi::canRequest() { return KxAdManager::initInMobi(std::nullopt); }

bool KxInterstitialAdsInMobi::displayAd() {
    if (!isAdReady()) return false;
    // The network presents over the key window's root screen (its top one).
    auto* window = ui::Application::shared().keyWindow();
    // If the root presents A and A presents B, the loop ends at B.
    ui::ViewController* top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    if (!top) return false;
    return ad_->show(top->shared_from_this());
}
