// Push-token registration of the grid client: asking the system, the
// registration request at the grid's "pnp" URL, the re-registration rule and
// the watch of the notification settings after a token delivery.

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxMakerHosts.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/NSData_KxHexAdditions.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/RemoteNotifications.h"

using json = nlohmann::json;

namespace {

constexpr std::int32_t kStatusLoopPasses = 11;

// The system was asked in this run (per app context).
struct RunRequests {
    // The two flags keep the system from being asked twice in one run. They are not stored, so the
    // next run asks again.
    bool settings = false;
    bool remote = false;
    bool refusedUrlLogged = false;
};

RunRequests& run() { return foundation::Context::current().object<RunRequests>(); }

// The result is a bit mask, and zero means no notification type is enabled. The status text and
// the checks below build on this one source.
unsigned enabledTypes() {
    auto& system = services::RemoteNotifications::shared();
    return services::RemoteNotifications::offersUserNotificationSettings() ? system.currentUserNotificationSettingsTypes()
                                                                    : system.enabledRemoteNotificationTypes();
}

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

}  // namespace

// The mask as decimal text. It is sent as "pns", kept after a successful registration and compared
// later, so all three places must use the same form.
std::string KxAppsGrid::getPushSubscriptionStatus() const { return std::to_string(enabledTypes()); }

bool KxAppsGrid::isRegisteredForPushAlerts() const { return enabledTypes() & services::RemoteNotifications::kAlert; }

bool KxAppsGrid::isRegisteredForPushAlertsAndBadges() const {
    const unsigned both = services::RemoteNotifications::kAlert | services::RemoteNotifications::kBadge;
    // Comparing with the full mask demands both bits. A test for non-zero would accept alerts or
    // badges alone.
    return (enabledTypes() & both) == both;
}

bool KxAppsGrid::isRegisteredForPushAlertsBadgesOrSounds() const { return enabledTypes() != 0; }

// --- status watch ---

void KxAppsGrid::monitorPushNotificationStatusForSomeTime() {
    // Setting the count to zero gives a watch that is already running its full length again.
    pushSubStatusLoopCount_ = 0;
    if (arePushNotificationsEnabled() && pushDeviceToken_) monitorPushNotificationStatusLoop();
}

void KxAppsGrid::monitorPushNotificationStatusLoop() {
    ++pushSubStatusLoopCount_;
    // Removes a pass still waiting from an earlier start, so restarting the watch does not leave
    // two loops running side by side.
    cancelPrevious("monitorPushNotificationStatusLoop");
    if (pushDeviceToken_ && shouldSendPushTokenUpdate()) sendPushProviderDeviceToken(*pushDeviceToken_);
    // The count went up before this test, so the pass numbered 11 still schedules another. An
    // undisturbed watch makes 12 passes, the first at once and the others one delay apart.
    if (pushSubStatusLoopCount_ <= kStatusLoopPasses)
        performAfter("monitorPushNotificationStatusLoop", kPushStatusLoopDelay,
                     [this] { monitorPushNotificationStatusLoop(); });
}

// --- registration ---

KxAppsGrid::Text KxAppsGrid::getPushNotificationsURL(const std::string& tokenHex) const {
    const auto& url = pushNotificationsURL();
    if (!url) return std::nullopt;
    // The token and the user id go to the maker's hosts only.
    if (!KxMakerHosts::isMakerUrl(url)) {
        // The watch comes through here repeatedly, so the refusal is logged once per run.
        if (!run().refusedUrlLogged) {
            run().refusedUrlLogged = true;
            foundation::Log::write("Push registration skipped: the registration URL is not on one of the maker's hosts.");
        }
        return std::nullopt;
    }
    json params = genericPushParameters();
    // The token and the live status are added to the generic parameters; the player id goes along
    // only when one is set.
    params["pt"] = tokenHex;
    params["lv"] = kLibraryVersion;
    params["pns"] = getPushSubscriptionStatus();
    if (currentPlayerId()) params["pid"] = *currentPlayerId();
    return KxURLUtils::urlStringWithParameters(url, params);
}

double KxAppsGrid::getLastPushRegistrationTimestamp() {
    return defaults().doubleForKey(kPushLastRegistrationDefaultsKey);
}

// The time is in seconds on the now2001 scale, so a value of 10 or less means that no registration
// has been recorded.
bool KxAppsGrid::didRegisterPushToken() const { return getLastPushRegistrationTimestamp() > 10; }

bool KxAppsGrid::shouldSendPushTokenUpdate() const {
    // While a registration runs, nothing else is sent. Otherwise one is due when the last is older
    // than the refresh interval, when no status is stored, or when the status changed, for example
    // from "0" to "7".
    if (pushTokenUpdateInProgress_) return false;
    if (now2001() - getLastPushRegistrationTimestamp() > pushTokenRefreshInterval_) return true;
    auto last = defaults().stringForKey(kPushLastStatusDefaultsKey);
    if (!last) return true;
    return *last != getPushSubscriptionStatus();
}

void KxAppsGrid::sendPushProviderDeviceTokenCallback(KxAsyncHttpRequest& request) {
    // Cleared before the result is looked at, so a failed registration does not block later ones.
    pushTokenUpdateInProgress_ = false;
    // A failure stores neither time nor status, so whatever made the registration due still holds
    // at the next pass.
    if (!request.isHTTPSuccess()) return;
    defaults().setDouble(now2001(), kPushLastRegistrationDefaultsKey);
    // Keeps the status as it was when the request was made, not the current one. If the user
    // changed the settings in the meantime, the next pass sees the difference and sends again.
    defaults().setString(request.requestIdStr(), kPushLastStatusDefaultsKey);
    defaults().synchronize();
}

void KxAppsGrid::sendPushProviderDeviceToken(const std::string& tokenHex) {
    auto url = getPushNotificationsURL(tokenHex);
    if (!url) return;
    auto request = KxAsyncHttpRequest::initWithStringURL(*url);
    request->setTimeoutInterval(kPushRegistrationTimeout);
    request->setRequestIdStr(getPushSubscriptionStatus());
    std::weak_ptr<KxAppsGrid> weak = weak_from_this();
    request->setCallbackSelector(foundation::bindWeak(
        weak, [](auto& self, KxAsyncHttpRequest& finished) { self.sendPushProviderDeviceTokenCallback(finished); }));
    // Set before sending, so that a callback during the send can clear it. If the request cannot
    // start, the flag is taken back, since it would otherwise hold up later registrations.
    pushTokenUpdateInProgress_ = true;
    if (!request->sendRequest()) pushTokenUpdateInProgress_ = false;
}

void KxAppsGrid::registerForPushWithProvider(const std::vector<std::uint8_t>& token) {
    registerForPushWithProviderWithHexString(NSData_KxHexAdditions::stringWithHexBytes(token));
}

void KxAppsGrid::registerForPushWithProviderWithHexString(const std::string& tokenHex) {
    // The token is stored first because the watch does nothing without it. The watch's first pass
    // follows directly, and the in-progress flag keeps it from sending a second request beside the
    // one just started.
    pushDeviceToken_ = tokenHex;
    if (shouldSendPushTokenUpdate()) sendPushProviderDeviceToken(tokenHex);
    monitorPushNotificationStatusForSomeTime();
}

void KxAppsGrid::setPushPayload(const json& payload) {
    // Only a text under "pnd" is taken. Other payloads clear what was set before, so old data is
    // not sent for a new notification.
    if (payload.is_object()) {
        auto it = payload.find("pnd");
        if (it != payload.end() && it->is_string()) {
            setPushPayloadDataToSend(it->get<std::string>());
            return;
        }
    }
    setPushPayloadDataToSend(std::nullopt);
}

// --- asking the system ---

bool KxAppsGrid::didFirstRegisterForRemoteNotificationTypes() const {
    return defaults().boolForKey(kPushFirstRequestDefaultsKey);
}

void KxAppsGrid::setDidFirstRegisterForRemoteNotificationTypes() {
    if (didFirstRegisterForRemoteNotificationTypes()) return;
    defaults().setBool(true, kPushFirstRequestDefaultsKey);
    defaults().synchronize();
}

void KxAppsGrid::sendPushSubscriptionStatusEvent() {
    // The mark is kept in the user defaults, so the event is sent once across runs.
    if (defaults().boolForKey(kPushStatusLoggedDefaultsKey)) return;
    analyticsHook().analyticsEvent("PushNotifications2", json{{"subscribed", getPushSubscriptionStatus()}});
    defaults().setBool(true, kPushStatusLoggedDefaultsKey);
    defaults().synchronize();
}

bool KxAppsGrid::didTryToRegisterForPushNotificationsBefore() const {
    // One sign is enough: an earlier call here, an earlier registration with the system, or a type
    // that is already enabled.
    return defaults().boolForKey(kPushTriedDefaultsKey) || didFirstRegisterForRemoteNotificationTypes() ||
           enabledTypes() != 0;
}

void KxAppsGrid::registerForPushNotificationsIfTriedBefore() {
    if (didTryToRegisterForPushNotificationsBefore()) registerForPushNotifications();
}

void KxAppsGrid::registerForPushNotifications() {
    auto& system = services::RemoteNotifications::shared();
    const unsigned all = services::RemoteNotifications::kBadge | services::RemoteNotifications::kSound |
                         services::RemoteNotifications::kAlert;
    if (!defaults().boolForKey(kPushTriedDefaultsKey)) defaults().setBool(true, kPushTriedDefaultsKey);
    // Local notifications need the user's consent too, so this step also runs in local mode. The
    // remote registration below needs push to be enabled.
    if (!run().settings && services::RemoteNotifications::offersUserNotificationSettings() &&
        (arePushNotificationsEnabled() || localNotificationMode())) {
        system.registerUserNotificationSettings(all);
        run().settings = true;
    }
    if (!arePushNotificationsEnabled() || run().remote) return;
    run().remote = true;
    // Must come before the mark is set at the end. On the first registration the user may not have
    // answered yet, so the status is reported only from a later run on.
    if (didFirstRegisterForRemoteNotificationTypes()) sendPushSubscriptionStatusEvent();
    // The first form takes no types, because they were passed with the settings above. The other
    // has to name them itself.
    if (services::RemoteNotifications::offersUserNotificationSettings())
        system.registerForRemoteNotifications();
    else
        system.registerForRemoteNotificationTypes(all);
    setDidFirstRegisterForRemoteNotificationTypes();
}

void KxAppsGrid::registerPushNotificationsToken(const std::optional<std::vector<std::uint8_t>>& token) {
    if (arePushNotificationsEnabled() && token) registerForPushWithProvider(*token);
}

void KxAppsGrid::registerPushNotificationsTokenWithHexString(const Text& tokenHex) {
    if (arePushNotificationsEnabled() && tokenHex) registerForPushWithProviderWithHexString(*tokenHex);
}
