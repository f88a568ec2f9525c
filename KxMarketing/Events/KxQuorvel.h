#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The class facade of the common library: its version, the switches it
// offers to the app, the remote settings and the push handling. It sits with
// the event channels, above the grid and the UI library it forwards to.
// Class operations only; main thread.
class KxQuorvelDelegate;

class KxQuorvel {
public:
    // Lets the library drive the start-up for the app (see
    // KxQuorvelInternal::startWithDelegate): grid, news, analytics session,
    // foreground and background handling. This app drives its own. The news
    // manager takes the news of the grid documents that arrive once it
    // exists: the app makes it before the run starts.
    static void initWithDelegate(std::weak_ptr<KxQuorvelDelegate> delegate, bool debug = false);

    // The library's version text, "2.24.5".
    static std::string getLibVersion();

    // The switch for a status bar that takes no room. YES only when it was
    // set and the system is version 7 or later; off unless set.
    static void setStatusBarZeroSizeOniOS7(bool on);
    static bool statusBarZeroSizeOniOS7();

    // Forwards to KxVeilpane::enableiOS8Orientation.
    static void enableiOS8OrientationForKxWindows(bool enable);

    // --- the remote settings and the push handling ---
    // The grid's banner ad providers in priority order ("adProviderPriority").
    static std::optional<nlohmann::json> getBannerAdProviders();
    // The run was opened through a push notification: the news manager waits
    // longer at start-up, the next grid request carries "rp", app events carry
    // rp, and the grid's and the news manager's last checks are invalidated.
    static void setPushReceivedMode();
    // Hands the push payload to the grid, which keeps its "pnd" text for the
    // grid requests of the run.
    static void setPushNotificationPayload(const nlohmann::json& payload);
};
