/*
 * Records which notification types the app asked for and answers each registration with the token
 * set for the system's side. Both registration calls store their types and then share
 * deliverToken.
 */
#include "platform/services/RemoteNotifications.h"

#include <cstdlib>

#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/TaskRunner.h"

namespace services {

RemoteNotifications& RemoteNotifications::shared() {
    return *foundation::Context::current().findOrCreate<RemoteNotifications>(
        [] { return std::shared_ptr<RemoteNotifications>(new RemoteNotifications()); });
}

// atoi stops at the first character that is no digit, so "7.1.2" counts as 7 and "10.0" as 10.
bool RemoteNotifications::offersUserNotificationSettings() {
    return std::atoi(foundation::DeviceProfile::current().systemVersion.c_str()) >= 8;
}

void RemoteNotifications::registerUserNotificationSettings(unsigned types) {
    ++settingsRequests_;
    settingsTypes_ = types & (kBadge | kSound | kAlert);
}

void RemoteNotifications::registerForRemoteNotifications() {
    ++remoteRequests_;
    // Registering before the settings were asked for stores no types, yet a token is still
    // delivered.
    remoteTypes_ = settingsTypes_.value_or(0);
    deliverToken();
}

void RemoteNotifications::registerForRemoteNotificationTypes(unsigned types) {
    ++remoteRequests_;
    remoteTypes_ = types & (kBadge | kSound | kAlert);
    deliverToken();
}

unsigned RemoteNotifications::currentUserNotificationSettingsTypes() const {
    // Masked on reading, so a later setAllowedTypes shows without a new registration.
    return settingsTypes_ ? *settingsTypes_ & allowed_ : 0;
}

unsigned RemoteNotifications::enabledRemoteNotificationTypes() const {
    return remoteTypes_ ? *remoteTypes_ & allowed_ : 0;
}

void RemoteNotifications::setDeviceToken(std::optional<Token> token) { token_ = std::move(token); }

void RemoteNotifications::setAllowedTypes(unsigned types) { allowed_ = types; }

void RemoteNotifications::deliverToken() {
    // The token is fixed now, but the receiver is looked up on delivery.
    auto token = token_;
    foundation::TaskRunner::main().post([token] {
        if (auto receiver = foundation::Context::current().find<TokenReceiver>())
            receiver->didRegisterForRemoteNotifications(token);
    });
}

}  // namespace services
