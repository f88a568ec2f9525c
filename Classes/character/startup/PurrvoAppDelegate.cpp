/*
 * Holds the application's launch state and the rules that depend on it. Small text files in
 * Documents tell a changed display or app version from an unchanged one, and launch options, icon
 * badge and launch URL set flags that later decide how the launch is reported. The order matters:
 * the push and URL handlers have to run before sendAppLaunchedEvent, and the launch push handler
 * before registration for push can succeed. Child mode and the time of the last full-screen ad
 * live in the settings and user defaults, so they outlast the run.
 */
#include "Classes/character/startup/PurrvoAppDelegate.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/sharing/KxFacebookSsoManager.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Events/KxQuorvel.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "KxMarketing/Utils/KxTextCoding.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"

namespace fs = std::filesystem;

namespace {

// A Documents text file of the launch checks; none when it is missing or
// not UTF-8 text.
std::optional<std::string> readCheckFile(const char* name) {
    std::error_code ec;
    const fs::path path = KxUtils::documentsPath(name);
    // With the error code this overload does not throw; a path that cannot be examined answers
    // false and reads as missing.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !kxtext::isValidUtf8(text)) return std::nullopt;
    return text;
}

// Failures are ignored: the next launch then acts as a first one.
void writeCheckFile(const char* name, const std::string& text) {
    (void)foundation::writeFileAtomically(KxUtils::documentsPath(name), text);
}

// Seconds counted from the reference date, not from 1970. The stored ad time uses the same base,
// so the two can be compared directly.
double nowSinceReferenceDate() { return foundation::Clock::now() - PurrvoAppDelegate::kReferenceDate1970; }

// The payload's "aps" dictionary; null when it is missing or not a dictionary.
const nlohmann::json* apsOf(const nlohmann::json& payload) {
    if (!payload.is_object()) return nullptr;
    auto it = payload.find("aps");
    // Points into the payload, so it is valid only while the caller's payload lives and is
    // unchanged.
    return it != payload.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

PurrvoAppDelegate::PurrvoAppDelegate() = default;
PurrvoAppDelegate::~PurrvoAppDelegate() = default;

std::shared_ptr<PurrvoAppDelegate> PurrvoAppDelegate::getDelegate() {
    return std::dynamic_pointer_cast<PurrvoAppDelegate>(ui::Application::shared().delegate());
}

// --- child mode and settings ---

bool PurrvoAppDelegate::childMode() const {
    auto setting = KxSettingsController::settingChildMode();
    // Without a registered setting child mode counts as off.
    return setting && setting->value();
}

void PurrvoAppDelegate::setChildMode(bool on) {
    auto setting = KxSettingsController::settingChildMode();
    // An equal value is not written again, and without the setting the call does nothing.
    if (setting && setting->value() != on) setting->setValue(on);
}

bool PurrvoAppDelegate::shouldResetSettings() const {
    return foundation::UserDefaults::standard().boolForKey(kClearLoginDataDefaultsKey);
}

// --- launch checks ---

void PurrvoAppDelegate::pushForceGridNewsRefresh() { KxAppsGrid::pushForceGridNewsRefresh(); }

void PurrvoAppDelegate::checkIfDisplayTypeChanged() {
    const std::string current = RivuDodiRidi::getDisplayResolutionStr();
    const std::optional<std::string> stored = readCheckFile(kDisplayResFile);
    // With no earlier record there is nothing to compare: the resolution is noted, but neither the
    // change flag nor the grid refresh follows.
    if (!stored) {
        writeCheckFile(kDisplayResFile, current);
        return;
    }
    if (*stored == current) return;
    didDisplayTypeChange_ = true;
    pushForceGridNewsRefresh();
    writeCheckFile(kDisplayResFile, current);
}

void PurrvoAppDelegate::deleteGridFile() { KxAppsGrid::deleteGridFile(); }

void PurrvoAppDelegate::checkIfBundleVersionChanged() {
    const std::string current = KxAppsGridItem::getAppVersion();
    const std::optional<std::string> stored = readCheckFile(kBundleVersionFile);
    // Unlike the display check, a missing record goes on: it refreshes the news and deletes the
    // grid file just as a new version does.
    if (stored && *stored == current) return;
    pushForceGridNewsRefresh();
    deleteGridFile();
    writeCheckFile(kBundleVersionFile, current);
    // One flag at most is set: no readable record means a clean start, a different one means an
    // update.
    if (!stored) isCleanAppStart_ = true;
    else didAppVersionChange_ = true;
}

// --- push notifications ---

void PurrvoAppDelegate::registerForPushNotifications() {
    // handlePushNotificationsAtLaunch opens the first condition. The second holds registration
    // back in the first session: a count of 1 does nothing, 2 registers.
    if (canRegisterForPush_ && KxSessionCounter::getCount() >= 2)
        RivuDodiRidi::sharedRivuDodiRidi().registerForPushNotifications();
}

void PurrvoAppDelegate::registerForPushIfEnabled() { registerForPushNotifications(); }

void PurrvoAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token) {
    RivuDodiRidi::sharedRivuDodiRidi().registerPushNotificationsToken(token);
}

void PurrvoAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(const foundation::Error&) {
    // A failure is passed on as an empty token through the same call that takes a real one.
    RivuDodiRidi::sharedRivuDodiRidi().registerPushNotificationsToken(std::nullopt);
}

void PurrvoAppDelegate::applicationDidReceiveRemoteNotification(const nlohmann::json& payload) {
    const nlohmann::json* aps = apsOf(payload);
    const nlohmann::json* badge = nullptr;
    const nlohmann::json* alert = nullptr;
    if (aps) {
        auto b = aps->find("badge");
        // A badge or alert of another type is treated as absent, so an alert given as a dictionary
        // shows no dialog.
        if (b != aps->end() && b->is_number()) badge = &*b;
        auto a = aps->find("alert");
        if (a != aps->end() && a->is_string()) alert = &*a;
    }
    // The text is shown only when no badge came with it. Alert "Hi" with badge 3 shows nothing and
    // goes to the push branch below.
    if (alert && !badge) {
        auto view = std::make_shared<ui::AlertView>("", alert->get<std::string>(),
                                                    std::weak_ptr<ui::AlertViewDelegate>(), "OK");
        view->show();
    }
    auto& app = ui::Application::shared();
    // A badge in the payload counts whatever its number, even 0. Without one, a positive number
    // already on the icon is enough.
    if (app.applicationIconBadgeNumber() > 0 || badge) {
        didReceivePushNotification_ = true;
        KxQuorvel::setPushReceivedMode();
        app.setApplicationIconBadgeNumber(0);
    }
}

void PurrvoAppDelegate::handleLocalNotificationsAtLaunch(const nlohmann::json& launchOptions) {
    if (launchOptions.is_object() && launchOptions.contains(kLaunchOptionsLocalNotificationKey))
        didReceiveLocalNotification_ = true;
}

void PurrvoAppDelegate::handlePushNotificationsAtLaunch(const nlohmann::json& launchOptions) {
    canRegisterForPush_ = true;
    if (launchOptions.is_object()) {
        auto it = launchOptions.find(kLaunchOptionsRemoteNotificationKey);
        if (it != launchOptions.end() && it->is_object()) {
            didReceivePushNotification_ = true;
            // Handed over even when the badge test below takes the flag back.
            KxQuorvel::setPushNotificationPayload(*it);
        }
    }
    auto& app = ui::Application::shared();
    // The badge decides the flag. With a payload and badge 2 it stays true; with a payload and
    // badge 0 it ends false and the push mode is not set.
    if (app.applicationIconBadgeNumber() != 0) {
        didReceivePushNotification_ = true;
        app.setApplicationIconBadgeNumber(0);
    } else {
        // A payload alone does not count as opened from a notification.
        app.setApplicationIconBadgeNumber(0);
        didReceivePushNotification_ = false;
    }
    if (didReceivePushNotification_) KxQuorvel::setPushReceivedMode();
    // Going through 1 makes the last write a real change even when the badge was already 0. Both
    // writes must follow the test above, which needs the number found at launch.
    app.setApplicationIconBadgeNumber(1);
    app.setApplicationIconBadgeNumber(0);
}

// --- the launch URL ---

std::optional<std::string> PurrvoAppDelegate::getAppIDFromOpenUrl(const std::string&) { return std::nullopt; }

void PurrvoAppDelegate::handleUrl(const std::optional<std::string>& url, const std::optional<std::string>& sourceApp) {
    if (!url || url->empty()) return;
    // Without a sign-on manager the URL is handled as an ordinary one. The start URL is kept in
    // both cases.
    if (facebookSsoManager_ && facebookSsoManager_->determineIfComingFromFacebookAndLoadSessionData(*url, sourceApp)) {
        isSingleSignOnStart_ = true;
        dontShowMicFixItDialog_ = true;
    }
    startUrl_ = url;
    currentAppID_ = getAppIDFromOpenUrl(*url).value_or("");
}

// --- the "AppLaunched" event ---

std::string PurrvoAppDelegate::launchedVia() const {
    // A notification wins when the launch also came through a URL.
    if (didReceivePushNotification_) return "notification";
    if (didStartViaOpenUrl_) return "grid";
    return "homescreen";
}

void PurrvoAppDelegate::sendAppLaunchedEvent() {
    // A return from single sign-on is not reported as a launch, so handleUrl has to run first.
    if (isSingleSignOnStart_) return;
    KxAnalitics::event(kAppLaunchedEvent, {{kLaunchedViaKey, launchedVia()}});
}

// --- end of the run, memory ---

void PurrvoAppDelegate::applicationWillTerminate() {
    observers_.clear();
    if (didLaunchTheAppAfterExtract_) KxAnalitics::sharedKxAnalitics()->logAppStats();
}

void PurrvoAppDelegate::applicationDidReceiveMemoryWarning() { SoundAnimation::clearStaticContent(); }

// --- the interstitial timing rule ---

bool PurrvoAppDelegate::canShowInterstitialAd() {
    auto childModeSetting = KxSettingsController::settingChildMode();
    if (childModeSetting && childModeSetting->value()) return false;
    const double interval = RivuDodiRidi::sharedRivuDodiRidi().fullScreenAdsTimespan();
    // An interval under 5 turns the ads off, including an interval of 0.
    if (interval < 5) return false;
    const double last = foundation::UserDefaults::standard().doubleForKey(kLastFullScreenAdDefaultsKey);
    // A missing key reads as 0, so a device that has shown no ad yet passes here.
    if (last < 100.0) return true;
    const double now = nowSinceReferenceDate();
    // A last time in the future means the clock was set back; without this test ads would wait
    // until it caught up.
    if (last > now) return true;
    // Strictly later: with last 1000 and interval 60, a time of 1060 is refused and 1061 allowed.
    return last + interval < now;
}

void PurrvoAppDelegate::resetInterstitialAdTime() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setDouble(nowSinceReferenceDate(), kLastFullScreenAdDefaultsKey);
    defaults.synchronize();
}
