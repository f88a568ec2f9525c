#pragma once

// What the touch-script runner and the premium-ad manager ask of the main
// screen, answered by whichever screen `screen` names at the moment of the
// question (none: the interface's defaults). The app context installs both
// with the application delegate's main screen.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/ads/KxPremiumAdManager.h"
#include "platform/ui/NamedTouchTargets.h"

class PurrvoViewController;

using PurrvoScreenFinder = std::function<std::shared_ptr<PurrvoViewController>()>;

// The screen's named touch targets while it is on show (from its views
// being loaded or its appearance until it disappears).
class PurrvoScreenTouchTargets : public ui::NamedTouchTargets {
public:
    explicit PurrvoScreenTouchTargets(PurrvoScreenFinder screen) : screen_(std::move(screen)) {}
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override;
    const ui::View* touchTargetsView() const override;

private:
    PurrvoScreenFinder screen_;
};

// The premium ad's main screen, its interstitial clock and its audience.
class PurrvoScreenPremiumAdHooks : public KxPremiumAdManager::AppHooks {
public:
    explicit PurrvoScreenPremiumAdHooks(PurrvoScreenFinder screen) : screen_(std::move(screen)) {}
    std::shared_ptr<KxPremiumAdScreen> mainScreen() override;
    void resetInterstitialAdTime() override;
    bool isChildDirected() override;

private:
    PurrvoScreenFinder screen_;
};
