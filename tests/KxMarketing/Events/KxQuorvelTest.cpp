/*
 * Covers the public entry points and the driver behind them. Static calls are made on the front
 * class and their effect is read back where it lands: in the UI classes, the grid, the news state
 * or the event manager. The driver tests start the library with a delegate that records its
 * callbacks, then move the run loop and post lifecycle notifications. Timing matters there, since
 * the pending news callback and the refresh after a foreground come from the run loop and not from
 * the call itself.
 */
#include "support/EventsFixture.h"
#include "KxMarketing/Events/KxQuorvelInternal.h"
#include "KxMarketing/Events/KxQuorvel.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"

using nlohmann::json;

namespace {

class KxQuorvelTest : public zbtest::EventsTest {};

TEST_F(KxQuorvelTest, VersionAndSwitchesForwardToTheUILibrary) {
    EXPECT_EQ(KxQuorvel::getLibVersion(), "2.24.5");
    EXPECT_FALSE(KxQuorvel::statusBarZeroSizeOniOS7());
    KxQuorvel::setStatusBarZeroSizeOniOS7(true);  // on a system of version 7 or later
    EXPECT_TRUE(KxQuorvel::statusBarZeroSizeOniOS7());
    EXPECT_TRUE(KxBaseViewController::statusBarZeroSizeOniOS7());
    KxQuorvel::setStatusBarZeroSizeOniOS7(false);
    EXPECT_FALSE(KxBaseViewController::statusBarZeroSizeOniOS7());

    KxQuorvel::enableiOS8OrientationForKxWindows(true);
    EXPECT_TRUE(KxVeilpane::isEnablediOS8Orientation());
    KxQuorvel::enableiOS8OrientationForKxWindows(false);
    EXPECT_FALSE(KxVeilpane::isEnablediOS8Orientation());
}

TEST_F(KxQuorvelTest, BannerProvidersComeFromTheGrid) {
    // Before a grid is loaded there is no value at all, which is not the same as an empty list.
    EXPECT_FALSE(KxQuorvel::getBannerAdProviders());
    grid->updateAppsGridWithJSONDict(json{{"adProviderPriority", json::array({"house", "netA"})}}, true);
    EXPECT_EQ(KxQuorvel::getBannerAdProviders(), json::array({"house", "netA"}));
}

TEST_F(KxQuorvelTest, PushReceivedModeMarksTheRunUntilTheAppLeaves) {
    // Both files are created before the push, because the push ages them by changing their
    // modification date, and that needs an existing file.
    auto gridFile = foundation::AppHome::documents() / "Grid2.json";
    std::filesystem::create_directories(gridFile.parent_path());
    zbtest::writeFile(gridFile, "{}");
    zbtest::writeFile(KxNewsState::dataFilePath(), "{}");

    // The flag is cleared at the start of each round, so the second push has to set it again by
    // itself.
    for (int push = 0; push < 2; ++push) {
        KxNewsState::shared().setWaitLongerAtStartup(false);
        KxQuorvel::setPushReceivedMode();
        EXPECT_TRUE(KxNewsState::shared().waitLongerAtStartup());
    }
    EXPECT_EQ(KxFileLib::getFileModificationDate(KxNewsState::dataFilePath()), KxFileLib::kOldFileDate);
    EXPECT_TRUE(grid->sendRewardedPushParam());
    // Building the request parameters also marks the session in the event manager while the grid's
    // flag is set, so this call has a side effect that the later checks can see.
    EXPECT_EQ(grid->gridUrlParameters("kxzibbo", false).value("rp", ""), "true");
    EXPECT_EQ(KxFileLib::getFileModificationDate(gridFile.string()), KxFileLib::kOldFileDate);
    EXPECT_TRUE(KxEventManager::rewardedPushInSession());

    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    ASSERT_TRUE(KxEventManager::startSession());
    EXPECT_TRUE(KxEventManager::sharedManager()->eventsToSend()[0]->rp());
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    EXPECT_FALSE(KxEventManager::rewardedPushInSession());
}

TEST_F(KxQuorvelTest, PushPayloadGoesToTheGrid) {
    KxQuorvel::setPushNotificationPayload(json{{"pnd", "p-1"}});
    EXPECT_EQ(grid->pushPayloadDataToSend(), "p-1");
    // A payload that is not an object clears the value kept from the one before.
    KxQuorvel::setPushNotificationPayload(json::array());
    EXPECT_FALSE(grid->pushPayloadDataToSend());
}

TEST_F(KxQuorvelTest, GridClickIsReportedAtOnce) {
    serve("GET", "/report/iphone/grid_click");
    startMakerServer();
    grid->setNewsReportingUrl("http://" + server.authority() + "/report");
    // The session has to start first; a report logged before it is not recorded.
    KxSessionCounter::increaseCount();
    KxQuorvelInternal::reportGridClickEvent();
    ASSERT_TRUE(settle(1));
    auto req = seen()[0];
    EXPECT_EQ(req.path, "/report/iphone/grid_click");
    EXPECT_EQ(req.param("promo_type"), "grid");
    EXPECT_EQ(req.param("newsId"), "<none>");
}

// Answers with plain values and notes each callback by name, so a test can check which callbacks
// came, in what order and how many.
class RecordingDelegate : public KxQuorvelDelegate {
public:
    std::vector<std::string> calls;
    bool gridAtStartup = false;
    std::optional<std::string> analyticsKey() const override { return std::nullopt; }
    bool shouldShowGridAtStartup() const override { return gridAtStartup; }
    void showPendingNews() override { calls.push_back("pending news"); }
    void gridButtonImageAvailable() override { calls.push_back("grid button"); }
    void showHTMLGrid() override { calls.push_back("grid"); }
};

TEST_F(KxQuorvelTest, DriverGridPathPerFamilyAndMode) {
    EXPECT_EQ(KxQuorvelInternal::gridBasePath(false, false), "/rest/fluffkins/v2/iPhone/");
    EXPECT_EQ(KxQuorvelInternal::gridBasePath(true, false), "/rest/fluffkins/v2/iPad/");
    EXPECT_EQ(KxQuorvelInternal::gridBasePath(false, true), "/rest/fluffkins/v2/iPhone-devel/");
    EXPECT_EQ(KxQuorvelInternal::gridBasePath(true, true), "/rest/fluffkins/v2/iPad-devel/");
}

// Runs the start once per mode, each time as a new process, because a repeated start within one
// process only refreshes. Debug mode shortens the grid refresh from a day to a minute and the push
// token refresh from a week to ten minutes.
TEST_F(KxQuorvelTest, DriverStartsTheLibraryOnceAndRefreshesAfterForeground) {
    // With a manual clock the short steps below land exactly on either side of the 0.2 s delay:
    // 0.19 s is too early, 0.19 + 0.02 = 0.21 s is past it.
    foundation::RunLoop::main().useManualClock(1000.0);
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        newProcess();
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
        // Whether the news was checked since the last look.
        auto checked = [] {
            // Reading also resets the start time to 0, so each call covers only what happened
            // since the one before.
            bool was = KxNewsState::shared().newsCheckStart() != 0;
            KxNewsState::shared().setNewsCheckStart(0);
            return was;
        };
        auto delegate = std::make_shared<RecordingDelegate>();

        KxQuorvel::initWithDelegate(delegate, debug);
        EXPECT_EQ(grid->appsGridBaseURL(), KxQuorvelInternal::gridBasePath(false, debug));
        EXPECT_EQ(grid->appsGridRefreshInterval(), debug ? 60.0 : 86400.0);
        EXPECT_EQ(grid->pushTokenRefreshInterval(), debug ? 600.0 : 604800.0);
        EXPECT_EQ(KxNewsState::shared().debugMode(), debug);
        EXPECT_TRUE(checked());
        EXPECT_TRUE(delegate->calls.empty());
        foundation::RunLoop::main().runFor(0.1);
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"pending news"});

        foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kWillEnterForegroundNotification);
        foundation::RunLoop::main().runFor(0.19);
        EXPECT_FALSE(checked());
        foundation::RunLoop::main().runFor(0.02);
        EXPECT_TRUE(checked()) << "news and grid refresh 0.2 s after the foreground";

        // A second start only refreshes.
        KxNewsState::shared().setDebugMode(!debug);
        // The debug mode was flipped just before: a full start would write the passed value back,
        // while a refresh leaves the flipped one.
        KxQuorvel::initWithDelegate(delegate, debug);
        EXPECT_TRUE(checked());
        EXPECT_EQ(KxNewsState::shared().debugMode(), !debug);
        foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    }
    // The main loop outlives this test, so the steady clock is put back for those that follow.
    foundation::RunLoop::main().useSteadyClock();
}

TEST_F(KxQuorvelTest, DriverGridButtonShowsTheGridOrSaysItIsOffline) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto& driver = KxQuorvelInternal::sharedNetwork();
    driver.startWithDelegate(delegate, false);
    auto button = driver.makeGridButton();
    EXPECT_EQ(button->frame().size.width, 60.0);

    driver.gridButtonPressed();
    EXPECT_EQ(delegate->calls.back(), "grid");
    setReachability(net::Reachability::Status::NotReachable);
    // Offline the press must not reach the delegate. The unchanged number of calls shows this, and
    // an alert appears instead.
    const auto before = delegate->calls.size();
    driver.gridButtonPressed();
    EXPECT_EQ(delegate->calls.size(), before);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "No internet connection");
    alert->pressButton(0);
    ASSERT_EQ(gridAnalytics->events.size(), 2u);
    EXPECT_EQ(gridAnalytics->events[0].first, "GridShow");
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
}

}  // namespace
