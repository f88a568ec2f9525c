/*
 * Turns three notices of the grid into calls on the session counter and the event channels. The
 * constructor subscribes to them, and each handler first asks isCurrent, so that of several
 * channel objects only the one found by the current context acts.
 */
#include "KxMarketing/Events/KxEventChannels.h"

#include <string>

#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "platform/foundation/Context.h"

KxEventChannels::KxEventChannels() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    sessionStart_ = center.addObserver(KxAppsGrid::kGridSessionStartNotification, nullptr,
                                       [this](const foundation::Notification&) {
                                           if (isCurrent()) KxSessionCounter::increaseCount();
                                       });
    rewardedPush_ = center.addObserver(KxAppsGrid::kGridRewardedPushSentNotification, nullptr,
                                       [this](const foundation::Notification&) {
                                           if (isCurrent()) KxEventManager::setRewardedPushInSession();
                                       });
    newsError_ = center.addObserver(
        KxAppsGrid::kGridNewsErrorNotification, nullptr, [this](const foundation::Notification& note) {
            if (!isCurrent()) return;
            // json's value() throws on anything but an object, so a notice without such user info
            // is reported with an empty reason.
            const auto reason = note.userInfo.is_object() ? note.userInfo.value("reason", std::string()) : std::string();
            KxEventReporting::logEventErrorForNewsItem(KxNewsState::getNewsSplashItem(), reason, false);
        });
}

KxEventChannels& KxEventChannels::sharedChannels() {
    return *foundation::Context::current().findOrCreate<KxEventChannels>(
        [] { return std::make_shared<KxEventChannels>(); });
}

// Evaluated as a notice arrives, not at subscription: an object falls silent while the current
// context finds another one.
bool KxEventChannels::isCurrent() const { return foundation::Context::current().find<KxEventChannels>().get() == this; }
