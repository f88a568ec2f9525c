/*
 * Answers questions about the main screen by calling the finder afresh each time, so an empty
 * finder or a missing screen gives a fixed fallback answer.
 */
#include "Classes/character/PurrvoScreenHooks.h"

#include "Classes/character/PurrvoViewController.h"

std::optional<ui::Point> PurrvoScreenTouchTargets::pointForTouchTarget(const std::string& name) const {
    auto screen = screen_ ? screen_() : nullptr;
    return screen && screen->touchTargetsOnShow() ? screen->touchTargetPoint(name) : std::nullopt;
}

const ui::View* PurrvoScreenTouchTargets::touchTargetsView() const {
    auto screen = screen_ ? screen_() : nullptr;
    return screen && screen->touchTargetsOnShow() && screen->isViewLoaded() ? screen->view() : nullptr;
}

std::shared_ptr<KxPremiumAdScreen> PurrvoScreenPremiumAdHooks::mainScreen() {
    auto s = screen_ ? screen_() : nullptr;
    // Shares ownership with s but points at its ad interface, so the screen lives as long as the
    // caller holds the result.
    return s ? std::shared_ptr<KxPremiumAdScreen>(s, static_cast<KxPremiumAdScreen*>(s.get())) : nullptr;
}

void PurrvoScreenPremiumAdHooks::resetInterstitialAdTime() {
    if (auto s = screen_ ? screen_() : nullptr) s->resetFullScreenAdClocksForHost();
}

bool PurrvoScreenPremiumAdHooks::isChildDirected() {
    auto s = screen_ ? screen_() : nullptr;
    // With no screen the audience counts as child-directed, the stricter answer.
    return !s || s->adsChildDirected();
}
