// The application delegate's launch checks, push handling, launch URL,
// "AppLaunched" event and interstitial timing rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/app/ZibboApp.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/sharing/youtube/KxYouTubeSessionData.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/AlertView.h"
#include "platform/services/RemoteNotifications.h"
#include "platform/security/Keychain.h"
#include "platform/web/CookieStore.h"
#include "support/GridHookFakes.h"
#include "support/ScopedAppContext.h"
#include "support/StartedApp.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using foundation::UserDefaults;
using json = nlohmann::json;

// Subtracting this from Clock::now() gives times on the scale in which "fsats" is stored. The
// interval tests compute their last-ad times that way; mixing the two scales would shift every
// difference by this constant.
constexpr double kRef = PurrvoAppDelegate::kReferenceDate1970;

// Starts the whole app for each test and ends it again afterwards. Tests that check a flag over
// several table rows make their own PurrvoAppDelegate per row, because such flags live in the
// delegate object; `delegate` is the one the started app uses.
class AppDelegateTest : public testing::Test {
protected:
    // The app as the main command starts it, over the test's device (its
    // keychain folder, the analytics client recorded); in its context the
    // grid's analytics hook as a stand-in.
    void SetUp() override {
        // The keychain folder and the analytics sink are set before the start, so that whatever
        // the start stores or logs already goes to the test's own places.
        security::Keychain::setFolder(keychainFolder.path());
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
        // A fatal failure inside start() leaves only that function. The macro makes SetUp() return
        // as well, so `started.delegate` is not read after a failed start.
        ASSERT_NO_FATAL_FAILURE(
            started.start("iphone-retina", [](foundation::Context&) { zbtest::installGridAnalytics(); }));
        delegate = started.delegate;
    }
    void TearDown() override {
        // PushWhileRunningIgnoresValuesOfTheWrongType counts the open alerts, so none may outlive
        // the test that opened it.
        for (const auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        // The fixture gives up its reference first, so that it does not keep the delegate alive
        // while the app is being ended.
        delegate.reset();
        started.end();
    }

    static fs::path documents(const std::string& name) { return foundation::AppHome::documents() / name; }
    static fs::path gridFile() { return KxAppsGrid::dataFilePath(); }
    // A cached grid with a fresh date; a forced refresh makes it old.
    static void writeFreshGrid() {
        // The tests look only at whether this file exists and at its date, so an empty JSON object
        // is content enough.
        zbtest::writeFile(gridFile(), "{}");
        // An ASSERT in a helper leaves the helper, not the calling test: the test goes on with the
        // failure recorded.
        ASSERT_TRUE(KxFileLib::setFileModificationDate(gridFile().string(), foundation::Clock::now()));
    }
    // Tests for equality with the marker date, not for "older than": a forced refresh is
    // recognised by this one fixed date.
    static bool gridMadeStale() {
        return KxFileLib::getFileModificationDate(gridFile().string()) == KxFileLib::kOldFileDate;
    }
    // The news manager's last news file, dated now; whether it took the old date.
    static void writeFreshNews() {
        zbtest::writeFile(KxNewsState::dataFilePath(), "{}");
        ASSERT_TRUE(KxFileLib::setFileModificationDate(KxNewsState::dataFilePath(), foundation::Clock::now()));
    }
    // Both the display check and the version check give the news file the old date and leave it in
    // place, so this test of the date serves both. The grid file is deleted by the version check
    // and needs a test of existence there.
    static bool newsMadeStale() {
        return KxFileLib::getFileModificationDate(KxNewsState::dataFilePath()) == KxFileLib::kOldFileDate;
    }
    // Reduces the recorded events to name and parameters, so that one comparison with an expected
    // vector covers content, order and count, and an unexpected extra event fails it too.
    std::vector<std::pair<std::string, json>> events() const {
        std::vector<std::pair<std::string, json>> out;
        for (const auto& e : sink->events()) out.emplace_back(e.name, e.parameters);
        return out;
    }

    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    // Declared before `started` and therefore destroyed after it: the folder object outlives the
    // app that uses it.
    zbtest::TempDir keychainFolder;
    zbtest::StartedApp started;
    std::shared_ptr<PurrvoAppDelegate> delegate;
};

TEST_F(AppDelegateTest, DelegateIsReachedThroughTheApplication) {
    EXPECT_EQ(PurrvoAppDelegate::getDelegate(), delegate);
    // The fixture still holds the delegate here, so an empty result shows that getDelegate() asks
    // the application each time and keeps no reference of its own.
    ui::Application::shared().setDelegate({});
    EXPECT_FALSE(PurrvoAppDelegate::getDelegate());
}

// --- "displayRes.txt" ---

TEST_F(AppDelegateTest, DisplayResolutionChangeForcesTheRefresh) {
    // A refresh is forced only if a readable stored size differs from the current display's. With
    // "960" stored and "iphone-low" selected, 480 differs from 960: grid and news both take the
    // old date and the file becomes "480". With nothing to compare, nothing is forced, but the
    // size is still written.
    struct Case {
        const char* label;
        const char* device;
        std::optional<std::string> stored;  // none: no file
        bool forced;
        std::string after;
    };
    const Case cases[] = {
        {"first launch", "iphone-retina", std::nullopt, false, "960"},
        {"same display", "iphone-retina", "960", false, "960"},
        {"retina backup on a low-resolution phone", "iphone-low", "960", true, "480"},
        {"phone backup on a tablet", "ipad", "480", true, "1024"},
        {"unreadable text counts as missing", "iphone-retina", std::string("\xff\xfe\x39"), false, "960"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Selected before the delegate is made and asked, so that the check compares the stored
        // text with this row's display.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        // The check writes this file in each row, so it must go before a row that stands for a
        // launch without one.
        fs::remove(documents("displayRes.txt"));
        if (c.stored) zbtest::writeFile(documents("displayRes.txt"), *c.stored);
        // Both files are dated anew for each row; the old date left by a forced refresh would
        // otherwise make the next row look forced as well.
        writeFreshGrid();
        writeFreshNews();
        auto d = std::make_shared<PurrvoAppDelegate>();

        d->checkIfDisplayTypeChanged();
        EXPECT_EQ(d->didDisplayTypeChange(), c.forced);
        EXPECT_EQ(gridMadeStale(), c.forced);
        EXPECT_EQ(newsMadeStale(), c.forced);
        EXPECT_EQ(zbtest::readFile(documents("displayRes.txt")), c.after);
    }
}

// --- "bversion.txt" ---

TEST_F(AppDelegateTest, AppVersionChangeForcesTheRefreshAndDropsTheGrid) {
    // Taken from the bundle, so the "same version" row holds when the app's version is raised. The
    // "app updated" row needs only a text that differs from it.
    const std::string version = foundation::Bundle::main().version();
    // A missing file and a different version both force the refresh, but they set different flags:
    // the first is a clean start, the second a version change, and no row has both. This differs
    // from "displayRes.txt", where a missing file forces nothing.
    struct Case {
        const char* label;
        std::optional<std::string> stored;
        bool forced, cleanStart, versionChanged;
    };
    const Case cases[] = {
        {"first launch of the installation", std::nullopt, true, true, false},
        {"same version", version, false, false, false},
        {"app updated", "0.9.0", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(documents("bversion.txt"));
        if (c.stored) zbtest::writeFile(documents("bversion.txt"), *c.stored);
        writeFreshGrid();
        writeFreshNews();
        auto d = std::make_shared<PurrvoAppDelegate>();

        d->checkIfBundleVersionChanged();
        // Existence is checked instead of the date, since a forced refresh leaves no grid file
        // whose date could be read.
        EXPECT_EQ(fs::exists(gridFile()), !c.forced) << "the stored grid is deleted";
        EXPECT_EQ(newsMadeStale(), c.forced);
        EXPECT_EQ(d->isCleanAppStart(), c.cleanStart);
        EXPECT_EQ(d->didAppVersionChange(), c.versionChanged);
        EXPECT_EQ(zbtest::readFile(documents("bversion.txt")), version);
    }
}

// --- push payloads and the badge ---

TEST_F(AppDelegateTest, PushAtLaunchCountsOnlyWithABadge) {
    // The icon badge decides whether the launch counts as opened from a push: a payload with badge
    // 0 does not, badge 1 without a payload does. Options that are null or hold a payload of the
    // wrong type must pass through without an exception.
    struct Case {
        const char* label;
        json options;
        long badge;
        bool opened;
    };
    const json payload = {{"aps", {{"alert", "Hi"}}}, {"pnd", "tracking-7"}};
    // The empty options are spelled json::object(), because empty braces would give a JSON null,
    // which is the separate "no options" case.
    const Case cases[] = {
        {"payload without badge", {{PurrvoAppDelegate::kLaunchOptionsRemoteNotificationKey, payload}}, 0, false},
        {"payload and badge", {{PurrvoAppDelegate::kLaunchOptionsRemoteNotificationKey, payload}}, 3, true},
        {"badge alone", json::object(), 1, true},
        {"no options", nullptr, 0, false},
        {"payload of the wrong type", {{PurrvoAppDelegate::kLaunchOptionsRemoteNotificationKey, "aps"}}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto d = std::make_shared<PurrvoAppDelegate>();
        // Set before the call, which reads the badge and then clears it: in the second row 3 makes
        // the launch count as opened and 0 is left.
        ui::Application::shared().setApplicationIconBadgeNumber(c.badge);
        d->handlePushNotificationsAtLaunch(c.options);
        EXPECT_TRUE(d->canRegisterForPush());
        EXPECT_EQ(d->didReceivePushNotification(), c.opened);
        EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    }
    // The payload's tracking value reached the grid even without a badge.
    ui::Application::shared().setApplicationIconBadgeNumber(0);
    delegate->handlePushNotificationsAtLaunch({{PurrvoAppDelegate::kLaunchOptionsRemoteNotificationKey, payload}});
    // The value comes from "pnd", which stands beside "aps" in the payload, not inside it.
    EXPECT_EQ(RivuDodiRidi::sharedRivuDodiRidi().pushPayloadDataToSend(), std::optional<std::string>("tracking-7"));
}

TEST_F(AppDelegateTest, PushWhileRunningIgnoresValuesOfTheWrongType) {
    // A numeric badge in the payload or a badge on the icon marks the push as opened and
    // suppresses the alert. Otherwise the alert is shown if it is text. So badge 2 gives opened
    // and no alert, while badge "2", being text, is ignored and "Treats!" is shown.
    struct Case {
        const char* label;
        json payload;
        long iconBadge;
        std::optional<std::string> alert;  // the alert shown
        bool opened;
    };
    const Case cases[] = {
        {"alert without badge", {{"aps", {{"alert", "Treats!"}}}}, 0, "Treats!", false},
        {"alert with badge", {{"aps", {{"alert", "Treats!"}, {"badge", 2}}}}, 0, std::nullopt, true},
        {"icon badge alone", {{"aps", json::object()}}, 4, std::nullopt, true},
        {"alert not text", {{"aps", {{"alert", {{"body", "x"}}}}}}, 0, std::nullopt, false},
        {"badge not a number", {{"aps", {{"alert", "Treats!"}, {"badge", "2"}}}}, 0, "Treats!", false},
        {"aps not a dictionary", {{"aps", "alert"}}, 0, std::nullopt, false},
        {"payload not a dictionary", json::array({1, 2}), 0, std::nullopt, false},
        {"null payload", nullptr, 0, std::nullopt, false},
        {"badge null", {{"aps", {{"badge", nullptr}}}}, 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto d = std::make_shared<PurrvoAppDelegate>();
        // The icon badge is a second source beside the payload's own: with 4 on the icon, an empty
        // "aps" still counts as opened.
        ui::Application::shared().setApplicationIconBadgeNumber(c.iconBadge);
        d->applicationDidReceiveRemoteNotification(c.payload);
        auto alerts = ui::AlertView::openAlerts();
        if (c.alert) {
            // Fatal, because the lines after it index alerts[0], which an empty list does not
            // have.
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), "");
            EXPECT_EQ(alerts[0]->message(), *c.alert);
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        // Closed within the row, since the next row counts the open alerts again.
        for (const auto& a : alerts) a->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(d->didReceivePushNotification(), c.opened);
        // The rows that are not opened start with an icon badge of 0, so clearing could not be
        // seen there.
        if (c.opened) {
            EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
        }
    }
}

TEST_F(AppDelegateTest, PushRegistrationFromTheSecondSessionOnce) {
    // Asking needs both a session count of at least 2 and the permission flag: session 1 is too
    // early, session 2 asks, and session 5 without the flag does not.
    struct Case {
        long sessions;
        bool allowed;
        bool asked;
    };
    for (const auto& c : {Case{1, true, false}, Case{2, true, true}, Case{5, false, false}}) {
        SCOPED_TRACE(c.sessions);
        // A launch on a new device: a fresh app context with the hooks.
        zbtest::ScopedAppContext launch;
        zbtest::installGridAnalytics();
        UserDefaults::standard().setInteger(c.sessions, KxSessionCounter::kCountKey);
        auto d = std::make_shared<PurrvoAppDelegate>();
        d->setCanRegisterForPush(c.allowed);
        d->registerForPushIfEnabled();
        // The attempt is observed through the default that registering leaves behind, not through
        // the system's registration.
        EXPECT_EQ(UserDefaults::standard().boolForKey(KxAppsGrid::kPushTriedDefaultsKey), c.asked);
        UserDefaults::standard().removeObjectForKey(KxAppsGrid::kPushTriedDefaultsKey);
    }
}

// --- the launch URL and "AppLaunched" ---

TEST_F(AppDelegateTest, LaunchedViaPrecedence) {
    // The sources are ranked: a Facebook return sends no event at all, then a badge gives
    // "notification" even if a URL came too, then a URL gives "grid", and what remains is
    // "homescreen".
    struct Case {
        const char* label;
        long badge;
        std::optional<std::string> url;
        bool facebookReturn;
        std::optional<std::string> launchedVia;  // none: no event
    };
    const Case cases[] = {
        {"home screen", 0, std::nullopt, false, "homescreen"},
        {"launch URL", 0, "kxzibbo://open?x=1", false, "grid"},
        {"push badge", 2, std::nullopt, false, "notification"},
        {"push badge and URL", 2, "kxzibbo://open", false, "notification"},
        {"return from the Facebook login", 0, "fb4242://authorize#state=s-1&access_token=t", true, std::nullopt},
    };
    // The Facebook return is accepted only for a scheme the app itself declares, so "fb4242" has
    // to be listed here. The bundle is shared, which is why the value is put back at the end.
    foundation::Bundle::main().setInfoValue(
        "CFBundleURLTypes", json::parse(R"([{"CFBundleURLSchemes": ["kxzibbo", "fb4242"]}])"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The whole event list is compared below, so events from the start or from an earlier row
        // must be gone.
        sink->clear();
        auto d = std::make_shared<PurrvoAppDelegate>();
        d->setFacebookSsoManager(std::make_shared<KxFacebookSsoManager>());
        // The state has to equal the one in the URL, "s-1"; without a saved state the URL would be
        // taken for an ordinary launch URL.
        if (c.facebookReturn) KxFacebookSsoManager::saveLoginState("s-1");
        ui::Application::shared().setApplicationIconBadgeNumber(c.badge);
        // The order matters: the badge, the start-by-URL flag and the URL each leave their mark in
        // the delegate, and sendAppLaunchedEvent() comes last because it picks its value from
        // them.
        d->handlePushNotificationsAtLaunch(json::object());
        d->setDidStartViaOpenUrl(c.url.has_value());
        d->handleUrl(c.url, std::string("com.example.source"));
        EXPECT_EQ(d->startUrl(), c.url);
        EXPECT_EQ(d->currentAppID(), "");
        EXPECT_EQ(d->isSingleSignOnStart(), c.facebookReturn);
        EXPECT_EQ(d->dontShowMicFixItDialog(), c.facebookReturn);
        d->sendAppLaunchedEvent();
        if (c.launchedVia) {
            EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{
                                    {"AppLaunched", {{"launchedVia", *c.launchedVia}}}}));
        } else {
            EXPECT_TRUE(events().empty());
        }
    }
    foundation::Bundle::main().setInfoValue("CFBundleURLTypes",
                                            json::parse(R"([{"CFBundleURLSchemes": ["kxzibbo"]}])"));
}

TEST_F(AppDelegateTest, FacebookReturnNeedsTheOwnSchemeAndTheSavedState) {
    foundation::Bundle::main().setInfoValue("CFBundleURLTypes",
                                            json::parse(R"([{"CFBundleURLSchemes": ["kxzibbo", "fb4242"]}])"));
    // A return needs three things together: a login state saved earlier, a declared Facebook
    // scheme, and the same state in the URL. The state may stand in the fragment or in the query,
    // and the scheme is matched without regard to case, as "FB4242" shows.
    struct Case {
        const char* label;
        const char* saved;  // null: no login left the app
        const char* url;
        bool isReturn;
    };
    const Case cases[] = {
        {"no login pending", nullptr, "fb4242://authorize#state=s-1", false},
        {"other app's scheme", "s-1", "fb999://authorize#state=s-1", false},
        {"wrong state", "s-1", "fb4242://authorize#state=s-2", false},
        {"no state", "s-1", "fb4242://authorize#access_token=t", false},
        {"not a facebook scheme", "s-1", "kxzibbo://authorize?state=s-1", false},
        {"return in the fragment", "s-1", "fb4242://authorize/#access_token=t&state=s-1", true},
        {"return in the query", "s-1", "FB4242://authorize?state=s-1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the row before may have left pending, since a rejected URL need not use up
        // the saved state.
        KxFacebookSsoManager::saveLoginState(std::nullopt);
        if (c.saved) KxFacebookSsoManager::saveLoginState(c.saved);
        KxFacebookSsoManager sso;
        EXPECT_EQ(sso.determineIfComingFromFacebookAndLoadSessionData(c.url, std::nullopt), c.isReturn);
        EXPECT_EQ(sso.singleSignOn(), c.isReturn);
        // The same URL is offered a second time to show that the first success used up the saved
        // state, so a repeated URL is refused.
        if (c.isReturn) {
            // A state serves one return.
            EXPECT_FALSE(sso.determineIfComingFromFacebookAndLoadSessionData(c.url, std::nullopt));
        }
    }
    foundation::Bundle::main().setInfoValue("CFBundleURLTypes",
                                            json::parse(R"([{"CFBundleURLSchemes": ["kxzibbo"]}])"));
}

TEST_F(AppDelegateTest, UrlWithoutTextChangesNothing) {
    // No URL and an empty URL are treated alike: neither becomes the start URL.
    delegate->handleUrl(std::nullopt, std::nullopt);
    delegate->handleUrl(std::string(), std::nullopt);
    EXPECT_FALSE(delegate->startUrl());
    EXPECT_EQ(PurrvoAppDelegate::getAppIDFromOpenUrl("kxzibbo://x"), std::nullopt);
}

// --- the interstitial timing rule ---

TEST_F(AppDelegateTest, InterstitialTimingRule) {
    // Read once for the whole table. The wall clock follows the run loop, which does not run in
    // this test, so `now - 60` is still exactly 60 seconds ago when its row is checked.
    const double now = foundation::Clock::now() - kRef;
    // Child mode and an interval below 5 refuse first. After that the time since the last ad must
    // be strictly more than the interval: with 60, an age of 30 or 60 is refused and 61 is
    // allowed. A last ad in the future, age -3600, is allowed, so a clock set back does not block
    // ads for an hour.
    struct Case {
        const char* label;
        bool childMode;
        int interval;
        std::optional<double> last;  // "fsats"; none: never stored
        bool allowed;
    };
    const Case cases[] = {
        {"child mode", true, 60, std::nullopt, false},
        {"interval below 5 s", false, 4, std::nullopt, false},
        {"no interval in the grid", false, 0, std::nullopt, false},
        {"never shown", false, 5, std::nullopt, true},
        {"stored below 100", false, 5, 50.0, true},
        {"interval not yet passed", false, 60, now - 30, false},
        {"exactly the interval", false, 60, now - 60, false},
        {"interval passed", false, 60, now - 61, true},
        {"clock set back after the last ad", false, 60, now + 3600, true},
        {"child mode wins over a clock set back", true, 60, now + 3600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KxSettingsController::settingChildMode()->setValue(c.childMode, false);
        RivuDodiRidi::sharedRivuDodiRidi().setFullScreenAdsTimespan(c.interval);
        // A row without a last time removes the key, so that the time stored by an earlier row is
        // not read in its place.
        if (c.last)
            UserDefaults::standard().setDouble(*c.last, "fsats");
        else
            UserDefaults::standard().removeObjectForKey("fsats");
        EXPECT_EQ(PurrvoAppDelegate::canShowInterstitialAd(), c.allowed);
    }
}

TEST_F(AppDelegateTest, AnAdRestartsTheInterval) {
    RivuDodiRidi::sharedRivuDodiRidi().setFullScreenAdsTimespan(20);
    EXPECT_TRUE(PurrvoAppDelegate::canShowInterstitialAd());
    PurrvoAppDelegate::resetInterstitialAdTime();
    // The stored time can be compared this closely because the clock stands still between the
    // reset and this line.
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleForKey("fsats"), foundation::Clock::now() - kRef);
    // Runs to the exact edge: 20 seconds have passed with an interval of 20, which is not yet more
    // than the interval. Half a second later, 20.5 is, and the ad is allowed.
    foundation::RunLoop::main().runFor(20);  // the wall clock follows the loop
    EXPECT_FALSE(PurrvoAppDelegate::canShowInterstitialAd());
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(PurrvoAppDelegate::canShowInterstitialAd());
}

// --- child mode, termination, memory ---

TEST_F(AppDelegateTest, ChildModeIsTheSetting) {
    int changes = 0;
    // Counts the notifications that changed settings post, which makes a needless write of the
    // same value visible from outside.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "kxsettingchanged", nullptr, [&](const foundation::Notification&) { ++changes; });
    EXPECT_FALSE(delegate->childMode());
    delegate->setChildMode(false);
    EXPECT_EQ(changes, 0) << "an unchanged value is not written";
    delegate->setChildMode(true);
    EXPECT_EQ(changes, 1);
    // The delegate keeps no separate state: its own getter and the setting object must both show
    // the value written through setChildMode().
    EXPECT_TRUE(delegate->isChildModeActive());
    EXPECT_TRUE(KxSettingsController::settingChildMode()->value());
}

// Counts the calls in place of the base class's work, so the test sees whether termination asked
// for the statistics at all.
class CountingAnalitics : public KxAnalitics {
public:
    void logCustomAppStats() override { ++stats; }
    int stats = 0;
};

TEST_F(AppDelegateTest, TerminationEndsObservingAndLogsStatsOnlyAfterTheLaunch) {
    auto analytics = std::make_shared<CountingAnalitics>();
    KxAnalitics::setSharedKxAnalitics(analytics);
    int heard = 0;
    // The delegate takes over the registration and must drop it on termination. The callback
    // writes to a local variable of this test, so it must not be called after the test has ended.
    delegate->keepObserver(foundation::NotificationCenter::defaultCenter().addObserver(
        "KxGridHasBeenLoaded", nullptr, [&](const foundation::Notification&) { ++heard; }));
    delegate->applicationWillTerminate();
    EXPECT_EQ(analytics->stats, 0) << "the launch proper never ran";
    foundation::NotificationCenter::defaultCenter().post("KxGridHasBeenLoaded");
    EXPECT_EQ(heard, 0);
    // Stands for a completed launch. The second termination then logs once, and the total of 1
    // confirms that the first one added nothing.
    delegate->setDidLaunchTheAppAfterExtract(true);
    delegate->applicationWillTerminate();
    EXPECT_EQ(analytics->stats, 1);
}

TEST_F(AppDelegateTest, MemoryWarningDropsTheFrameCache) {
    zbtest::TempDir dir;
    // A real PNG is written, because the loader has to decode the file before there is an image to
    // cache.
    zbtest::writeFile(dir.path() / "f.png", ui::Image::blank(4, 4)->pngData());
    // Caching is switched on before the load, so that the loaded image goes into the cache.
    SoundAnimation::enableImageCache(true);
    ASSERT_TRUE(SoundAnimation::loadCachedImageWithPath((dir.path() / "f.png").string()));
    // Without a filled cache beforehand, the last check would pass even if the memory warning
    // dropped nothing.
    ASSERT_TRUE(SoundAnimation::imageCache());
    delegate->applicationDidReceiveMemoryWarning();
    EXPECT_FALSE(SoundAnimation::imageCache());
}

}  // namespace

namespace {

// "Clear login data" ends the video host's session: its keychain item and
// the cookies of its account host, nothing else.
TEST_F(AppDelegateTest, ClearingLoginDataLogsOutOfYouTube) {
    zbtest::TempDir keychain;
    security::Keychain::setFolder(keychain.path());
    // The cookies to delete are found by the host of this URL, so it has to match the domain of
    // the "SID" cookie below.
    foundation::Config::shared().setValue("/youtube/oauthBaseURL", "https://accounts.example.com");
    auto& session = KxYouTubeSessionData::instance();
    session.setAccessToken(std::string("a"));
    session.setRefreshToken(std::string("r"));
    session.setExpiryDate(foundation::Clock::now() + 3600);
    // Writes the session to the keychain now; otherwise the later load() would find nothing
    // whether or not the reset had deleted the item.
    session.saveNow();
    web::CookieStore::shared().setCookie({"SID", "1", "accounts.example.com", "/", false});
    // Belongs to the parent domain. A browser would send it to the account host too, but the reset
    // removes only cookies set for that host itself, so this one has to stay.
    web::CookieStore::shared().setCookie({"PREF", "2", ".example.com", "/", false});
    UserDefaults::standard().setBool(true, PurrvoAppDelegate::kClearLoginDataDefaultsKey);
    ASSERT_TRUE(delegate->shouldResetSettings());
    delegate->resetAllSettings();
    EXPECT_FALSE(session.accessToken());
    // The check before this covers the values in memory; loading again shows that the stored item
    // cannot bring the tokens back.
    session.load();
    EXPECT_FALSE(session.refreshToken()) << "the stored item is gone";
    ASSERT_EQ(web::CookieStore::shared().cookies().size(), 1u);
    EXPECT_EQ(web::CookieStore::shared().cookies()[0].name, "PREF");
    // The reset switches its own request off, so the login data is cleared once and not at each
    // following launch.
    EXPECT_FALSE(delegate->shouldResetSettings());
}

}  // namespace
