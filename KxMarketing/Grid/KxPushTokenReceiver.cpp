/*
 * Hands the answer on unchanged, so an absent token reaches the grid object too.
 */
#include "KxMarketing/Grid/KxPushTokenReceiver.h"

#include "KxMarketing/Grid/KxAppsGrid.h"

void KxPushTokenReceiver::didRegisterForRemoteNotifications(const std::optional<services::RemoteNotifications::Token>& token) {
    KxAppsGrid::sharedAppsGrid().registerPushNotificationsToken(token);
}
