#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace services {

// Stands in for the system's remote notification service. The app asks for
// notification settings (systems 8 and later) and for a device token; the
// answer comes on the main run loop through the token handler: the token's
// bytes, or none when the registration failed.
//
// The system's side is set by code (tests, the headless app): the token it
// hands out (none: every registration fails) and the notification types the
// user allows when asked. Types are bits: 1 badge, 2 sound, 4 alert.
// Main thread only.
class RemoteNotifications {
public:
    enum Type : unsigned { kBadge = 1, kSound = 2, kAlert = 4 };
    using Token = std::vector<std::uint8_t>;
    using TokenHandler = std::function<void(const std::optional<Token>& token)>;

    static RemoteNotifications& shared();

    // Whether the running system has user notification settings (version 8
    // and later).
    static bool offersUserNotificationSettings();

    // The app's side.
    void setTokenHandler(TokenHandler handler);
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
    // As a new device: nothing asked, no token, nothing allowed, no handler.
    void reset();

private:
    RemoteNotifications() = default;
    void deliverToken();

    TokenHandler handler_;
    std::optional<Token> token_;
    unsigned allowed_ = 0;
    std::optional<unsigned> settingsTypes_;
    std::optional<unsigned> remoteTypes_;
    int settingsRequests_ = 0;
    int remoteRequests_ = 0;
};

}  // namespace services
