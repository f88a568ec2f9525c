#pragma once

// The application delegate: the root object of the app, reached by every
// part through PurrvoAppDelegate::getDelegate(). It lets the first-run
// preparation run when frames or sounds are missing, then performs the
// launch: its steps of the app's launch order (LaunchOrder.h), which create
// the process-wide objects, build the main screen and send "AppLaunched". It reacts to every grid load, starts
// the ad preparation once per process, and performs or receives the launch
// checks: the display
// and version checks ("displayRes.txt", "bversion.txt" in Documents), push
// payloads and the badge, push registration, the launch URL, the
// interstitial timing rule, the "AppLaunched" event, termination and the
// memory warning. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/startup/KxConvertOnStartViewController.h"
#include "Classes/startup/LaunchOrder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

class KxFacebookSsoManager;
class KxReachabilityObserver;
class KxUINavigationController;
class PurrvoViewController;

class PurrvoAppDelegate : public ui::ApplicationDelegate,
                          public KxConvertOnStartDelegate,
                          public ui::NavigationControllerDelegate,
                          public std::enable_shared_from_this<PurrvoAppDelegate> {
public:
    // The library version the app is built against.
    static constexpr const char* kRequiredLibVersion = "2.24.5";
    // Posted (no object) on every grid load for the main screen, and on the
    // first one for its optional offers hook.
    static constexpr const char* kGridHasBeenLoadedForScreenNotification = "kxn_gridHasBeenLoaded";
    static constexpr const char* kUpdateAppProviderOffersNotification = "kxn_updateAppProviderOffers";
    // Delays of the ad preparation's calls, seconds.
    static constexpr double kInterstitialSetUpDelay = 3.0;
    static constexpr double kAdRewardsDelay = 2.0;
    static constexpr double kFloaterAdsDelay = 3.0;
    static constexpr double kBackgroundDownloadDelay = 10.0;
    // The launch options' keys.
    static constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
    static constexpr const char* kLaunchOptionsSourceApplicationKey = "UIApplicationLaunchOptionsSourceApplicationKey";
    static constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
    static constexpr const char* kLaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";
    // Documents files of the launch checks (plain UTF-8, no line end).
    static constexpr const char* kDisplayResFile = "displayRes.txt";
    static constexpr const char* kBundleVersionFile = "bversion.txt";
    // User default: time of the last full-screen ad, seconds since 2001.
    static constexpr const char* kLastFullScreenAdDefaultsKey = "fsats";
    static constexpr const char* kClearLoginDataDefaultsKey = "clear_login_data";
    // The "AppLaunched" event and its one parameter.
    static constexpr const char* kAppLaunchedEvent = "AppLaunched";
    static constexpr const char* kLaunchedViaKey = "launchedVia";
    // Seconds from 1970 to the reference date 2001-01-01 00:00 UTC.
    static constexpr double kReferenceDate1970 = 978307200.0;

    PurrvoAppDelegate();
    ~PurrvoAppDelegate() override;

    // The shared application's delegate; none until one is installed.
    static std::shared_ptr<PurrvoAppDelegate> getDelegate();

    // --- launch ---
    // Keeps the options and lets the first-run preparation run first when
    // anything is missing (the launch then waits for KxConvertOnStartDone);
    // else launches at once.
    bool applicationDidFinishLaunchingWithOptions(const nlohmann::json& launchOptions);
    // The first-run gate: YES when preparation jobs were started, or when
    // another instance on the home prepares: this one shows the first-run
    // screen while it waits for the home's first-run lock, then decides
    // afresh (launching at once when the other prepared everything).
    bool convertFilesOnStart();
    // Every preparation job succeeded: the launch with the kept options.
    void KxConvertOnStartDone() override;
    // The launch proper: the delegate's steps of kLaunchOrder, in its order.
    // Always YES.
    bool launchTheApp(const nlohmann::json& launchOptions);
    // Under the home's first-run lock: the jobs started on the shown
    // first-run screen (true), or, with nothing to do, the lock let go (false).
    bool startNeededTasks(const std::shared_ptr<KxConvertOnStartViewController>& screen);
    // The storage folders' and cached folders' do-not-backup state; the
    // caches lose what a video export cut off by the last run left.
    void manageCachesMigration();
    // Builds the main screen for an app ID (none: ""): `screen` when given
    // (a test's own kind of main screen), else the app's own.
    void initMainView(const std::optional<std::string>& appID, std::shared_ptr<PurrvoViewController> screen = nullptr);
    // The window shows the navigation controller (and the main screen at its
    // root hears that it is shown); the first-run screen goes.
    void showMainView();
    static void switchToAppID(const std::string& appID);
    // The navigation controller showed a screen: the main screen hears of it
    // (PurrvoViewController::navigationControllerDidShowMe).
    void navigationControllerDidShowViewController(ui::NavigationController& nav, ui::ViewController& vc,
                                                   bool animated) override;
    std::shared_ptr<PurrvoViewController> getMainViewController() const;
    // The first-run screen while preparation runs (none otherwise).
    const std::shared_ptr<KxConvertOnStartViewController>& convertOnStartViewController() const {
        return convertOnStart_;
    }
    // The first-run jobs run: they have started, the launch proper has not
    // followed them yet, and none has failed (after a failure nothing more
    // comes of them).
    bool isPreparingFirstRun() const;
    // This start waited for the first-run lock another start held and then
    // found nothing left to prepare: the other prepared the home meanwhile
    // (usedAnotherStartsPreparation), or the home had been prepared before
    // and the other only held the lock (foundPreparedAfterWaiting).
    bool usedAnotherStartsPreparation() const { return usedAnotherStartsPreparation_; }
    bool foundPreparedAfterWaiting() const { return foundPreparedAfterWaiting_; }

    // Observes the launch: each step's name as it begins ("launch.1" ..
    // "launch.29" and the named sub-steps); tests only.
    void setLaunchStepObserver(std::function<void(const std::string&)> observer) {
        launchStepObserver_ = std::move(observer);
    }
    // The launch sends standard output and error to "/dev/null"; tests that
    // keep their output switch this off.
    void setRedirectsStandardStreams(bool on) { redirectsStandardStreams_ = on; }

    // --- grid loads and ads ---
    // Every "KxGridHasBeenLoaded": first-load actions, the screen's notice,
    // the ad preparation, the gallery check and the promo download.
    void gridHasBeenLoaded(const foundation::Notification& notification);
    // Once per process, after the first grid load.
    void startPrecachingAds();
    // The interstitial controller gets the grid's providers and the main
    // screen when the timing rule allows ads; the first load once.
    void initKxInterstitialAds();
    void initKxAdRewards() {}
    void initKxFloaterAds() {}
    void backgroundResourceDownload() {}
    void checkGCRewardsStatus() {}
    // Whether the ad preparation and the first interstitial load have run
    // in this launch (per app context).
    static bool adPreparationStarted();
    static bool firstInterstitialLoadStarted();

    // Clears every social login and sets "clear_login_data" back to NO.
    void resetAllSettings();
    static bool canShowPopUpAlert();
    static void resetPopUpAlertTime();
    static bool doesAlertViewExist();

    // --- screens and orientation ---
    // The navigation controller's top screen, then down the presented ones.
    ui::ViewController* topViewController() const;
    bool shouldAutorotateToInterfaceOrientationRule(ui::InterfaceOrientation o) const;
    unsigned supportedInterfaceOrientations() const;
    unsigned supportedInterfaceOrientationsForWindowRule() const;
    bool shouldAutorotate() const { return true; }
    std::optional<unsigned> supportedInterfaceOrientationsForWindow(ui::Window*) override {
        return supportedInterfaceOrientationsForWindowRule();
    }
    std::optional<bool> shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override {
        return shouldAutorotateToInterfaceOrientationRule(o);
    }

    // --- child mode and settings ---
    // The "child_mode" setting.
    bool childMode() const;
    // Writes the setting only when the value differs.
    void setChildMode(bool on);
    bool isChildModeActive() const { return childMode(); }
    // The user default "clear_login_data" as a boolean.
    bool shouldResetSettings() const;

    // --- launch checks ---
    // Both the grid's and the news's last checks invalidated: the next grid
    // check fetches both.
    void pushForceGridNewsRefresh();
    // Display resolution of the last launch against this one; a change
    // forces the refresh and sets didDisplayTypeChange.
    void checkIfDisplayTypeChanged();
    // Removes "Grid2.json"; errors are ignored.
    void deleteGridFile();
    // App version of the last launch against this one; a change (or none
    // stored) forces the refresh and deletes the stored grid.
    void checkIfBundleVersionChanged();

    // --- push notifications ---
    // The system's answers to a push registration take one road: the token
    // receiver of the app context (the grid client's registration).
    // From the second session on, once allowed at launch: the grid client
    // asks for a push token.
    void registerForPushNotifications();
    void registerForPushIfEnabled();
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const foundation::Error& error);
    void applicationDidReceiveLocalNotification(const nlohmann::json& notification) {}
    // A push while running: a payload "alert" (text) without a "badge"
    // (number) shows an alert; values of another type count as absent.
    void applicationDidReceiveRemoteNotification(const nlohmann::json& payload);
    void handleLocalNotificationsAtLaunch(const nlohmann::json& launchOptions);
    // The launch's push payload (a dictionary) goes to the library; the run
    // counts as opened from a notification only when the icon had a badge.
    void handlePushNotificationsAtLaunch(const nlohmann::json& launchOptions);

    // --- the launch URL ---
    // The app ID a launch URL names: none in this app.
    static std::optional<std::string> getAppIDFromOpenUrl(const std::string& url);
    // Keeps the URL for the main screen and notes a return from the
    // Facebook login.
    void handleUrl(const std::optional<std::string>& url, const std::optional<std::string>& sourceApp);

    // --- the "AppLaunched" event ---
    // "notification" when opened from a push, else "grid" with a launch URL,
    // else "homescreen".
    std::string launchedVia() const;
    // Sends "AppLaunched" with "launchedVia", unless this launch is a return
    // from the Facebook login.
    void sendAppLaunchedEvent();

    // --- end of the run, memory ---
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning();

    // --- the interstitial timing rule ---
    // No in child mode or with a grid interval below 5 s; yes when no ad was
    // shown yet, or when the last one lies more than the interval in the
    // past, or in the future (a clock set back must not block ads for good).
    static bool canShowInterstitialAd();
    // Now, as the time of the last full-screen ad.
    static void resetInterstitialAdTime();

    // The delegate keeps observers that end with the run (terminate drops them).
    void keepObserver(foundation::ObserverToken token) { observers_.push_back(std::move(token)); }

    // --- accessors ---
    const std::shared_ptr<ui::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> w) { window_ = std::move(w); }
    const std::shared_ptr<ui::ViewController>& appViewController() const { return appViewController_; }
    void setAppViewController(std::shared_ptr<ui::ViewController> vc) { appViewController_ = std::move(vc); }
    KxReachabilityObserver* reachObserver() const { return reachObserver_; }
    const std::shared_ptr<KxUINavigationController>& navController() const { return navController_; }
    void setNavController(std::shared_ptr<KxUINavigationController> nav) { navController_ = std::move(nav); }
    bool didStartViaOpenUrl() const { return didStartViaOpenUrl_; }
    void setDidStartViaOpenUrl(bool v) { didStartViaOpenUrl_ = v; }
    bool gridHasBeenLoaded() const { return gridHasBeenLoaded_; }
    void setGridHasBeenLoaded(bool v) { gridHasBeenLoaded_ = v; }
    bool didReceivePushNotification() const { return didReceivePushNotification_; }
    void setDidReceivePushNotification(bool v) { didReceivePushNotification_ = v; }
    bool didReceiveLocalNotification() const { return didReceiveLocalNotification_; }
    void setDidReceiveLocalNotification(bool v) { didReceiveLocalNotification_ = v; }
    bool canRegisterForPush() const { return canRegisterForPush_; }
    void setCanRegisterForPush(bool v) { canRegisterForPush_ = v; }
    bool isSingleSignOnStart() const { return isSingleSignOnStart_; }
    void setIsSingleSignOnStart(bool v) { isSingleSignOnStart_ = v; }
    bool didDisplayTypeChange() const { return didDisplayTypeChange_; }
    void setDidDisplayTypeChange(bool v) { didDisplayTypeChange_ = v; }
    const std::optional<std::string>& startUrl() const { return startUrl_; }
    void setStartUrl(std::optional<std::string> url) { startUrl_ = std::move(url); }
    const std::string& currentAppID() const { return currentAppID_; }
    void setCurrentAppID(std::string id) { currentAppID_ = std::move(id); }
    bool canStartPrecachingAds() const { return canStartPrecachingAds_; }
    void setCanStartPrecachingAds(bool v) { canStartPrecachingAds_ = v; }
    bool didLaunchTheAppAfterExtract() const { return didLaunchTheAppAfterExtract_; }
    void setDidLaunchTheAppAfterExtract(bool v) { didLaunchTheAppAfterExtract_ = v; }
    bool dontShowMicFixItDialog() const { return dontShowMicFixItDialog_; }
    void setDontShowMicFixItDialog(bool v) { dontShowMicFixItDialog_ = v; }
    bool didAppVersionChange() const { return didAppVersionChange_; }
    void setDidAppVersionChange(bool v) { didAppVersionChange_ = v; }
    bool isCleanAppStart() const { return isCleanAppStart_; }
    void setIsCleanAppStart(bool v) { isCleanAppStart_ = v; }
    const nlohmann::json& appLaunchOptions() const { return appLaunchOptions_; }
    void setAppLaunchOptions(nlohmann::json options) { appLaunchOptions_ = std::move(options); }
    const std::shared_ptr<KxFacebookSsoManager>& facebookSsoManager() const { return facebookSsoManager_; }
    void setFacebookSsoManager(std::shared_ptr<KxFacebookSsoManager> m) { facebookSsoManager_ = std::move(m); }

private:
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> appViewController_;
    bool didStartViaOpenUrl_ = false;
    bool gridHasBeenLoaded_ = false;
    bool didReceivePushNotification_ = false;
    bool didReceiveLocalNotification_ = false;
    bool canRegisterForPush_ = false;
    bool isSingleSignOnStart_ = false;
    bool didDisplayTypeChange_ = false;
    KxReachabilityObserver* reachObserver_ = nullptr;
    std::shared_ptr<KxUINavigationController> navController_;
    std::optional<std::string> startUrl_;
    std::string currentAppID_;
    bool canStartPrecachingAds_ = false;
    bool didLaunchTheAppAfterExtract_ = false;
    bool usedAnotherStartsPreparation_ = false;
    bool foundPreparedAfterWaiting_ = false;
    bool dontShowMicFixItDialog_ = false;
    bool didAppVersionChange_ = false;
    bool isCleanAppStart_ = false;
    nlohmann::json appLaunchOptions_;
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager_;
    std::vector<foundation::ObserverToken> observers_;
    std::shared_ptr<KxConvertOnStartViewController> convertOnStart_;
    std::function<void(const std::string&)> launchStepObserver_;
    bool redirectsStandardStreams_ = true;

    // One step of the launch, and the steps that take more than a line.
    void runLaunchStep(LaunchStep s, const nlohmann::json& launchOptions);
    void quietStandardStreams();
    void checkLibraryVersion();
    void observeGridLoads();
    void startAnalyticsSession();
    void takeLaunchUrl(const nlohmann::json& launchOptions);

    void step(const std::string& name) {
        if (launchStepObserver_) launchStepObserver_(name);
    }
};
