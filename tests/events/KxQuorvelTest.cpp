/*
 * Calls the static KxQuorvel entry points and checks their effect in the classes behind them: the
 * UI switches, the shared grid, the news hooks and the event channels. The fixture makes a new
 * grid the shared one before each test, so a call through KxQuorvel and a read through `grid` meet
 * in the same object. Reporting is checked from the far end, by the request that reaches the
 * loopback server.
 */
#include "EventsFixture.h"
#include "KxMarketing/Events/KxQuorvelInternal.h"
#include "KxMarketing/Events/KxQuorvel.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppLifecycle.h"

using nlohmann::json;

namespace {

class KxQuorvelTest : public zbtest::EventsTest {};

TEST_F(KxQuorvelTest, VersionAndSwitchesForwardToTheUILibrary) {
    EXPECT_EQ(KxQuorvel::getLibVersion(), "2.24.5");
    EXPECT_FALSE(KxQuorvel::statusBarZeroSizeOniOS7());
    KxQuorvel::setStatusBarZeroSizeOniOS7(true);  // on a system of version 7 or later
    EXPECT_TRUE(KxQuorvel::statusBarZeroSizeOniOS7());
    EXPECT_TRUE(KxBaseViewController::statusBarZeroSizeOniOS7());
    // The switches are static, so they are put back to false; otherwise they would still be on for
    // whatever runs next in the process.
    KxQuorvel::setStatusBarZeroSizeOniOS7(false);
    EXPECT_FALSE(KxBaseViewController::statusBarZeroSizeOniOS7());

    KxQuorvel::enableiOS8OrientationForKxWindows(true);
    EXPECT_TRUE(KxVeilpane::isEnablediOS8Orientation());
    KxQuorvel::enableiOS8OrientationForKxWindows(false);
    EXPECT_FALSE(KxVeilpane::isEnablediOS8Orientation());
}

TEST_F(KxQuorvelTest, BannerProvidersComeFromTheGrid) {
    EXPECT_FALSE(KxQuorvel::getBannerAdProviders());
    grid->updateAppsGridWithJSONDict(json{{"adProviderPriority", json::array({"house", "netA"})}}, true);
    EXPECT_EQ(KxQuorvel::getBannerAdProviders(), json::array({"house", "netA"}));
}

TEST_F(KxQuorvelTest, PushReceivedModeMarksTheRunUntilTheAppLeaves) {
    std::vector<bool> waits;
    int newsInvalidated = 0;
    zbtest::installGridNews()->waitLonger = [&](bool on) { waits.push_back(on); };
    zbtest::installNewsHooks()->invalidate = [&] { ++newsInvalidated; };
    auto gridFile = foundation::AppHome::documents() / "Grid2.json";
    std::filesystem::create_directories(gridFile.parent_path());
    // The file is written just now, so an old modification date further down can come from nothing
    // but the push call.
    zbtest::writeFile(gridFile, "{}");

    // A second push is not swallowed as a repeat: it asks for the longer wait and invalidates the
    // news again, which gives two entries in `waits` and a count of 2.
    for (int push = 0; push < 2; ++push) KxQuorvel::setPushReceivedMode();
    EXPECT_EQ(waits, (std::vector<bool>{true, true}));
    EXPECT_EQ(newsInvalidated, 2);
    EXPECT_TRUE(grid->sendRewardedPushParam());
    EXPECT_EQ(grid->gridUrlParameters("kxzibbo", false).value("rp", ""), "true");
    EXPECT_EQ(KxFileLib::getFileModificationDate(gridFile.string()), KxFileLib::kOldFileDate);
    EXPECT_TRUE(KxEventManager::rewardedPushInSession());

    // With no network the session event stays queued, so its rp() can be read from eventsToSend()
    // right after the start.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    ASSERT_TRUE(KxEventManager::startSession());
    EXPECT_TRUE(KxEventManager::sharedManager()->eventsToSend()[0]->rp());
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    EXPECT_FALSE(KxEventManager::rewardedPushInSession());
}

TEST_F(KxQuorvelTest, PushPayloadGoesToTheGrid) {
    KxQuorvel::setPushNotificationPayload(json{{"pnd", "p-1"}});
    EXPECT_EQ(grid->pushPayloadDataToSend(), "p-1");
    // An array has no "pnd" member. It must clear the earlier "p-1" and not leave it to be sent
    // with a later request.
    KxQuorvel::setPushNotificationPayload(json::array());
    EXPECT_FALSE(grid->pushPayloadDataToSend());
}

TEST_F(KxQuorvelTest, GridClickIsReportedAtOnce) {
    serve("GET", "/report/iphone/grid_click");
    startMakerServer();
    // The base ends at "/report" and the reporter adds "/iphone/grid_click", so the joined path
    // has to match the one given to serve().
    grid->setNewsReportingUrl("http://" + server.authority() + "/report");
    KxSessionCounter::increaseCount();
    KxQuorvelInternal::reportGridClickEvent();
    // The request travels while the loop runs. The ASSERT also guards the index below, since
    // seen() would be empty if nothing had arrived.
    ASSERT_TRUE(settle(1));
    auto req = seen()[0];
    EXPECT_EQ(req.path, "/report/iphone/grid_click");
    EXPECT_EQ(req.param("promo_type"), "grid");
    EXPECT_EQ(req.param("newsId"), "<none>");
}

}  // namespace
