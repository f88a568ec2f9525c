#include "KxMarketing/Grid/KxPushTokenReceiver.h"

#include "KxMarketing/Grid/KxAppsGrid.h"

void KxPushTokenReceiver::didRegisterForRemoteNotifications(const std::optional<ui::RemoteNotifications::Token>& token) {
    KxAppsGrid::sharedAppsGrid().registerPushNotificationsToken(token);
}
