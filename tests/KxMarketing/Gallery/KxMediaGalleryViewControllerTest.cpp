/*
 * Checks the screen that shows the cached pages: which page it opens, which navigations it lets
 * through, where "kxurl" links go and what closing it does. The pages are written to the cache
 * directly, so no container is fetched. Most cases open the screen in a window, put addresses to
 * its navigation handler as the web view would, and read the results from three recorders: the
 * delegate, the list of links opened outside and the analytics sink. Navigation answers come back
 * at once, while page loads and redirects need the run loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "GalleryFixture.h"
#include "KxMarketing/Gallery/KxMediaGalleryViewController.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/ExternalURL.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/OutsideLinks.h"
#include "tools/skins/Skins.h"

namespace fs = std::filesystem;
using namespace zbtest;
using foundation::RunLoop;

namespace {

// Records what the screen asks of its delegate. The link is noted before the answer is given, so
// it shows up even when it is not taken. Left unset, the answer is none, which leaves the link
// untaken; a test sets true to take it.
class FakeGalleryDelegate : public KxMediaGalleryViewControllerDelegate {
public:
    int dismissed = 0;
    std::optional<bool> handles;
    std::vector<std::string> inAppLinks;
    void dissmissMediaGallery() override { ++dismissed; }
    std::optional<bool> openNewsLinkInApp(const std::string& url) override {
        inAppLinks.push_back(url);
        return handles;
    }
};

class GalleryScreenTest : public GalleryTest {
protected:
    void SetUp() override {
        GalleryTest::SetUp();
        // Both settings have to be there before a screen is opened: the navigation table relies on
        // the post-login address and on the video site's domain for the default pattern.
        foundation::Config::shared().setValue(KxMediaGalleryViewController::kPostLoginConfig, "video.example/signin_done");
        foundation::Config::shared().setValue(KxMediaGalleryViewController::kVideoSiteDomainConfig, "video.example");
        foundation::Config::shared().setValue("/makerHosts", nlohmann::json::array({server.authority()}));
        // The base class has set up the app's context by now, which the cache paths may depend on.
        writeFile(KxMediaGalleryHelper::getCachedIndexPath(), "<html>list</html>");
        writeFile(KxMediaGalleryHelper::getCachedPlayPath(), "<html>play</html>");
        opened = std::make_shared<std::vector<std::string>>();
        // The handler holds the shared list itself and not the fixture, so it can still be called
        // when the fixture's members are gone.
        auto list = opened;
        foundation::Context::current().provide(net::ExternalURL::handler([list](const std::string& url) {
            list->push_back(url);
            return true;
        }));
        analytics = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(analytics);
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window holds the screen as its root, so the screen goes only with the window; both
        // go before the base class ends the app's context.
        screen.reset();
        window.reset();
        GalleryTest::TearDown();
    }
    // Can be called again in one test: each call makes a new screen and puts it in the window, so
    // counts kept by the screen start afresh.
    void open(const std::optional<std::string>& videoId = std::nullopt) {
        screen = KxMediaGalleryViewController::initWithDelegate(delegate, videoId);
        window->setRootViewController(screen);
        ASSERT_NE(screen->web(), nullptr);
        runUntil([&] { return !screen->web()->isLoading(); }, 2);
    }
    // Asks the screen about a navigation as the web view would.
    bool navigate(const std::string& url, web::NavigationType type = web::NavigationType::LinkClicked) {
        net::URLRequest request;
        request.url = url;
        return screen->shouldStartLoad(*screen->web(), request, type);
    }
    // Takes only the closing events of the timed "VideoGallery" visit, oldest first, so back() is
    // the visit closed last.
    std::vector<services::AnalyticsEvent> ends() {
        std::vector<services::AnalyticsEvent> out;
        for (const auto& e : analytics->events())
            if (e.kind == services::AnalyticsEvent::Kind::TimedEnd && e.name == "VideoGallery") out.push_back(e);
        return out;
    }

    std::shared_ptr<FakeGalleryDelegate> delegate = std::make_shared<FakeGalleryDelegate>();
    std::shared_ptr<KxMediaGalleryViewController> screen;
    std::shared_ptr<std::vector<std::string>> opened;
    std::shared_ptr<services::RecordingAnalyticsSink> analytics;
    std::shared_ptr<ui::Window> window;
};

TEST_F(GalleryScreenTest, TheListOpensWithLanguageAndUser) {
    open();
    const std::string url = screen->web()->url();
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // is a test for the prefix.
    EXPECT_EQ(url.rfind("file://" + KxMediaGalleryHelper::getCachedIndexPath() + "?", 0), 0u) << url;
    EXPECT_NE(url.find("lc=en"), std::string::npos);
    EXPECT_NE(url.find("uid="), std::string::npos);
    EXPECT_FALSE(screen->webError());
}

TEST_F(GalleryScreenTest, AVideoIdOpensThePlayPageWithoutAddingAFragment) {
    // The last piece of the path becomes v, the link's own query follows, and the language comes
    // after: "list/abc?t=5" gives "v=abc&t=5&lc=". A "#" in the id has to be written as %23, or it
    // would start a fragment and cut the language off from the query.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"kxdororuvoapp://video/abc123", "v=abc123&lc="},
        {"kxdororuvoapp://video/list/abc?t=5", "v=abc&t=5&lc="},
        {"kxdororuvoapp://video/a#b c", "v=a%23b%20c&lc="},
    };
    for (const auto& [id, query] : cases) {
        SCOPED_TRACE(id);
        open(id);
        const std::string url = screen->web()->url();
        EXPECT_EQ(url.rfind("file://" + KxMediaGalleryHelper::getCachedPlayPath() + "?" + query, 0), 0u) << url;
        EXPECT_EQ(url.find('#'), std::string::npos);
    }
    screen = KxMediaGalleryViewController::initWithDelegate(delegate, std::string("http://other/video/1"));
    EXPECT_FALSE(screen->musicVideoId()) << "only gallery video links are kept";
}

// One address put to the screen. Without a pattern the default for the video site applies. An
// empty logged text is a check too: the case must then log nothing at all.
struct NavigationCase {
    const char* label;
    std::optional<std::string> blackList;  // the grid's pattern
    std::string url;
    bool loads;
    bool reloadsStart;
    std::string logged = {};  // a log line holding this, when not empty
};

TEST_F(GalleryScreenTest, NavigationTable) {
    // Matches the site unless "/embed/" follows: "video.example/watch" is kept out,
    // "video.example/embed/1" is let through.
    const std::string lookahead = "video\\.example(?!/embed/)";
    // Makes an address of more than 40000 characters. Giving up on it would keep it out as well,
    // but would be logged; as its case expects no log line, the pattern must really have matched.
    std::string deepPath;  // 20000 folders
    for (int i = 0; i < 20000; ++i) deepPath += "a/";
    // The grid's pattern takes the place of the default, and the default comes back when the
    // pattern does not compile. For "(a+)+$", 40 letters followed by "!" can be split in a number
    // of ways that about doubles with each letter, so the matcher has to stop at a limit. The
    // bytes ff fe are never valid UTF-8, whereas c3 a9 is one valid character, so only the first
    // of those two addresses is kept out.
    const std::vector<NavigationCase> cases = {
        {"post-login page goes back to the start", std::nullopt, "https://video.example/signin_done?x=1", false, true},
        {"the video site outside its player", std::nullopt, "https://www.video.example/watch?v=1", false, false},
        {"the video site's embedded player", std::nullopt, "https://www.video.example/embed/1", true, false},
        {"the grid's pattern, any case", std::string("EVIL\\.example"), "http://evil.example/x", false, false},
        {"the grid's pattern replaces the default", std::string("evil\\.example"), "https://video.example/watch", true,
         false},
        {"a lookahead pattern keeps the site out", lookahead, "https://www.VIDEO.example/watch?v=1", false, false},
        {"a lookahead pattern lets its player in", lookahead, "https://www.video.example/embed/1", true, false},
        {"a lookbehind pattern", std::string("(?<!www\\.)evil\\.example"), "http://evil.example/x", false, false},
        {"a long address is matched to its end", std::string("^https?://(?:[^/]*/)*evil\\.example"),
         "http://x/" + deepPath + "evil.example", false, false},
        {"a pattern that does not compile: the default", std::string("(unclosed"), "https://video.example/watch", false,
         false, "\"(unclosed\" does not compile"},
        // A pattern that cannot decide an address keeps it out.
        {"a pattern that backtracks without end gives up", std::string("(a+)+$"),
         "http://x/" + std::string(40, 'a') + "!", false, false, "\"(a+)+$\" gave up on an address"},
        {"a UTF pattern on an address that is no UTF-8", std::string("(*UTF)evil\\.example"),
         "http://x/\xff\xfe/video", false, false, "gave up on an address (UTF-8 error"},
        {"a UTF pattern on a UTF-8 address", std::string("(*UTF)evil\\.example"), "http://x/\xc3\xa9/video", true,
         false},
        {"an ordinary page", std::nullopt, "file:///tmp/other.html", true, false},
        {"kxurl alone", std::nullopt, "kxurl", true, false},
        {"no address", std::nullopt, "", false, true},
    };
    zbtest::OutsideLinkLog log;
    // One screen takes all the cases, so it has to read the grid's pattern at each navigation and
    // not just when it opens.
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        grid->setVideoGalleryBlackListRegEx(c.blackList);
        const std::string before = screen->web()->url();
        const bool loads = navigate(c.url);
        EXPECT_EQ(loads, c.loads);
        if (c.reloadsStart) {
            // Going back to the start must end at the same address, query included.
            EXPECT_EQ(screen->web()->url(), before) << "the start page loads again";
        }
        if (c.logged.empty()) {
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        } else {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
        }
    }
}

TEST_F(GalleryScreenTest, KxurlToTheOutsideOpensItAndKeepsTheGallery) {
    open();
    // The target follows "kxurl" directly, with no separator; what is opened is the rest of the
    // address.
    EXPECT_FALSE(navigate("kxurlhttps://outside.example/page"));
    EXPECT_EQ(*opened, std::vector<std::string>{"https://outside.example/page"});
    EXPECT_EQ(delegate->dismissed, 0);
}

TEST_F(GalleryScreenTest, KxurlOfTheOwnSchemeGoesToTheDelegateAndClosesTheGallery) {
    open();
    // The delegate takes the link, and that is what closes the gallery; the link must not be
    // opened outside as well.
    delegate->handles = true;
    const std::string link = KxAppsGridItem::getAppURLScheme() + "://info/web";
    EXPECT_FALSE(navigate("kxurl" + link));
    EXPECT_EQ(delegate->inAppLinks, std::vector<std::string>{link});
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_TRUE(opened->empty());
}

TEST_F(GalleryScreenTest, KxurlOnTheMakersHostIsFollowedFirst) {
    // A maker host of its own with a click-tracking route.
    LoopbackServer second;
    second.server.Get("/click", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("https://store.example/app");
    });
    second.start();
    // Makes the second server one of the maker's hosts. A link to any other host would be opened
    // as it stands, without following its redirect.
    foundation::Config::shared().setValue("/rest/primaryHost", second.authority());
    open();
    EXPECT_FALSE(navigate("kxurl" + second.url("/click")));
    // The loop has not been served since the click, so the redirect is still being followed and
    // the activity view has to be up.
    EXPECT_TRUE(screen->hasActivityView());
    ASSERT_TRUE(runUntil([&] { return !opened->empty(); }));
    // Only the end of the redirect leaves the app, not the click address.
    EXPECT_EQ(*opened, std::vector<std::string>{"https://store.example/app"});
    EXPECT_FALSE(screen->hasActivityView());
    second.stop();
}

// "kxurl" targets are named by the page (a server's): they leave the app only
// by the one rule; everything else, the app's own scheme
// that the delegate does not take included, is dropped and logged without
// its query, and the gallery stays. (The end of the maker's redirects goes
// the same way; the connection follows no redirect to another scheme.)
TEST_F(GalleryScreenTest, KxurlTargetsLeaveOnlyAsWebOrMailLinks) {
    zbtest::OutsideLinkLog log;
    open();
    // The delegate's answer stays unset for the whole table, so links of the app's own scheme are
    // not taken and count as dropped.
    for (const auto& c : zbtest::outsideLinkCases("gallery")) {
        SCOPED_TRACE(c.kind + ": " + c.url);
        opened->clear();
        log.clear();
        EXPECT_FALSE(navigate("kxurl" + c.url));
        EXPECT_EQ(*opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        // Each link is either opened or logged as dropped, never both and never neither.
        EXPECT_EQ(log.dropped().size(), c.opens ? 0u : 1u) << "a dropped link is logged";
        EXPECT_FALSE(log.leaksToken()) << "without its query";
        EXPECT_EQ(delegate->dismissed, 0);
    }
}

TEST_F(GalleryScreenTest, CloseFromAPlayPageReturnsToTheListFirst) {
    open();
    EXPECT_TRUE(navigate("file://" + KxMediaGalleryHelper::getCachedPlayPath() + "?v=1"));
    net::URLRequest play;
    play.url = "file://" + KxMediaGalleryHelper::getCachedPlayPath() + "?v=1";
    // The question above loads nothing, so the play page is loaded here to make it the current
    // one.
    screen->web()->loadRequest(play);
    runUntil([&] { return !screen->web()->isLoading(); }, 2);
    ASSERT_EQ(screen->web()->url().find("index.html"), std::string::npos);
    // The first press goes back to the list and must not reach the delegate; only the second, made
    // on the list, closes the gallery.
    screen->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    runUntil([&] { return !screen->web()->isLoading(); }, 2);
    EXPECT_EQ(delegate->dismissed, 0);
    EXPECT_NE(screen->web()->url().find("index.html"), std::string::npos) << "back on the list";
    screen->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    EXPECT_EQ(delegate->dismissed, 1);
}

// The close button shows its picture (the skins the build draws) at the
// top right corner, on a phone and on a tablet.
TEST_F(GalleryScreenTest, TheCloseButtonShowsItsPictureAtTheTopRight) {
    zbtest::TempDir resources;
    if (auto drawn = zibboskins::writeSkins(resources.path()); drawn.isError()) FAIL() << drawn.error().message;
    // The resources are about to point at the temporary folder, which holds only the drawn
    // pictures, so Info.plist has to come along.
    fs::copy_file(foundation::AppHome::resources() / "Info.plist", resources.path() / "Info.plist");
    foundation::AppHome::setResources(resources.path());
    const std::vector<std::pair<std::string, double>> devices = {{"iphone5", 30}, {"ipad", 44}};
    for (const auto& [device, side] : devices) {
        SCOPED_TRACE(device);
        // The order matters: the device is chosen first, since the window takes its size from the
        // screen, and the named pictures are forgotten so that the last device's picture is not
        // used again.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        ui::Image::clearNamedCache();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        open();
        ui::Button& button = *screen->closeButton();
        ASSERT_NE(button.currentImage(), nullptr) << "the picture is found";
        const ui::Rect frame = button.frame();
        EXPECT_EQ(frame.width(), side);
        EXPECT_EQ(frame.height(), side);
        // The right edge meets the view's and the top is at 0, so the button sits in the corner on
        // either width.
        EXPECT_EQ(frame.maxX(), screen->view()->bounds().width());
        EXPECT_EQ(frame.y(), 0);
        auto shot = ui::Renderer::renderWindow(*window);
        ASSERT_TRUE(shot);
        // Frames are in points and the picture is in pixels: at a scale of 2, a centre at 305 is
        // read at pixel 610.
        const double s = shot->scale();
        // The white cross at the centre of a dark disc.
        const ui::Color centre = shot->pixelAt(int(frame.midX() * s), int(frame.midY() * s));
        // For a side of 30 this is 9 points right of the centre, where the edge is 15 away: off
        // the cross but still on the disc.
        const ui::Color disc = shot->pixelAt(int((frame.midX() + side * 0.3) * s), int(frame.midY() * s));
        // White needs all three channels high, so the lowest one is tested; for the dark disc the
        // sum is enough.
        EXPECT_GT(std::min({centre.r, centre.g, centre.b}), 0.8);
        EXPECT_LT(disc.r + disc.g + disc.b, 1.5);
    }
}

TEST_F(GalleryScreenTest, TheVisitReportsTheVideosPlayedInBuckets) {
    EXPECT_EQ(KxMediaGalleryViewController::viewsBucket(0), "0");
    // The counts sit on the borders, and a border belongs to the upper bucket: 4 plays give "1-5",
    // 5 give "5-15", 15 give "15-50" and 50 give ">50".
    const std::vector<std::pair<int, std::string>> cases = {{4, "1-5"}, {5, "5-15"}, {14, "5-15"}, {15, "15-50"},
                                                             {50, ">50"}};
    for (const auto& [plays, bucket] : cases) {
        SCOPED_TRACE(plays);
        open();
        // A play is counted when the navigation is asked about; no page needs to load.
        for (int i = 0; i < plays; ++i) navigate("file://" + KxMediaGalleryHelper::getCachedPlayPath() + "?v=" + std::to_string(i));
        screen->closeView();
        ASSERT_FALSE(ends().empty());
        // The whole parameter object is compared, so the event may carry nothing besides the
        // bucket.
        EXPECT_EQ(ends().back().parameters, (nlohmann::json{{"views", bucket}}));
    }
}

TEST_F(GalleryScreenTest, WithoutADelegateClosingReportsNothing) {
    open();
    // This drops the fixture's reference after opening. The case counts on the screen not keeping
    // the delegate alive, so that closing finds none.
    delegate.reset();
    screen->closeView();
    EXPECT_TRUE(ends().empty());
}

}  // namespace
