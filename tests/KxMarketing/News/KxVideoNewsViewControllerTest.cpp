/*
 * Checks the full-screen video news from download to close. The first fixture loads screens on
 * their own against a loopback server that can cut a download short; the video goes to a temporary
 * file and then to a cache file named after its link, and the screen is ready once the player can
 * open it. The second fixture lets the news manager present the screen over a main screen, so that
 * the store sheet and the closing of both can be followed. Downloads, timers and transitions
 * advance only while the main loop runs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/News/KxVideoNewsViewController.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "support/NewsFixture.h"
#include "support/LoopbackServer.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MoviePlayer.h"
#include "platform/net/ExternalURL.h"
#include "platform/services/ui/StoreProductSheet.h"
#include "platform/foundation/DeviceProfile.h"
#include "support/GeneratedClip.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Screen = KxVideoNewsViewController;
using media::MoviePlayer;

class KxVideoNewsViewControllerTest : public testing::Test {
protected:
    // The clip is made once for the whole suite and then only read. Static pointers hold it
    // because the fixture object itself is created anew for each test.
    static void SetUpTestSuite() {
        clipDir = new zbtest::TempDir();
        zbtest::writeClip(clipDir->path() / "clip.mp4");
        clip = new std::string(zbtest::readFile(clipDir->path() / "clip.mp4"));
    }
    static void TearDownTestSuite() {
        delete clipDir;
        delete clip;
    }
    void SetUp() override {
        // The first answer to a fresh request stops after `cut` bytes.
        server.server.Get("/video.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            server.record(req);
            {
                // Requests are handled on the server's threads, so the list needs the lock while
                // it grows.
                std::lock_guard<std::mutex> lock(mutex);
                ranges.push_back(req.get_header_value("Range"));
            }
            const std::string range = req.get_header_value("Range");
            // For "bytes=4000-" the text after the prefix is "4000-", and stoul stops at the dash
            // and gives 4000. A request without a range starts at 0.
            size_t from = range.rfind("bytes=", 0) == 0 ? std::stoul(range.substr(6)) : 0;
            const std::string& body = *clip;
            if (from > 0) {
                res.status = 206;
                // The last position is inclusive, hence the size minus one: resuming at 4000 in a
                // body of 10000 bytes gives "bytes 4000-9999/10000".
                res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                                                    "/" + std::to_string(body.size()));
            }
            // Taking the value and leaving 0 in one step makes the cut apply to a single answer;
            // the request that resumes is served to its end.
            const size_t stopAt = cut.exchange(0);
            res.set_content_provider(body.size() - from, "video/mp4",
                                     [from, stopAt, &body](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The answer has announced its full length, so ending it
                                         // here looks to the client like a broken transfer, not a
                                         // short file. The offset counts from the start of this
                                         // answer, not of the clip.
                                         if (stopAt && offset >= stopAt) return false;  // the connection drops
                                         size_t n = std::min<size_t>(1000, body.size() - from - offset);
                                         // Shortens the last piece so that exactly `stopAt` bytes
                                         // go out even when that is no multiple of 1000. A cut at
                                         // 4000 sends four full pieces.
                                         if (stopAt) n = std::min(n, stopAt - offset);
                                         sink.write(body.data() + from + offset, n);
                                         return true;
                                     });
        });
        server.server.Get("/garbage.mp4", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("this is not a video at all", "video/mp4");
        });
        server.start();
        struct NoAnalytics : KxAppsGrid::AnalyticsHook {
            void analyticsEvent(const std::string&, const json&) override {}
        };
        foundation::Context::current().provide<KxAppsGrid::AnalyticsHook>(std::make_shared<NoAnalytics>());
        foundation::Context::current().provide<audio::OutputBackend>(audio::TestOutputBackend::create());
        foundation::Context::current().provide(net::ExternalURL::handler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        }));
    }
    KxNewsItem::Ptr item(const std::string& path, const std::string& action = "") {
        return KxNewsItem::newsItemWithDictionary(json{{"videoUrl", server.url(path)}, {"url", action}});
    }
    // Loads a screen and serves the loop until it is ready or its download ended.
    std::shared_ptr<Screen> load(const KxNewsItem::Ptr& i) {
        auto screen = Screen::initWithNewsItem(i);
        screen->loadVideoNews();
        // Loading also ends when it fails, so a returned screen is not necessarily ready and each
        // test has to ask isReadyToDisplay() itself.
        foundation::RunLoop::main().runUntil([&] { return !screen->isLoading(); }, 20.0);
        foundation::RunLoop::main().runFor(0.01);
        return screen;
    }

    static zbtest::TempDir* clipDir;
    static std::string* clip;
    zbtest::LoopbackServer server;
    std::atomic<size_t> cut{0};
    std::mutex mutex;
    std::vector<std::string> ranges;
    std::vector<std::string> opened;
};
zbtest::TempDir* KxVideoNewsViewControllerTest::clipDir = nullptr;
std::string* KxVideoNewsViewControllerTest::clip = nullptr;

TEST_F(KxVideoNewsViewControllerTest, TheVideoLandsUnderItsUrlsDigestAndASecondRunNeedsNoRequest) {
    auto first = load(item("/video.mp4"));
    EXPECT_TRUE(first->isReadyToDisplay());
    const fs::path file = fs::path(Screen::getCacheDLDir()) / (KxURLUtils::sha1StringWithString(server.url("/video.mp4")) + ".mp4");
    EXPECT_EQ(first->getVideoDlPath(), file.string());
    EXPECT_EQ(zbtest::readFile(file), *clip);
    EXPECT_FALSE(fs::exists(Screen::getTempDLDir()));
    // Released first, so the second screen can find the video only on disk. The single hit below
    // shows that it did.
    first.reset();
    auto second = load(item("/video.mp4"));
    EXPECT_TRUE(second->isReadyToDisplay());
    EXPECT_EQ(server.hits(), 1);
}

TEST_F(KxVideoNewsViewControllerTest, ACutDownloadResumesFromThePartialFile) {
    cut = 4000;
    auto first = load(item("/video.mp4"));
    EXPECT_FALSE(first->isReadyToDisplay());
    ASSERT_TRUE(fs::exists(first->getTempDlPath()));
    // The partial file has to survive the failed load at its exact size, because that size becomes
    // the start of the next request's range.
    EXPECT_EQ(fs::file_size(first->getTempDlPath()), 4000u);
    auto second = load(item("/video.mp4"));
    EXPECT_TRUE(second->isReadyToDisplay());
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1], "bytes=4000-");
    EXPECT_EQ(zbtest::readFile(second->getVideoDlPath()), *clip);
}

TEST_F(KxVideoNewsViewControllerTest, AFileThePlayerCannotOpenFailsTheLoadAndGoes) {
    auto screen = load(item("/garbage.mp4"));
    EXPECT_FALSE(screen->isReadyToDisplay());
    // A video left at this path would be taken as already downloaded by the next load, as the
    // first test shows, and the item could never recover.
    EXPECT_FALSE(fs::exists(screen->getVideoDlPath()));
    EXPECT_FALSE(fs::exists(screen->getTempDlPath()));
}

TEST_F(KxVideoNewsViewControllerTest, TheBackgroundPausesTheVideoAndComingBackPlaysIt) {
    auto screen = load(item("/video.mp4"));
    // Asking for the view is what builds the player and starts the video; loading alone does not
    // show it.
    screen->view();
    ASSERT_TRUE(screen->videoPlayer());
    EXPECT_EQ(screen->videoPlayer()->playbackState(), MoviePlayer::PlaybackState::Playing);
    EXPECT_EQ(screen->videoPlayer()->repeatMode(), MoviePlayer::RepeatMode::One);
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The notifications are posted by hand in place of the system, so the screen reacts at once
    // and no loop run is needed between the checks.
    center.post(foundation::AppLifecycle::kWillResignActiveNotification);
    EXPECT_EQ(screen->videoPlayer()->playbackState(), MoviePlayer::PlaybackState::Paused);
    center.post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    EXPECT_EQ(screen->videoPlayer()->playbackState(), MoviePlayer::PlaybackState::Playing);
}

TEST_F(KxVideoNewsViewControllerTest, AnEmptyActionIgnoresTapsAndALinkOpensOutside) {
    auto quiet = load(item("/video.mp4"));
    quiet->view();
    quiet->btnClick()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(quiet->videoPlayer()->playbackState(), MoviePlayer::PlaybackState::Playing);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(quiet->didCloseView());

    auto linked = load(item("/video.mp4", "https://www.example.com/page"));
    linked->view();
    linked->btnClick()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.com/page"});
    EXPECT_TRUE(linked->didCloseView());
    EXPECT_FALSE(fs::exists(Screen::getCacheDLDir())) << "closing deletes the played video";
}

TEST_F(KxVideoNewsViewControllerTest, TheCloseButtonShowsASecondAfterTheScreenAppears) {
    auto screen = load(item("/video.mp4"));
    screen->view();
    // Called directly because this screen is not presented by anyone; the one-second wait for the
    // button starts here.
    screen->viewDidAppear(false);
    EXPECT_TRUE(screen->videoCloseButton()->isHidden());
    // Stops at 0.99 s, and the next step ends at 1.01 s, so the button must appear between the
    // two.
    foundation::RunLoop::main().runFor(0.99);
    EXPECT_TRUE(screen->videoCloseButton()->isHidden());
    foundation::RunLoop::main().runFor(0.02);
    EXPECT_FALSE(screen->videoCloseButton()->isHidden());
}

// A video item shown by the news manager over the main screen of a device,
// as the app shows it.
class VideoNewsOnShowTest : public zbtest::NewsTest {
protected:
    // The number after "id" is the trackId that the lookup route below answers with.
    static constexpr const char* kStoreLink = "http://apps.storefront.example/app/id12345";

    void addRoutes() override {
        zbtest::writeClip(clipFolder.path() / "clip.mp4");
        clipBytes = zbtest::readFile(clipFolder.path() / "clip.mp4");
        server.server.Get("/clip.mp4", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(clipBytes, "video/mp4");
        });
        server.server.Get("/store/lookup", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"resultCount":1,"results":[{"trackName":"Cat Game","trackId":12345}]})",
                            "application/json");
        });
    }
    void SetUp() override {
        // The base set-up comes first: base() below needs its running server.
        NewsTest::SetUp();
        // Raises the session count, since news is refused during the first session.
        KxSessionCounter::increaseCountDidEnterForeground();
        foundation::Context::current().provide<audio::OutputBackend>(audio::TestOutputBackend::create());
        // Sends the store sheet's lookup to the loopback route instead of the real store.
        foundation::Config::shared().setValue(services::StoreProductSheet::kBaseURLSetting, base() + "/store");
    }

    // Loads the video item with the action `action` on `device` and lets the
    // manager present it over the main screen.
    std::shared_ptr<KxVideoNewsViewController> show(const std::string& device, const std::string& action = "") {
        // The device has to be chosen before the window is made, because the window takes its size
        // from the screen bounds.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        ui::Image::clearNamedCache();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        mainScreen = std::make_shared<ui::ViewController>();
        window->setRootViewController(mainScreen);
        // Only one news may show per run, so the display state is cleared before the manager is
        // asked to show this one.
        news().resetNewsDisplayState();
        news().loadVideoNewsWithNewsItem(
            KxNewsItem::newsItemWithDictionary(json{{"videoUrl", base() + "/clip.mp4"}, {"url", action}}));
        auto screen = news().videoNewsView();
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. The
        // `screen &&` keeps a missing screen from being dereferenced in the wait.
        EXPECT_TRUE(screen && runUntil([&] { return screen->isReadyToDisplay(); }));
        EXPECT_TRUE(news().hasPendingNewsToShow());
        news().showPendingNews(mainScreen);
        foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
        EXPECT_EQ(mainScreen->presentedViewController(), screen.get());
        return screen;
    }

    zbtest::TempDir clipFolder;
    std::string clipBytes;
};

// A store link opens the store sheet over the video; when the sheet is done,
// the video screen goes with it and the main screen is back.
TEST_F(VideoNewsOnShowTest, TheVideoScreenClosesWhenTheStoreSheetIsDone) {
    auto screen = show("iphone-retina", kStoreLink);
    ASSERT_TRUE(screen);
    screen->btnClick()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // The sheet is not presented within the tap itself, so the loop runs until it appears, and
    // then for one transition so that it is fully up.
    ASSERT_TRUE(runUntil([&] { return screen->presentedViewController() != nullptr; }));
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    ASSERT_TRUE(screen->appStoreView());
    EXPECT_EQ(screen->presentedViewController(), screen->appStoreView().get());
    EXPECT_FALSE(screen->didCloseView());

    screen->appStoreView()->finish();
    // Two transitions have to fit in: the sheet leaves first, then the video screen beneath it.
    foundation::RunLoop::main().runFor(2 * ui::ViewController::kTransitionDuration);
    EXPECT_FALSE(screen->appStoreView()) << "the sheet is released";
    EXPECT_TRUE(screen->didCloseView());
    EXPECT_EQ(mainScreen->presentedViewController(), nullptr) << "the main screen is back";
    EXPECT_EQ(delegate->closed, 1);
    EXPECT_TRUE(opened->empty()) << "the link went to the sheet only";
}

}  // namespace
