// The character screen's surfaces over the real cat screen of the started
// app: the app is put together as the main command does it (ZibboApp), the
// application delegate builds the main screen into its navigation
// controller, and the gallery and the video news open over that screen, on
// a phone and on a tablet.
#include <functional>
#include <string>

#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/promo/VandrelNews.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/Gallery/KxMediaGalleryViewController.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/News/KxVideoNewsViewController.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "KxMarketingUI/SkinTestSupport.h"
#include "character/ScreenFixture.h"
#include "net/LoopbackServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "support/GeneratedClip.h"

namespace {

using nlohmann::json;
using screentest::ScreenTest;

class ScreenInAppTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        skintest::copySkinsInto(resources.path());
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        analytics = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(analytics);
    }
    void TearDown() override {
        services::AnalyticsService::shared().setSink(nullptr);
        skintest::clearOverlays();
        ScreenTest::TearDown();
        net::Reachability::setStatusOverride(std::nullopt);
        foundation::RunLoop::main().runUntilIdle();
    }

    // The app as the main command starts it on `device`, its speaker the
    // test's; the delegate builds the main screen and the window shows its
    // navigation controller.
    void openInApp(const std::string& device = "iphone-retina") {
        skintest::selectDevice(device);
        ui::Image::clearNamedCache();
        // The character's frames in this device's folder.
        for (const auto& f : screentest::folders()) makeFolder(f.name, f.frames);
        ASSERT_NO_FATAL_FAILURE(startApp(device));
        ASSERT_NO_FATAL_FAILURE(openScreenInApp());
        run(1.0);
        // The machine has no microphone: the user closes the screen's alert
        // about it.
        for (auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        ASSERT_FALSE(screen->animationsPaused());
    }
    ui::ViewController* onTop() const { return app->navController()->presentedViewController(); }
    // Serves the loop (loopback exchanges, page loads) on 0.05 s steps of
    // its clock until `done`, for at most `seconds` of that clock.
    static bool serveUntil(const std::function<bool()>& done, double seconds = 10) {
        for (double t = 0; t < seconds; t += 0.05) {
            if (foundation::RunLoop::main().runUntil(done, 0.05)) return true;
            run(0.05);
        }
        return done();
    }

    std::shared_ptr<services::RecordingAnalyticsSink> analytics;
};

// The gallery helper finds a current gallery when the delegate hears of a
// grid load; the delegate tells its main screen, whose video button shows
// with its badge in this run.
TEST_F(ScreenInAppTest, TheVideoButtonShowsOnceTheGalleryIsReady) {
    openInApp();
    ASSERT_TRUE(screen->btnMedia());
    EXPECT_TRUE(screen->btnMedia()->isHidden()) << "no gallery yet";
    screentest::cacheCurrentGallery();
    KxAppsGrid::sharedAppsGrid().setVideoGalleryMaxAge(3600 * 1000);
    const int before = screen->mediaGalleryReadyCalls();

    foundation::Notification loaded;
    loaded.name = KxAppsGrid::kGridHasBeenLoadedNotification;
    loaded.userInfo = {{"isCached", true}};
    app->gridHasBeenLoaded(loaded);
    run(0.1);
    EXPECT_GT(screen->mediaGalleryReadyCalls(), before) << "the delegate told its main screen";
    EXPECT_FALSE(screen->btnMedia()->isHidden()) << "in this run, not the next";
    EXPECT_TRUE(screen->vgBadge());
}

// The promo's link opens the gallery on one video, over the cat: its close
// button leads to the list first, then closes the gallery, and the cat
// answers again.
TEST_F(ScreenInAppTest, AGalleryOpenedOnAVideoClosesThroughTheListBackToTheCat) {
    openInApp();
    screentest::cacheCurrentGallery();
    zbtest::writeFile(KxMediaGalleryHelper::getCachedPlayPath(), "<html>play</html>");
    KxAppsGrid::sharedAppsGrid().setVideoGalleryMaxAge(3600 * 1000);
    KxMediaGalleryHelper::sharedGalleryHelper().downloadNewContentAndGalleryIfNeeded([] {});
    ASSERT_TRUE(screen->canShowMediaPreview());

    screen->showMediaOnMusicVideoId(std::string("kxdororuvoapp://video/abc"));
    run(ui::ViewController::kTransitionDuration + 0.1);
    auto* gallery = dynamic_cast<KxMediaGalleryViewController*>(onTop());
    ASSERT_NE(gallery, nullptr) << "presented over the cat's navigation controller";
    EXPECT_EQ(screen->mediaGalleryScreen(), gallery);
    EXPECT_TRUE(screen->animationsPaused());
    ASSERT_TRUE(serveUntil([&] { return !gallery->web()->isLoading(); }));
    ASSERT_NE(gallery->web()->url().find("play.html?v=abc"), std::string::npos) << gallery->web()->url();

    gallery->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    ASSERT_TRUE(serveUntil([&] { return !gallery->web()->isLoading(); }));
    EXPECT_EQ(gallery->web()->url(), KxMediaGalleryViewController::listUrl()) << "the list, with its parameters";
    EXPECT_EQ(onTop(), gallery) << "still open";

    gallery->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    run(ui::ViewController::kTransitionDuration + 0.1);
    EXPECT_EQ(onTop(), nullptr) << "the gallery is gone";
    EXPECT_EQ(screen->mediaGalleryScreen(), nullptr);
    EXPECT_FALSE(screen->animationsPaused()) << "the cat is back";
    bool reported = false;
    for (const auto& e : analytics->events())
        if (e.kind == services::AnalyticsEvent::Kind::TimedEnd && e.name == "VideoGallery")
            reported = e.parameters == json{{"views", "1-5"}};
    EXPECT_TRUE(reported) << "the play page it opened on counts";
}

// A video news item from the grid, shown by the news manager over the cat
// on every device: the video fills the screen, and closing it brings the
// cat back.
TEST_F(ScreenInAppTest, TheVideoNewsFillsTheScreenOverTheCatOnEveryDevice) {
    zbtest::TempDir clipFolder;
    zbtest::writeClip(clipFolder.path() / "clip.mp4");
    const std::string clip = zbtest::readFile(clipFolder.path() / "clip.mp4");
    zbtest::LoopbackServer server;
    server.server.Get("/clip.mp4", [&clip](const httplib::Request&, httplib::Response& res) {
        res.set_content(clip, "video/mp4");
    });
    server.start();
    // News shows from the second session on.
    foundation::UserDefaults::standard().setInteger(2, KxSessionCounter::kCountKey);
    int round = 0;
    for (const char* device : {"ipad", "iphone5", "iphone-retina"}) {
        SCOPED_TRACE(device);
        openInApp(device);
        auto& news = VandrelNews::sharedNews();
        const std::string stamp = std::to_string(100 + round++);
        news.processNewsData(json{{"timestamp", stamp}, {"newsId", "n-" + stamp}, {"videoUrl", server.url("/clip.mp4")}});
        ASSERT_TRUE(serveUntil([&] { return news.videoNewsView() && onTop() == news.videoNewsView().get(); }))
            << "the news manager shows the video over the main screen";
        auto video = news.videoNewsView();
        EXPECT_TRUE(screen->animationsPaused());
        ASSERT_TRUE(video->videoPlayer());
        const ui::Rect whole = screen->view()->bounds();
        EXPECT_EQ(whole, ui::Screen::bounds()) << "the cat fills the screen";
        EXPECT_EQ(video->view()->bounds(), whole);
        EXPECT_EQ(video->videoPlayer()->view()->frame(), whole) << "the video";
        EXPECT_EQ(video->btnClick()->frame(), whole) << "the tap area";
        const ui::Rect close = video->videoCloseButton()->frame();
        EXPECT_EQ(close.x() + close.width(), whole.width()) << "the close button at the top right";
        EXPECT_EQ(close.y(), 0);

        video->clickCloseButton();
        ASSERT_TRUE(serveUntil([&] { return onTop() == nullptr; }));
        run(0.1);
        EXPECT_FALSE(screen->animationsPaused()) << "the cat is back";
        closeScreen();
        endApp();
        foundation::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
