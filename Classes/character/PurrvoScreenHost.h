#pragma once

// What the character screen asks of the application around it: how the app
// was launched, its ad preparation and its settings reset (child mode is
// KxChildMode's). The app context installs one that asks the application
// delegate; without one each screen answers from a default of its own (an
// ordinary launch, nothing else). Main thread only.

#include <optional>
#include <string>

class PurrvoScreenHost {
public:
    virtual ~PurrvoScreenHost() = default;

    virtual bool isSingleSignOnStart() const { return false; }
    // The start that came back from a social login has been handled.
    virtual void clearSingleSignOnStart() {}
    // The URL the app was launched with, until the screen has opened it.
    virtual std::optional<std::string> startUrl() const { return std::nullopt; }
    virtual void clearStartUrl() {}
    // Allows and starts the ad preparation that waits for the screen.
    virtual void allowAndStartAdPreparation() {}
    // "clear_login_data": forget every saved login and setting.
    virtual void resetAllSettings() {}
    // No microphone explanation or warning (no app around: none).
    virtual bool dontShowMicFixItDialog() const { return true; }
    // The interstitial timing rule and its clock ("fsats").
    virtual bool canShowInterstitialAd() const { return false; }
    virtual void resetInterstitialAdTime() {}
};
