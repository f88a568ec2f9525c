#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace services {

// Stands in for the system's remote notification service. The app asks for
// notification settings (systems 8 and later) and for a device token; the
// answer comes on the main run loop to the token receiver installed in the app
// context: the token's bytes, or none when the registration failed. Without a
// receiver the answer is dropped.
//
// The system's side is set by code (tests, the headless app): the token it
// hands out (none: every registration fails) and the notification types the
// user allows when asked. Types are bits: 1 badge, 2 sound, 4 alert.
// One per app context. Main thread only.
class RemoteNotifications {
public:
    enum Type : unsigned { kBadge = 1, kSound = 2, kAlert = 4 };
    using Token = std::vector<std::uint8_t>;

    // The app's side of a registration (the application delegate's token
    // callbacks), installed in the app context.
    class TokenReceiver {
    public:
        virtual ~TokenReceiver() = default;
        // The token's bytes, or none when the registration failed.
        virtual void didRegisterForRemoteNotifications(const std::optional<Token>& token) = 0;
    };

    static RemoteNotifications& shared();

    // Whether the running system has user notification settings (version 8
    // and later).
    static bool offersUserNotificationSettings();

    // The app's side.
    void registerUserNotificationSettings(unsigned types);
    // Systems with notification settings: the token for the settings' types.
    void registerForRemoteNotifications();
    // Older systems: the token for these types.
    void registerForRemoteNotificationTypes(unsigned types);
    // The types of the settings the user answered: none until asked.
    unsigned currentUserNotificationSettingsTypes() const;
    // The types enabled for remote notifications: none until registered.
    unsigned enabledRemoteNotificationTypes() const;

    // The system's side.
    void setDeviceToken(std::optional<Token> token);
    void setAllowedTypes(unsigned types);
    int settingsRequestCount() const { return settingsRequests_; }
    int remoteRequestCount() const { return remoteRequests_; }
private:
    RemoteNotifications() = default;
    void deliverToken();

    std::optional<Token> token_;
    unsigned allowed_ = 0;
    std::optional<unsigned> settingsTypes_;
    std::optional<unsigned> remoteTypes_;
    int settingsRequests_ = 0;
    int remoteRequests_ = 0;
};

}  // namespace services
