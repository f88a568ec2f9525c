/*
 * Runs the application's launch and answers the app-level callbacks around it. Launching first
 * passes a gate that puts up a preparation screen when work is pending or another instance holds
 * the preparation lock; otherwise, or once that screen is done, the launch walks kLaunchOrder and
 * runs the delegate's steps through one switch. Later steps lean on flags set by earlier ones: the
 * version check settles whether this is a clean start before the conversion tracker reads it, and
 * the launch URL is taken before the main screen is built. After that, grid-load notifications
 * drive push registration, gallery and promo downloads and the staggered ad set-up.
 */
#include "Classes/startup/PurrvoAppDelegate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "Classes/ads/KxConvTracker.h"
#include "Classes/ads/KxDororuvoAdManager.h"
#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/character/MewzieViewController.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/promo/KxMediaPromo.h"
#include "Classes/promo/VandrelNews.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/ExportPlacing.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/sharing/renren/KxRenrenSessionManager.h"
#include "Classes/sharing/twitter/KxVazodAgreementHelper.h"
#include "Classes/sharing/device/KxSystemAccountSharing.h"
#include "Classes/sharing/youtube/KxYouTubeSessionManager.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Analytics/KxAnalyticsIds.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "Classes/promo/KxRateApp.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Events/KxQuorvel.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogFile.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/RemoteNotifications.h"
#include "platform/ui/AlertView.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang tells of sanitizers through __has_feature, GCC through the __SANITIZE_ macros tested
// below. The two conditions are nested because a preprocessor without __has_feature cannot parse
// the call, even behind an &&.
#define ZB_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Defining the macro a second time with the same value is allowed, so a compiler that answers both
// tests still builds.
#define ZB_SANITIZED 1
#endif
#ifdef ZB_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// A Documents text file of the launch checks; none when it is missing or
// not UTF-8 text.
std::optional<std::string> readCheckFile(const char* name) {
    // Both failures end in the same empty result, so the launch checks treat an unreadable file
    // just like one that was never written.
    auto text = foundation::readFile(KxUtils::documentsPath(name));
    if (text.isError() || !foundation::isValidUtf8(*text)) return std::nullopt;
    return text.releaseValue();
}

// Failures are ignored: the next launch then acts as a first one.
void writeCheckFile(const char* name, const std::string& text) {
    (void)foundation::writeFileAtomically(KxUtils::documentsPath(name), text);
}

// Shifts the clock by kReferenceDate1970. The last interstitial's time is both stored and compared
// on this scale; mixing in a raw clock value would break the interval rule.
double nowSinceReferenceDate() { return foundation::Clock::now() - PurrvoAppDelegate::kReferenceDate1970; }

// The payload's "aps" dictionary; null when it is missing or not a dictionary.
const nlohmann::json* apsOf(const nlohmann::json& payload) {
    if (!payload.is_object()) return nullptr;
    auto it = payload.find("aps");
    // The pointer leads into payload itself, so it holds only while the caller keeps that object
    // alive and unchanged.
    return it != payload.end() && it->is_object() ? &*it : nullptr;
}

// The ad preparation and the first interstitial load run once per launch
// (per app context).
struct AdStartFlags {
    // Set by startPrecachingAds before it schedules anything, so that the calls made by later grid
    // loads return at once.
    bool adPreparationStarted = false;
    // Guards only the first load. Providers and delegate are set again on each
    // initKxInterstitialAds call that passes the timing rule.
    bool firstInterstitialLoadStarted = false;
};
AdStartFlags& adStartFlags() { return foundation::Context::current().object<AdStartFlags>(); }


}  // namespace

PurrvoAppDelegate::PurrvoAppDelegate() = default;
PurrvoAppDelegate::~PurrvoAppDelegate() = default;


// Null when no delegate is set or it is of another class, which is why switchToAppID tests the
// result.
std::shared_ptr<PurrvoAppDelegate> PurrvoAppDelegate::getDelegate() {
    return std::dynamic_pointer_cast<PurrvoAppDelegate>(ui::Application::shared().delegate());
}

// --- child mode and settings ---

bool PurrvoAppDelegate::childMode() const { return KxChildMode::isOn(); }

void PurrvoAppDelegate::setChildMode(bool on) { KxChildMode::set(on); }

// A one-shot request: the launch's ResetSettings step reads it, and resetAllSettings sets it back
// to false once the logins are cleared.
bool PurrvoAppDelegate::shouldResetSettings() const {
    return foundation::UserDefaults::standard().boolForKey(kClearLoginDataDefaultsKey);
}

// --- launch checks ---

void PurrvoAppDelegate::pushForceGridNewsRefresh() { KxAppsGrid::pushForceGridNewsRefresh(); }

// Compares the current display string with the one stored by an earlier launch. With nothing
// stored there is nothing to differ from, so the string is saved without raising the flag or
// forcing a grid refresh.
void PurrvoAppDelegate::checkIfDisplayTypeChanged() {
    const std::string current = RivuDodiRidi::getDisplayResolutionStr();
    const std::optional<std::string> stored = readCheckFile(kDisplayResFile);
    if (!stored) {
        writeCheckFile(kDisplayResFile, current);
        return;
    }
    if (*stored == current) return;
    didDisplayTypeChange_ = true;
    pushForceGridNewsRefresh();
    // Stored last: a run cut off before this line still finds the old string next time and asks
    // for the refresh again.
    writeCheckFile(kDisplayResFile, current);
}

void PurrvoAppDelegate::deleteGridFile() { KxAppsGrid::deleteGridFile(); }

// Unlike the display check, a missing file counts as a change here: the grid file is deleted and a
// refresh forced in both cases, and only the flag differs. Stored "1.0" against current "1.1" sets
// didAppVersionChange_, nothing stored sets isCleanAppStart_, and equal versions set neither and
// touch nothing.
void PurrvoAppDelegate::checkIfBundleVersionChanged() {
    const std::string current = KxAppsGridItem::getAppVersion();
    const std::optional<std::string> stored = readCheckFile(kBundleVersionFile);
    if (stored && *stored == current) return;
    pushForceGridNewsRefresh();
    deleteGridFile();
    writeCheckFile(kBundleVersionFile, current);
    if (!stored) isCleanAppStart_ = true;
    else didAppVersionChange_ = true;
}

// --- push notifications ---

void PurrvoAppDelegate::registerForPushNotifications() {
    // Two conditions must hold: the launch's push step has set canRegisterForPush_, and the
    // session count has reached 2. At a count of 1 nothing is asked of the user yet, however often
    // the caller tries.
    if (canRegisterForPush_ && KxSessionCounter::getCount() >= 2)
        RivuDodiRidi::sharedRivuDodiRidi().registerForPushNotifications();
}

void PurrvoAppDelegate::registerForPushIfEnabled() { registerForPushNotifications(); }

// The token goes to whichever receiver the app context holds; without one it is dropped.
void PurrvoAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token) {
    if (auto receiver = foundation::Context::current().find<services::RemoteNotifications::TokenReceiver>())
        receiver->didRegisterForRemoteNotifications(token);
}

// A failure takes the same path as a success, with nullopt in place of the token. The error itself
// is not passed on.
void PurrvoAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(const foundation::Error&) {
    if (auto receiver = foundation::Context::current().find<services::RemoteNotifications::TokenReceiver>())
        receiver->didRegisterForRemoteNotifications(std::nullopt);
}

// A numeric badge decides how the payload is treated, and its mere presence counts, even as 0.
// With an icon badge of 0, an "aps" holding only the alert "Hi" shows that text and changes
// nothing else; with a badge of 1 beside it no alert appears, but the push flag and mode are set
// and the icon is cleared. A badge already on the icon has that second effect too, whatever the
// payload holds.
void PurrvoAppDelegate::applicationDidReceiveRemoteNotification(const nlohmann::json& payload) {
    const nlohmann::json* aps = apsOf(payload);
    const nlohmann::json* badge = nullptr;
    const nlohmann::json* alert = nullptr;
    if (aps) {
        auto b = aps->find("badge");
        if (b != aps->end() && b->is_number()) badge = &*b;
        auto a = aps->find("alert");
        if (a != aps->end() && a->is_string()) alert = &*a;
    }
    if (alert && !badge) {
        auto view = std::make_shared<ui::AlertView>("", alert->get<std::string>(),
                                                    std::weak_ptr<ui::AlertViewDelegate>(), "OK");
        view->show();
    }
    auto& app = ui::Application::shared();
    if (app.applicationIconBadgeNumber() > 0 || badge) {
        didReceivePushNotification_ = true;
        KxQuorvel::setPushReceivedMode();
        app.setApplicationIconBadgeNumber(0);
    }
}

// Only the key's presence counts; its value is not looked at.
void PurrvoAppDelegate::handleLocalNotificationsAtLaunch(const nlohmann::json& launchOptions) {
    if (launchOptions.is_object() && launchOptions.contains(kLaunchOptionsLocalNotificationKey))
        didReceiveLocalNotification_ = true;
}

// Runs before grid loads are observed, so canRegisterForPush_ is in place when the first load asks
// for registration. A payload object is handed to KxQuorvel in any case, but the icon badge alone
// settles didReceivePushNotification_, and with it what launchedVia reports: a payload with an
// icon badge of 3 gives "notification", the same payload with a badge of 0 does not.
void PurrvoAppDelegate::handlePushNotificationsAtLaunch(const nlohmann::json& launchOptions) {
    canRegisterForPush_ = true;
    if (launchOptions.is_object()) {
        auto it = launchOptions.find(kLaunchOptionsRemoteNotificationKey);
        if (it != launchOptions.end() && it->is_object()) {
            didReceivePushNotification_ = true;
            KxQuorvel::setPushNotificationPayload(*it);
        }
    }
    auto& app = ui::Application::shared();
    if (app.applicationIconBadgeNumber() != 0) {
        didReceivePushNotification_ = true;
        app.setApplicationIconBadgeNumber(0);
    } else {
        // A payload alone does not count as opened from a notification.
        app.setApplicationIconBadgeNumber(0);
        didReceivePushNotification_ = false;
    }
    if (didReceivePushNotification_) KxQuorvel::setPushReceivedMode();
    // Both branches above have left the number at 0, so it goes to 1 and back to make a real
    // change of it.
    app.setApplicationIconBadgeNumber(1);
    app.setApplicationIconBadgeNumber(0);
}

// --- the launch URL ---

std::optional<std::string> PurrvoAppDelegate::getAppIDFromOpenUrl(const std::string&) { return std::nullopt; }

// A missing or empty URL leaves all state as it was. Otherwise the URL is kept and currentAppID_
// is set from it; as getAppIDFromOpenUrl finds no ID, that is an empty string, which the MainView
// step then passes to initMainView.
void PurrvoAppDelegate::handleUrl(const std::optional<std::string>& url, const std::optional<std::string>& sourceApp) {
    if (!url || url->empty()) return;
    // A return that resumed a login waiting in this running app is no
    // single-sign-on start.
    if (facebookSsoManager_ && facebookSsoManager_->determineIfComingFromFacebookAndLoadSessionData(*url, sourceApp) &&
        !facebookSsoManager_->resumedWaitingLogin()) {
        // The order of the tests above matters: the manager first looks at the URL and loads its
        // session data, and only then can it say whether a waiting login was resumed.
        isSingleSignOnStart_ = true;
        dontShowMicFixItDialog_ = true;
    }
    startUrl_ = url;
    currentAppID_ = getAppIDFromOpenUrl(*url).value_or("");
}

// --- the "AppLaunched" event ---

std::string PurrvoAppDelegate::launchedVia() const {
    // The push flag is asked first, so a launch with both a notification and a URL counts as
    // "notification".
    if (didReceivePushNotification_) return "notification";
    if (didStartViaOpenUrl_) return "grid";
    return "homescreen";
}

void PurrvoAppDelegate::sendAppLaunchedEvent() {
    // A return from the Facebook login is not counted as a launch. The flag comes from handleUrl,
    // so this step has to stay behind LaunchUrl in the order.
    if (isSingleSignOnStart_) return;
    KxAnalitics::event(kAppLaunchedEvent, {{kLaunchedViaKey, launchedVia()}});
}

// --- end of the run, memory ---

void PurrvoAppDelegate::applicationWillTerminate() {
    observers_.clear();
    // A run that ends while the preparation screen is still up has not reached launchTheApp, whose
    // first step sets this flag, and logs no stats.
    if (didLaunchTheAppAfterExtract_) KxAnalitics::sharedKxAnalitics()->logAppStats();
}

void PurrvoAppDelegate::applicationDidReceiveMemoryWarning() { SoundAnimation::clearStaticContent(); }

// --- the interstitial timing rule ---

bool PurrvoAppDelegate::canShowInterstitialAd() {
    if (KxChildMode::isOn()) return false;
    const double interval = RivuDodiRidi::sharedRivuDodiRidi().fullScreenAdsTimespan();
    // An interval below 5 switches interstitials off altogether, whatever was shown before.
    if (interval < 5) return false;
    const double last = foundation::UserDefaults::standard().doubleForKey(kLastFullScreenAdDefaultsKey);
    // Values this small count as no interstitial recorded yet.
    if (last < 100.0) return true;
    const double now = nowSinceReferenceDate();
    // A stored time ahead of the present means the clock was set back since. Without this line ads
    // would be held off until the clock had caught up.
    if (last > now) return true;
    // The comparison is strict: with an interval of 60 and a last ad at 1000, the answer is still
    // no at 1060 and yes at 1061.
    return last + interval < now;
}

void PurrvoAppDelegate::resetInterstitialAdTime() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setDouble(nowSinceReferenceDate(), kLastFullScreenAdDefaultsKey);
    // Saved at once because the interval runs across launches, not just within this one.
    defaults.synchronize();
}

// --- launch ---

bool PurrvoAppDelegate::applicationDidFinishLaunchingWithOptions(const nlohmann::json& launchOptions) {
    // The app schedules no local notifications, so there are none to cancel.
    step("gate.cancelLocalNotifications");
    // Kept because the launch may go on much later from the preparation screen's callbacks, which
    // bring no options of their own.
    appLaunchOptions_ = launchOptions;
    if (!window_) window_ = std::make_shared<ui::Window>();
    // True means the launch is put off: the preparation screen is up, and launchTheApp is called
    // later from KxConvertOnStartDone or from the lock's callback.
    if (convertFilesOnStart()) return true;
    return launchTheApp(appLaunchOptions_);
}

// Returns whether the preparation screen took over. Without the lock the screen is shown and
// waits; with the lock and no tasks the caller launches straight away and the screen is never
// shown; with the lock and tasks the screen is shown first and then starts them.
bool PurrvoAppDelegate::convertFilesOnStart() {
    step("gate.convertFilesOnStart");
    auto screen = std::make_shared<KxConvertOnStartViewController>();
    auto show = [this, &screen] {
        // The member keeps the screen alive beyond this function. The delegate is set before any
        // task starts, since KxConvertOnStartDone is what carries the launch on afterwards.
        convertOnStart_ = screen;
        screen->setDelegate(weak_from_this());
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
    };
    if (!screen->tryHoldPreparationLock()) {
        // Another instance prepares this home: its progress is not this
        // screen's, which waits at the start and then uses what it made.
        show();
        // The wait may outlast the delegate or the screen. With weak references the callback gives
        // up when either is gone, instead of keeping both alive.
        std::weak_ptr<PurrvoAppDelegate> weak = weak_from_this();
        std::weak_ptr<KxConvertOnStartViewController> weakScreen = screen;
        screen->waitForPreparationLock([weak, weakScreen] {
            auto self = weak.lock();
            auto held = weakScreen.lock();
            // The tasks are looked at afresh once the wait is over, since the other instance may
            // have done them or may have stopped half way. If some remain they start here, and the
            // launch then follows from KxConvertOnStartDone instead of from this callback.
            if (!self || !held || self->startNeededTasks(held)) return;
            if (held->preparedWhileWaiting()) self->usedAnotherStartsPreparation_ = true;
            else self->foundPreparedAfterWaiting_ = true;
            self->launchTheApp(self->appLaunchOptions_);
        });
        return true;
    }
    if (!screen->hasTasksToDo()) return false;
    show();
    screen->startTasks();
    return true;
}

// Expects the preparation lock to be held. True means that tasks were started and the launch must
// wait for them; false means that the caller should launch now.
bool PurrvoAppDelegate::startNeededTasks(const std::shared_ptr<KxConvertOnStartViewController>& screen) {
    if (!screen->hasTasksToDo()) {
        // Let go before the caller launches, so that another instance waiting for the lock is not
        // held up for the rest of this run.
        screen->letGoOfPreparationLock();
        return false;
    }
    screen->startTasks();
    return true;
}

void PurrvoAppDelegate::KxConvertOnStartDone() { launchTheApp(appLaunchOptions_); }

bool PurrvoAppDelegate::isPreparingFirstRun() const {
    // True from the moment the screen is shown until launchTheApp's first step. A failed
    // preparation ends it too, although the screen is still held then.
    return convertOnStart_ && !didLaunchTheAppAfterExtract_ && !convertOnStart_->failure();
}

// The root's steps are skipped without using up a number, so the names have no gaps: Reached is
// "launch.1", News is "launch.7", and Grid is "launch.8" although GridClient stands between them.
// Moving or adding a delegate step renumbers those after it.
bool PurrvoAppDelegate::launchTheApp(const nlohmann::json& launchOptions) {
    int number = 0;
    for (LaunchStep s : kLaunchOrder) {
        if (isRootLaunchStep(s)) continue;
        step("launch." + std::to_string(++number));
        runLaunchStep(s, launchOptions);
    }
    return true;
}

// The switch has no default, and the root's steps are listed at its end although launchTheApp
// filters them out. That way a compiler can warn when a new LaunchStep has no case here.
void PurrvoAppDelegate::runLaunchStep(LaunchStep s, const nlohmann::json& launchOptions) {
    switch (s) {
        case LaunchStep::Reached: didLaunchTheAppAfterExtract_ = true; return;
        case LaunchStep::AppUuid: KxUtils::appUUID(); return;
        case LaunchStep::QuietStandardStreams: quietStandardStreams(); return;
        case LaunchStep::LibraryVersion: checkLibraryVersion(); return;
        case LaunchStep::CachesMigration: manageCachesMigration(); return;
        case LaunchStep::DisplayCheck: checkIfDisplayTypeChanged(); return;
        case LaunchStep::News: VandrelNews::sharedNews(); return;
        // The grid client, the analytics object, the Facebook login manager
        // and the network counter are the app context's: they are used, not
        // made.
        case LaunchStep::Grid: RivuDodiRidi::sharedRivuDodiRidi(); return;
        case LaunchStep::AnalyticsObject: KxAnalitics::sharedKxAnalitics(); return;
        case LaunchStep::FacebookLogin:
            // Null when the context holds no such manager; handleUrl and resetAllSettings test for
            // that.
            facebookSsoManager_ = foundation::Context::current().find<KxFacebookSsoManager>();
            return;
        case LaunchStep::PushAtLaunch: handlePushNotificationsAtLaunch(launchOptions); return;
        case LaunchStep::VersionCheck: checkIfBundleVersionChanged(); return;
        // Nothing to do here, but the step keeps its place and its number in the sequence.
        case LaunchStep::NetworkCounter: return;
        case LaunchStep::ChildModeParameter:
            // Comes before GridLoadSequence, so that the requests of that sequence already carry
            // the parameter.
            KxAppsGrid::sharedAppsGrid().addOptionalUrlParameter(childMode() ? "1" : "0", "cm");
            return;
        case LaunchStep::NewsCheck: VandrelNews::sharedNews().checkForNewsIfNeeded({}); return;
        // Must come before GridLoadSequence, or a load that finishes early could pass unnoticed
        // and the ads and push registration would wait for the next one.
        case LaunchStep::ObserveGridLoads: observeGridLoads(); return;
        case LaunchStep::GridLoadSequence:
            // Said by the instance that loads the grid, not by every start
            // that makes the grid client (one that only hands a URL on).
            if (!KxHttpProxyHelper::primaryHost())
                foundation::Log::write("No REST host is configured: the grid cannot be requested.");
            KxAppsGrid::sharedAppsGrid().startUpGridLoadSequence();
            return;
        case LaunchStep::StatusBar: ui::Application::shared().setStatusBarHidden(true); return;
        case LaunchStep::Reachability: reachObserver_ = &KxReachabilityObserver::sharedObserver(); return;
        case LaunchStep::ConversionTracker: KxConvTracker::start(isCleanAppStart_); return;
        case LaunchStep::AnalyticsSession: startAnalyticsSession(); return;
        case LaunchStep::Ads: KxDororuvoAdManager::initAds(); return;
        case LaunchStep::ResetSettings:
            // Stands before LaunchUrl in the order. The other way round, session data just loaded
            // from a Facebook return would be cleared again.
            if (shouldResetSettings()) resetAllSettings();
            return;
        case LaunchStep::LaunchUrl: takeLaunchUrl(launchOptions); return;
        case LaunchStep::MainView: initMainView(currentAppID_); return;
        case LaunchStep::MainViewLaunchUrl:
            if (auto screen = getMainViewController()) screen->setDidStartViaOpenURL(didStartViaOpenUrl_);
            return;
        case LaunchStep::ShowWindow: showMainView(); return;
        case LaunchStep::AppLaunchedEvent: sendAppLaunchedEvent(); return;
        case LaunchStep::Launched: return;
        case LaunchStep::ProcessSettings:
        case LaunchStep::Audio:
        case LaunchStep::RecorderHooks:
        case LaunchStep::GridClient:
        case LaunchStep::Analytics:
        case LaunchStep::NetworkActivity:
        case LaunchStep::InfoScreens:
        case LaunchStep::ScreenHooks: return;  // the app context's
    }
}

void PurrvoAppDelegate::quietStandardStreams() {
    // When redirection is off, the log destination stays as it was too, not only the two streams.
    if (!redirectsStandardStreams_) return;
    // Writes out what is buffered while both streams still lead to their original targets.
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef ZB_SANITIZED
    // In a sanitizer build the sanitizers' reports (a leak found at the
    // end, say) still reach the error output the process was started with.
    static const int reports = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // The duplicate is taken before standard error is reopened below, at descriptor 3 or higher to
    // stay clear of the standard three, and it closes on exec. Being static it is made once per
    // process, so a second launch in the same process still reports to the original output and not
    // to /dev/null.
    if (reports >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reports)));
#endif
    if (!std::freopen("/dev/null", "w+", stderr)) { /* nowhere left to say so */ }
    if (!std::freopen("/dev/null", "w+", stdout)) { /* nowhere left to say so */ }
    // The log lines from now on go to the home's log file, which stands in
    // for the system log that no redirection silences. Where it cannot be
    // opened they are lost, as the redirection would have them.
    if (auto file = foundation::LogFile::open(foundation::LogFile::inHome(foundation::AppHome::home())))
        foundation::LogFile::install(file.releaseValue());
}

void PurrvoAppDelegate::checkLibraryVersion() {
    // The versions must be equal; a newer library is refused just like an older one.
    if (KxQuorvel::getLibVersion() == kRequiredLibVersion) return;
    foundation::Log::write("PurrvoAppDelegate: library version " + KxQuorvel::getLibVersion() + ", " +
                           kRequiredLibVersion + " required");
    // QuietStandardStreams has run by now, so with redirection on, the line explaining this abort
    // is found in the home's log file and not on standard error.
    std::abort();
}

void PurrvoAppDelegate::observeGridLoads() {
    // A strong reference in the handler would keep the delegate alive for as long as the observer
    // stays registered.
    std::weak_ptr<PurrvoAppDelegate> weak = weak_from_this();
    keepObserver(foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridHasBeenLoadedNotification, nullptr,
        foundation::bindWeak(weak, [](auto& self, const foundation::Notification& n) { self.gridHasBeenLoaded(n); })));
}

void PurrvoAppDelegate::startAnalyticsSession() {
    auto key = KxAnalyticsIds::getAnalyticsId();
    // Without an analytics id no session is started and the service is not touched.
    if (!key) return;
    auto& service = services::AnalyticsService::shared();
    // Both report settings go in before startSession, so that they hold from the session's
    // beginning.
    service.setSessionReportOnCloseEnabled(false);
    service.setSessionReportOnPauseEnabled(false);
    service.startSession(*key);
}

void PurrvoAppDelegate::takeLaunchUrl(const nlohmann::json& launchOptions) {
    // Cleared first, so that every early return leaves the launch counted as one without a URL.
    didStartViaOpenUrl_ = false;
    if (!launchOptions.is_object() || launchOptions.empty()) return;
    std::optional<std::string> url, source;
    auto u = launchOptions.find(kLaunchOptionsURLKey);
    if (u != launchOptions.end() && u->is_string()) url = u->get<std::string>();
    auto a = launchOptions.find(kLaunchOptionsSourceApplicationKey);
    if (a != launchOptions.end() && a->is_string()) source = a->get<std::string>();
    // Set before handleUrl runs. The "AppLaunched" event and the MainViewLaunchUrl step read it
    // later; a value that is not a string counts as no URL at all.
    didStartViaOpenUrl_ = url.has_value();
    if (url) handleUrl(url, source);
}

void PurrvoAppDelegate::showMainView() {
    // navController_ must exist by now: initMainView creates it in the MainView step.
    window_->setRootViewController(navController_);
    window_->makeKeyAndVisible();
    navController_->didShowTopViewController(false);
    // Let go last, once the navigation controller has taken its place as the window's root.
    convertOnStart_.reset();
}

void PurrvoAppDelegate::manageCachesMigration() {
    KxConvertOnStartViewController::manageDoNotBackupState();
    KxUtils::migrateToCachesAndFlagDoNotBackup("YoutubeThumbPreview");
    KxMediaPromo::manageDoNotBackupState();
    // No export runs yet: whatever one cut off by the last run's end left
    // in the caches goes.
    AnimRecording::removeUnfinishedExport();
    // And in the folders scripted runs export into, a placing a kill cut
    // off is finished.
    ExportPlacing::finishRecordedPlacings();
}

// Serves both the launch and a later switchToAppID. The first call creates the navigation
// controller around the screen and returns early; later calls keep that controller and only
// exchange its screens. A screen passed in is used instead of the default one.
void PurrvoAppDelegate::initMainView(const std::optional<std::string>& appID,
                                     std::shared_ptr<PurrvoViewController> screen) {
    step("initMainView");
    KxAnalitics::sharedKxAnalitics();
    // One screen class serves both families; the tablet layout is chosen
    // from the device inside it.
    if (!screen) screen = std::make_shared<MewzieViewController>();
    const std::string id = appID.value_or("");
    SoundAnimation::setDefaultAppID(id);
    // Cleared after the default ID is set, so that content loaded for the previous ID is not
    // carried into the new screen.
    SoundAnimation::clearStaticContent();
    screen->setAppRecordSampleRate();
    AnimRecording::releaseSharedRecording();
    // Stored before the navigation controller gets the screen, because
    // navigationControllerDidShowViewController compares against this member. With the old pointer
    // still here, the new screen's appearance would be ignored.
    appViewController_ = screen;
    currentAppID_ = id;
    VandrelNews::sharedNews().setDelegate(screen);
    if (!navController_) {
        navController_ = std::make_shared<KxUINavigationController>(screen);
        navController_->setDelegate(weak_from_this());
        navController_->setNavigationBarHidden(true);
        navController_->navigationBar()->setBarStyle(ui::BarStyle::BlackTranslucent);
        return;
    }
    // From here on this is a switch within a running app, so the URL the app was started with no
    // longer applies.
    startUrl_.reset();
    // Case does not matter, so "YuleBeard" matches too. Any other ID simply replaces the whole
    // stack with the new screen, animated.
    if (foundation::asciiLower(id) != "yulebeard") {
        navController_->setViewControllers({screen}, true);
        return;
    }
    // Slides the new screen in beneath the current one and then pops back to it. A stack of old
    // and X first becomes new and X without animation; the animated pop then takes X away and
    // uncovers new.
    std::vector<std::shared_ptr<ui::ViewController>> list{screen};
    if (auto* top = navController_->topViewController()) {
        // The list needs shared ownership while topViewController gives a plain pointer, so the
        // owning entry is looked up in the stack by address.
        for (const auto& vc : navController_->viewControllers())
            if (vc.get() == top) list.push_back(vc);
    }
    navController_->setViewControllers(list, false);
    navController_->popToRootViewController(true);
}

void PurrvoAppDelegate::navigationControllerDidShowViewController(ui::NavigationController&, ui::ViewController& vc,
                                                                  bool) {
    // Called for other screens as well; only the current main screen, matched by address, is told
    // that it is showing.
    if (&vc != appViewController_.get()) return;
    step("navigationControllerDidShowMe");
    if (auto screen = getMainViewController()) screen->navigationControllerDidShowMe();
}

void PurrvoAppDelegate::switchToAppID(const std::string& appID) {
    if (auto d = getDelegate()) d->initMainView(appID);
}

// Null until initMainView has stored a screen.
std::shared_ptr<PurrvoViewController> PurrvoAppDelegate::getMainViewController() const {
    return std::dynamic_pointer_cast<PurrvoViewController>(appViewController_);
}

// --- grid loads and ads ---

void PurrvoAppDelegate::gridHasBeenLoaded(const foundation::Notification&) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Only the first load of the run announces the offers and asks for push registration; the
    // notification for the screen below goes out on each load.
    if (!gridHasBeenLoaded_) {
        center.post(kUpdateAppProviderOffersNotification);
        registerForPushIfEnabled();
    }
    center.post(kGridHasBeenLoadedForScreenNotification);
    // Must be set before startPrecachingAds, which returns at once while it is false.
    gridHasBeenLoaded_ = true;
    startPrecachingAds();
    std::weak_ptr<PurrvoAppDelegate> weak = weak_from_this();
    KxMediaGalleryHelper::sharedGalleryHelper().downloadNewContentAndGalleryIfNeeded(
        foundation::bindWeak(weak, [](auto& self) {
            // The screen is asked for when the download is done, not when it starts, so after a
            // switch in between the new main screen gets the call.
            if (auto screen = self.getMainViewController()) screen->mediaGalleryReady();
        }));
    auto& promo = KxMediaPromo::sharedKxMediaPromo();
    promo.setDelegate(getMainViewController());
    promo.scheduleToDownloadPromoVideo();
}

void PurrvoAppDelegate::startPrecachingAds() {
    if (!gridHasBeenLoaded_ || adStartFlags().adPreparationStarted) return;
    adStartFlags().adPreparationStarted = true;
    auto& loop = foundation::RunLoop::main();
    std::weak_ptr<PurrvoAppDelegate> weak = weak_from_this();
    // The plain this is only the target handed to performAfter; the call itself goes through the
    // weak reference, so a delegate gone before the delay ends is not called.
    auto later = [&loop, this, weak](const char* name, double seconds, void (PurrvoAppDelegate::*fn)()) {
        loop.performAfter(this, name, seconds, foundation::bindWeak(weak, fn));
    };
    later("initKxInterstitialAds", kInterstitialSetUpDelay, &PurrvoAppDelegate::initKxInterstitialAds);
    // Loads right away, while the four calls around it wait out their own delays. Their order in
    // time therefore follows from the delay constants and not from the order of these lines.
    KxPremiumAdManager::sharedManager().initAndLoadNewAd();
    later("initKxAdRewards", kAdRewardsDelay, &PurrvoAppDelegate::initKxAdRewards);
    later("initKxFloaterAds", kFloaterAdsDelay, &PurrvoAppDelegate::initKxFloaterAds);
    later("backgroundResourceDownload", kBackgroundDownloadDelay, &PurrvoAppDelegate::backgroundResourceDownload);
}

void PurrvoAppDelegate::initKxInterstitialAds() {
    // When the timing rule refuses, the first-load flag stays unset as well, so a later call can
    // still start that load.
    if (!canShowInterstitialAd()) return;
    auto& controller = KxInterstitialAdsController::sharedController();
    std::vector<std::string> providers;
    // A missing list or one that is not an array leaves providers empty, and entries that are not
    // strings are skipped: "a", 7, "b" gives "a" and "b".
    if (const auto& list = KxAppsGrid::sharedAppsGrid().fullScreenAdProvidersList(); list && list->is_array())
        for (const auto& p : *list)
            if (p.is_string()) providers.push_back(p.get<std::string>());
    controller.setAdProviders(std::move(providers));
    controller.setDelegate(getMainViewController());
    if (!adStartFlags().firstInterstitialLoadStarted) {
        adStartFlags().firstInterstitialLoadStarted = true;
        controller.startLoadingNewAd();
    }
}

bool PurrvoAppDelegate::adPreparationStarted() { return adStartFlags().adPreparationStarted; }
bool PurrvoAppDelegate::firstInterstitialLoadStarted() { return adStartFlags().firstInterstitialLoadStarted; }

void PurrvoAppDelegate::resetAllSettings() {
    if (facebookSsoManager_) facebookSsoManager_->clearSessionData();
    KxVazodAgreementHelper().clear();
    KxYouTubeSessionManager::logout();
    KxRenrenSessionManager::logout();
    KxSystemAccountSharing::logout();
    auto& defaults = foundation::UserDefaults::standard();
    // The request is cleared after the logouts, so a reset cut off half way is done again at the
    // next launch.
    defaults.setBool(false, kClearLoginDataDefaultsKey);
    defaults.synchronize();
}

bool PurrvoAppDelegate::canShowPopUpAlert() { return KxRateApp::canShowPopUpAlert(); }
void PurrvoAppDelegate::resetPopUpAlertTime() { KxRateApp::resetPopUpAlertTime(); }

bool PurrvoAppDelegate::doesAlertViewExist() { return !ui::AlertView::openAlerts().empty(); }

// --- screens and orientation ---

ui::ViewController* PurrvoAppDelegate::topViewController() const {
    // Starts at the top of the navigation stack, or at the main screen while there is no
    // navigation controller, and follows the presented screens to the last one. The result is null
    // when there is nothing to start from.
    ui::ViewController* vc = navController_ ? navController_->topViewController() : appViewController_.get();
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

bool PurrvoAppDelegate::shouldAutorotateToInterfaceOrientationRule(ui::InterfaceOrientation o) const {
    // A tablet may also be held upside down; a phone stays upright. Landscape is refused on both.
    if (foundation::isTablet()) return o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
    return o == ui::InterfaceOrientation::Portrait;
}

unsigned PurrvoAppDelegate::supportedInterfaceOrientations() const { return foundation::isTablet() ? 6u : 2u; }

// Each mask here contains the bits of the screens' mask above: 30 is 16+8+4+2 and covers 6, 26 is
// 16+8+2 and covers 2. A change to either function should keep that overlap.
unsigned PurrvoAppDelegate::supportedInterfaceOrientationsForWindowRule() const { return foundation::isTablet() ? 30u : 26u; }
