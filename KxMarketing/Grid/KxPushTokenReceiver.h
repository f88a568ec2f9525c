#pragma once

// The push-token callback of the app (the application delegate's token
// callbacks): every answer of the system's registration goes to the shared
// grid object, which registers a token with the maker's push provider.
// Installed in the app context at start-up. Main thread.
#include <optional>

#include "platform/services/RemoteNotifications.h"

class KxPushTokenReceiver : public services::RemoteNotifications::TokenReceiver {
public:
    // KxAppsGrid::registerPushNotificationsToken on the shared grid object.
    void didRegisterForRemoteNotifications(const std::optional<services::RemoteNotifications::Token>& token) override;
};
