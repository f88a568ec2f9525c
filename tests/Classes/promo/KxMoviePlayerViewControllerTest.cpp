/*
 * Drives the movie screen through its public calls and simulated taps, then checks what reaches
 * the delegate, the player, the analytics sink and the link handler. The fixture replaces audio
 * output, child mode, link opening and reachability, and puts a generated clip where the bundled
 * video is looked up. A typical test sets the promo with current(), builds the screen with open(),
 * runs the main run loop for a given time and reads the view tree or the last event. Promo,
 * connection and child mode have to be set before the screen is made, because the tests check its
 * choices right after opening.
 */
#include <gtest/gtest.h>

#include "Classes/promo/KxMediaPromo.h"
#include "Classes/promo/KxMoviePlayerViewController.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MoviePlayer.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Control.h"
#include "platform/services/AnalyticsService.h"
#include "support/ChildModeSwitch.h"
#include "support/GeneratedClip.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Screen = KxMoviePlayerViewController;
using media::MoviePlayer;

// Counts the closings instead of keeping a flag, so an ignored tap (0), one closing (1) and a
// doubled one (2) can be told apart.
struct Closer : KxMoviePlayerDelegate {
    void closeMovie() override { ++closed; }
    int closed = 0;
};

class KxMoviePlayerViewControllerTest : public testing::Test {
protected:
    // The clip is written once for the whole suite and shared, so a test must not change or remove
    // it. It carries the bundled video's file name, which lets the screen find it as an ordinary
    // resource.
    static void SetUpTestSuite() {
        clipDir = new zbtest::TempDir();
        zbtest::writeClip(clipDir->path() / KxMediaPromoInfo::kBundledVideoName);
    }
    static void TearDownTestSuite() {
        delete clipDir;
        clipDir = nullptr;
    }
    void SetUp() override {
        foundation::AppHome::setResources(clipDir->path());
        auto& ctx = foundation::Context::current();
        ctx.provide<audio::OutputBackend>(audio::TestOutputBackend::create());
        ctx.provide<KxChildMode>(childMode);
        // Returning true reports the link as opened. The handler holds the fixture's address, so
        // it must not be called once the test object is gone.
        ctx.provide(net::ExternalURL::handler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        }));
        // A new sink for each test keeps lastEvent() from seeing events of an earlier one.
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
        online(true);
    }
    void TearDown() override {
        // The override is static state, so it is lifted here and does not reach the tests that run
        // later.
        net::Reachability::setStatusOverride(std::nullopt);
    }
    static void online(bool on) {
        net::Reachability::setStatusOverride(on ? net::Reachability::Status::ReachableViaWiFi
                                                : net::Reachability::Status::NotReachable);
    }
    // Each of the three links gets its own host, so the recorded address shows which field the
    // screen used.
    static void current(const std::string& name) {
        auto m = std::make_shared<KxMediaPromoInfo>();
        m->musicVideoName = name;
        m->musicVideoUrl = "http://videos.example/" + name;
        m->musicVideoFullVersionUrl = "http://full.example/" + name;
        m->musicVideoBuyUrl = "http://buy.example/" + name;
        KxMediaPromo::sharedKxMediaPromo().setCurrentMedia(m);
    }
    // The discarded view() call matters: it has the screen's view built, which the checks on
    // buttons, backdrop and player rely on. Tests about construction alone call initWithDelegate()
    // directly.
    std::shared_ptr<Screen> open() {
        auto screen = Screen::initWithDelegate(closer);
        screen->view();
        return screen;
    }
    // Looks at the direct parent only. A null view, a removed one and one nested deeper all count
    // as not shown.
    static bool shows(Screen& s, const ui::View* v) { return v && v->superview() == s.view(); }
    // Gives a two-element array of name and parameters, such as ["MusicVideo", {"filename":
    // "externalVideo"}], or a null value when nothing was sent.
    json lastEvent() const { return sink->events().empty() ? json() : json{sink->events().back().name, sink->events().back().parameters}; }

    static zbtest::TempDir* clipDir;
    std::shared_ptr<Closer> closer = std::make_shared<Closer>();
    // The fixture keeps its own pointer to the switch it provides, so a test can flip the mode
    // without providing a new object.
    std::shared_ptr<zbtest::ChildModeSwitch> childMode = std::make_shared<zbtest::ChildModeSwitch>();
    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    std::vector<std::string> opened;
};
zbtest::TempDir* KxMoviePlayerViewControllerTest::clipDir = nullptr;

TEST_F(KxMoviePlayerViewControllerTest, TheBundledVideoPlaysOfflineOrForAGalleryVideo) {
    // The text "video" is no playable clip, but this test only asks which name is chosen and never
    // starts a player.
    zbtest::writeFile(fs::path(KxMediaPromo::getVideosPath()) / "song.m4v", "video");
    struct Case {
        const char* name;
        bool online;
        // A video in the folder is chosen online, while the same file offline gives way to the
        // bundled one. An app link in place of a file name gives the bundled video even with a
        // connection.
        const char* played;
    } cases[] = {{"song.m4v", true, "song.m4v"},
                 {"song.m4v", false, "glimmertune.m4v"},
                 {"kxdororuvoapp://video/12", true, "glimmertune.m4v"}};
    {
        // The inner block ends this context before the last check, which expects the bundled name
        // once the promo set in the loop is gone.
        zbtest::ScopedAppContext process(zbtest::ScopedAppContext::Over::CurrentContext);
        for (const auto& c : cases) {
            current(c.name);
            online(c.online);
            EXPECT_EQ(Screen::getCurrentMediaInfo()->musicVideoName, c.played) << c.name << " online " << c.online;
        }
    }
    EXPECT_EQ(Screen::getCurrentMediaInfo()->musicVideoName, "glimmertune.m4v") << "no promo state";
}

TEST_F(KxMoviePlayerViewControllerTest, OpeningSendsTheEventAndAnExternalVideoOpensItsLink) {
    current("externalVideo");
    auto screen = Screen::initWithDelegate(closer);
    // No view() call came before this, so both the link and the event are the work of
    // initWithDelegate(). The full version's link is opened, not the video's own address.
    EXPECT_EQ(opened, std::vector<std::string>{"http://full.example/externalVideo"});
    EXPECT_EQ(lastEvent(), (json{"MusicVideo", {{"filename", "externalVideo"}}}));
}

TEST_F(KxMoviePlayerViewControllerTest, ACloseInTheFirstSecondIsIgnored) {
    auto& loop = foundation::RunLoop::main();
    auto screen = open();
    screen->viewDidAppear(false);
    // The two taps come 0.99 s and 0.99 + 0.02 = 1.01 s after the screen appeared, one on each
    // side of the one-second limit.
    loop.runFor(0.99);
    screen->stopBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(closer->closed, 0);
    loop.runFor(0.02);
    screen->stopBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(closer->closed, 1);
    // No promo was set, so the bundled video plays. The close event uses the video's name as the
    // key and the action as the value, unlike the opening event with its "filename" key.
    EXPECT_EQ(lastEvent(), (json{"MusicVideo", {{"glimmertune.m4v", "close"}}}));
    EXPECT_EQ(screen->player()->playbackState(), MoviePlayer::PlaybackState::Stopped);
}

TEST_F(KxMoviePlayerViewControllerTest, ResigningActiveStopsAndShowsReplayWhichPlaysAgain) {
    auto& loop = foundation::RunLoop::main();
    auto screen = open();
    EXPECT_EQ(screen->player()->playbackState(), MoviePlayer::PlaybackState::Playing);
    loop.runFor(0.5);
    EXPECT_FALSE(shows(*screen, screen->btnReplay()));
    // The checks follow without running the loop, so stopping and showing replay must happen while
    // the notification is being posted.
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kWillResignActiveNotification);
    EXPECT_EQ(screen->player()->playbackState(), MoviePlayer::PlaybackState::Stopped);
    ASSERT_TRUE(shows(*screen, screen->btnReplay()));
    ASSERT_TRUE(shows(*screen, screen->backReplay()));
    const auto& subs = screen->view()->subviews();
    // Gives a view's position among its siblings, where a higher one is drawn on top. A view that
    // is not there yields the number of subviews.
    auto at = [&](const ui::View* v) { return std::find_if(subs.begin(), subs.end(), [&](auto& s) { return s.get() == v; }) - subs.begin(); };
    EXPECT_EQ(at(screen->backReplay()), at(screen->player()->view().get()) + 1) << "the backdrop lies just above the video";
    // With the video at position n, the backdrop is at n + 1 and the button at n + 2. In another
    // order the backdrop would cover the button or lie hidden behind the video.
    EXPECT_EQ(at(screen->btnReplay()), at(screen->backReplay()) + 1);
    // Replay reacts to the press itself, whereas the other buttons here are sent a release inside.
    screen->btnReplay()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    EXPECT_EQ(screen->player()->playbackState(), MoviePlayer::PlaybackState::Playing);
    EXPECT_FALSE(shows(*screen, screen->btnReplay()));
    EXPECT_FALSE(shows(*screen, screen->backReplay()));
    // Long enough for the replayed clip to run out, which is the second way to reach the replay
    // button.
    loop.runFor(2.5);
    EXPECT_TRUE(shows(*screen, screen->btnReplay())) << "the end of the video shows replay too";
}

TEST_F(KxMoviePlayerViewControllerTest, TheLinkButtonsNeedAConnectionAndNoChildMode) {
    zbtest::writeFile(fs::path(KxMediaPromo::getVideosPath()) / "song.m4v", "video");
    struct Case {
        // The columns are connection, child mode and expected buttons. Each of the last two rows
        // changes one condition of the first, so each condition is shown to be enough to remove
        // the buttons.
        bool online, child, buttons;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        current("song.m4v");
        online(c.online);
        childMode->on = c.child;
        auto screen = open();
        EXPECT_EQ(screen->buyBtn() != nullptr, c.buttons);
        EXPECT_EQ(screen->buyFullBtn() != nullptr, c.buttons);
        // Without the buttons there is nothing to tap, as both pointers are null. Only the first
        // row gets past this line, which is why the list of opened links below holds exactly two.
        if (!c.buttons) continue;
        screen->buyBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(lastEvent(), (json{"MusicVideo", {{"song.m4v", "buy"}}}));
        screen->buyFullBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(lastEvent(), (json{"MusicVideo", {{"song.m4v", "fullVersion"}}}));
        EXPECT_EQ(opened, (std::vector<std::string>{"http://buy.example/song.m4v", "http://full.example/song.m4v"}));
        EXPECT_EQ(screen->buyFullBtn()->title(), "Watch Full Video");
    }
}

TEST_F(KxMoviePlayerViewControllerTest, AMissingVideoShowsTheReplayBackdropAndStillCloses) {
    current("song.m4v");  // no file in the video folder
    auto screen = open();
    // The missing file is noticed while the run loop works, so the backdrop can be expected only
    // after it is idle.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(shows(*screen, screen->backReplay()));
    // An earlier tap could fall into the first second, in which closing is ignored.
    foundation::RunLoop::main().runFor(1.0);
    screen->stopBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(closer->closed, 1);
}

TEST_F(KxMoviePlayerViewControllerTest, PhonesTurnToLandscapeOnlyTabletsToAll) {
    auto screen = Screen::initWithDelegate(closer);
    EXPECT_EQ(screen->supportedInterfaceOrientations(), ui::orientation::kLandscape);
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    screen->view();
    screen->positionButtonsToLanscape(ui::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(screen->backReplay()->frame(), ui::Rect(0, 0, 480, 320));
    // The button touches the right edge: its x plus its width is 480.
    EXPECT_EQ(screen->stopBtn()->frame().x(), 480 - screen->stopBtn()->frame().width());
    // The screen object stays the same, so its orientation answers must be worked out from the
    // device profile at each call and not kept from construction.
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad"));
    EXPECT_EQ(screen->supportedInterfaceOrientations(), ui::orientation::kAll);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    // Despite its name the method also lays out portrait, here on the tablet's 768 by 1024 area.
    screen->positionButtonsToLanscape(ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(screen->backReplay()->frame(), ui::Rect(0, 0, 768, 1024));
}

}  // namespace
