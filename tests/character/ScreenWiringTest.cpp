// The character screen as the app delegate builds it, inside its navigation
// controller, with the real neighbours it is wired to: the grid client (its
// grid button image from a loopback server, its usage clock), the banner, the
// gallery helper, the rate dialog, the info screen, the sharing screen and
// the interstitial controller with its network providers on a loopback ad
// server.
#include <functional>
#include <string>
#include <vector>

#include "Classes/character/PurrvoGalleryPromoSurfaces.h"
#include "Classes/promo/KxAboutViewController.h"
#include "Classes/promo/KxAboutWebViewController.h"
#include "Classes/promo/KxRateApp.h"
#include "Classes/sharing/KxVideoSharingOpener.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/GridUI/KxAppsGridUIDisplay.h"
#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "character/ScreenFixture.h"
#include "net/LoopbackServer.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/services/AdNetworkClient.h"
#include "platform/ui/Image.h"
#include "support/AdNetworkScript.h"
#include "support/ScopedAppContext.h"
#include "support/ServingLoop.h"
#include "tools/ad-sandbox/AdCreative.h"

namespace screentest {
namespace {

using nlohmann::json;

// Allows every interstitial and counts the clock resets, so that a test can tell whether the
// screen reported an ad as shown.
class WiringHost : public PurrvoScreenHost {
public:
    bool canShowInterstitialAd() const override { return true; }
    void resetInterstitialAdTime() override { ++interstitialClockResets; }
    int interstitialClockResets = 0;
};

// Gives each test a fresh grid client and host, provided before any screen exists. A test then
// calls openInNavigation() itself, and may close and reopen the screen for several rounds.
class ScreenWiringTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        auto& ctx = foundation::Context::current();
        ctx.provide<KxAppsGridDisplay>(std::make_shared<KxAppsGridUIDisplay>());
        ctx.provide<PurrvoPromoSurfaces>(std::make_shared<PurrvoGalleryPromoSurfaces>());
        ctx.provide<PurrvoScreenHost>(host);
        // The bundle's info outlives a test, so it is kept here before the URL scheme is added and
        // put back in TearDown.
        savedInfo = foundation::Bundle::main().info();
        foundation::Bundle::main().setInfoValue("CFBundleURLTypes",
                                                json::array({{{"CFBundleURLSchemes", json::array({"kxzibbo"})}}}));
        // The test's grid is also the shared one, so what a test sets on it reaches code that asks
        // for the shared client.
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
    }
    // The screen and its controller go first, while the services from SetUp are still provided.
    void TearDown() override {
        closeInNavigation();
        ScreenTest::TearDown();
        foundation::Bundle::main().setInfo(savedInfo);
    }

    // As the app delegate shows it: the root of a navigation controller
    // without a bar.
    void openInNavigation() {
        screen = std::make_shared<MewzieViewController>();
        screen->setAppRecordSampleRate();
        nav = std::make_shared<KxUINavigationController>(screen);
        nav->setNavigationBarHidden(true);
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        run(0.5);
    }
    // TearDown calls this again after tests that already closed their last round, so it must bear
    // a second call without a screen. The final second lets work still pending on the loop finish
    // before the next round.
    void closeInNavigation() {
        closeScreen();
        nav.reset();
        run(1.0);
    }
    // The banner as it is once its first ad came.
    KxAdView& loadedBanner() {
        // Calls the delegate method directly, so no ad network is needed. The answered reference
        // is good only while the screen keeps its banner, so callers must not use it after
        // closeInNavigation().
        auto banner = screen->bannerAd();
        EXPECT_TRUE(banner);
        screen->KxAdDidLoad(*banner);
        EXPECT_FALSE(banner->isHidden());
        return *banner;
    }
    // A banner refreshes only when it is both visible and not paused; either one alone stops it.
    static bool refreshing(const KxAdView& banner) { return !banner.isHidden() && !banner.adsPaused(); }
    static std::string own() { return KxAppsGridItem::getAppURLScheme(); }

    // GoogleTest builds a new fixture for each test, so the reset counter starts at 0 every time.
    std::shared_ptr<WiringHost> host = std::make_shared<WiringHost>();
    std::shared_ptr<KxAppsGrid> grid;
    std::shared_ptr<KxUINavigationController> nav;
    json savedInfo;
};

TEST_F(ScreenWiringTest, TheGridButtonComesWhenItsImageArrivesAndTheBannerListIsRefreshedThen) {
    zbtest::LoopbackServer server;
    const std::string png = ui::Image::blank(120, 120)->pngData();
    // The image is held back until the test lets it go.
    server.server.Get(R"(/icons/(.*))", [&png, &server](const httplib::Request&, httplib::Response& res) {
        // Blocks the server's side only; the test goes on and can look at the screen while the
        // image is outstanding.
        server.gate.wait("icon");
        res.set_content(png, "image/png");
    });
    server.start();
    // The item's friendId equals the URL scheme registered in SetUp, which makes it the app's own
    // entry, and its gridButtonUrl leads to the held-back image.
    grid->updateAppsGridWithJSONDict(
        json{{"gridHtmlUrl", "http://grid.example/"},
             {"appGroups", json::array({{{"id", "g1"},
                                         {"appGroupItems", json::array({{{"friendId", "kxzibbo"},
                                                                         {"position", "1"},
                                                                         {"gridButtonUrl", server.url("/icons/gridbutton60.png")}}})}}})}},
        false);
    openInNavigation();
    ASSERT_TRUE(screen->btnGrid());
    EXPECT_TRUE(screen->btnGrid()->isHidden()) << "its image is still on its way";
    // Set after the screen has opened, so the banner cannot have started with it. Without a list
    // the first network is "iad", as the next test shows; "admob" in front therefore proves a
    // refresh.
    grid->setAdProvidersList(json::array({"admob"}));

    // The gate opens before the exchanges are served, so that the held response can arrive in this
    // pass.
    server.gate.open("icon");
    zbtest::serveExchanges();
    run(0.05);
    EXPECT_FALSE(screen->btnGrid()->isHidden()) << "the screen heard that the image is there";
    EXPECT_TRUE(screen->btnGrid()->backgroundImage());
    ASSERT_TRUE(screen->bannerAd());
    EXPECT_EQ(screen->bannerAd()->adProviders().at(0), "admob") << "and took the grid's banner list";
    server.stop();
}

TEST_F(ScreenWiringTest, WithoutAGridListTheBannerTriesItsOwnNetworks) {
    struct Case {
        const char* what;
        std::optional<json> gridList;
        json expected;
    } cases[] = {
        {"no list", std::nullopt, json::array({"iad", "inmobi", "admob", "millenialmedia"})},
        {"a list", json::array({"mopub", "admob"}), json::array({"mopub", "admob"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the screen opens, so each round checks the list the banner starts with and
        // not a later refresh.
        grid->setAdProvidersList(c.gridList);
        openInNavigation();
        ASSERT_TRUE(screen->bannerAd());
        // Works on a copy, as the house ads may be cut off: "mopub", "admob", "kxdefault" is
        // compared as "mopub", "admob".
        json providers = screen->bannerAd()->adProviders();
        // The house ads come last when the app has any.
        if (!providers.empty() && providers.back() == "kxdefault") providers.erase(providers.size() - 1);
        EXPECT_EQ(providers, c.expected);
        closeInNavigation();
    }
}

TEST_F(ScreenWiringTest, TheVideoButtonShowsOnceTheGalleryIsReady) {
    openInNavigation();
    ASSERT_TRUE(screen->btnMedia());
    EXPECT_TRUE(screen->btnMedia()->isHidden()) << "no gallery yet";
    cacheCurrentGallery();
    grid->setVideoGalleryMaxAge(3600 * 1000);
    // As the app delegate hands the news on after a grid load.
    std::weak_ptr<MewzieViewController> weak = screen;
    // The callback holds the screen weakly, so a late answer neither keeps a closed screen alive
    // nor calls into it.
    KxMediaGalleryHelper::sharedGalleryHelper().downloadNewContentAndGalleryIfNeeded([weak] {
        if (auto s = weak.lock()) s->mediaGalleryReady();
    });
    run(0.1);
    EXPECT_FALSE(screen->btnMedia()->isHidden()) << "in this run, not the next";
    EXPECT_TRUE(screen->vgBadge());
}

TEST_F(ScreenWiringTest, UsageTimeCountsWhileTheAppIsActiveAndIsKeptForTheNextRun) {
    openInNavigation();
    // Drops the half second that openInNavigation() has already run, along with any figure stored
    // earlier.
    grid->resetUsageTimeData();
    auto post = [](const char* name) { foundation::NotificationCenter::defaultCenter().post(name); };
    // What a grid request of the next run sends as "ut".
    auto nextRunsFigure = [] { return std::make_shared<KxAppsGrid>()->getUserUsageTimeForUrl(); };

    // The figure is read through a newly made grid client, so it shows what was stored and not
    // what the running client holds in memory.
    run(40);
    post(foundation::AppLifecycle::kWillResignActiveNotification);
    // Whole seconds are kept.
    EXPECT_NEAR(nextRunsFigure(), 40, 1) << "kept when the app went inactive";
    run(100);
    // From here 20 s are added to the 40 s kept before, which gives 60; a clock that ran on
    // through the pause would give 160.
    post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    run(20);
    post(foundation::AppLifecycle::kWillTerminateNotification);
    EXPECT_NEAR(nextRunsFigure(), 60, 1) << "the inactive 100 s do not count; the last 20 s are kept at the end";

    // A run that ends while inactive counts nothing after it resigned.
    grid->resetUsageTimeData();
    // Starts a second count from zero: 10 s active, then 30 s inactive.
    post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    run(10);
    post(foundation::AppLifecycle::kWillResignActiveNotification);
    run(30);
    // Ending the app must not add the time since it resigned: the figure stays near 10, where
    // adding it would give 40.
    post(foundation::AppLifecycle::kWillTerminateNotification);
    EXPECT_NEAR(nextRunsFigure(), 10, 1) << "the 30 s inactive before the end do not count";
}

// The dialog is a shared object and is never shown here; its look is read once the screen is open,
// since opening the screen is what dresses it.
TEST_F(ScreenWiringTest, TheRateDialogWearsTheAppsSkin) {
    openInNavigation();
    auto& rate = KxRateApp::sharedRateApp();
    EXPECT_EQ(rate.buttonFontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(rate.buttonLabelColor(), ui::Color::rgb255(49, 82, 113));
    EXPECT_EQ(rate.closeButtonOffset(), (ui::Size{-5, 5}));
}

// Runs four ways of covering the screen through the same checks: the banner refreshes, rests while
// the panel is up, and refreshes again after the panel closes.
TEST_F(ScreenWiringTest, TheBannerRestsUnderFullScreenPanelsAndComesBackAfter) {
    // The fixture provides no sharing screens, and the recording case needs them to have something
    // to present.
    foundation::Context::current().provide<MewzieSharingScreens>(std::make_shared<KxVideoSharingOpener>());
    zbtest::LoopbackServer server;
    server.server.Get("/grid.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>apps</body></html>", "text/html");
    });
    server.start();
    // Leads the apps grid case to the loopback page, so showGrid() needs no outside host.
    grid->setHtmlAppsGridUrl(server.url("/grid.html"));
    struct Case {
        // The functions capture the fixture and read screen and nav when called, so they act on
        // the current round's objects. A failed ASSERT inside one leaves only that function; the
        // loop still goes on to its own checks.
        const char* what;
        std::function<void()> open;
        std::function<void()> close;
    } cases[] = {
        {"info button",
         [this] { screen->aboutButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown); },
         [this] {
             auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
             ASSERT_NE(panel, nullptr);
             panel->close();
         }},
        {"info link",
         [this] { screen->openAppUrlWithDelay(own() + "://info/howtoplay"); },
         [this] {
             // The link opens the info panel with a page on it. Closing that page, not the panel,
             // must be enough to bring the banner back.
             auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
             ASSERT_NE(panel, nullptr);
             ASSERT_TRUE(panel->openPage());
             panel->openPage()->close();
         }},
        {"sharing after a recording",
         [this] {
             // The same button starts and ends the recording: the first press begins it, the
             // second, 2 s later, ends it and brings up the sharing screen.
             auto press = [this] {
                 screen->recordVideoButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
             };
             press();
             run(2.0);
             press();
         },
         [this] {
             auto* sharing = dynamic_cast<KxSharingViewController*>(nav->presentedViewController());
             ASSERT_NE(sharing, nullptr);
             ASSERT_TRUE(sharing->mainView());
             sharing->mainView()->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
         }},
        {"apps grid",
         [this] { screen->showGrid(); },
         [this] {
             auto* page = dynamic_cast<KxHTMLAppsGridViewController*>(nav->presentedViewController());
             ASSERT_NE(page, nullptr);
             page->closeView();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openInNavigation();
        // Without a loaded ad the banner would be hidden from the start, and the checks under the
        // panel would prove nothing.
        KxAdView& banner = loadedBanner();
        ASSERT_TRUE(refreshing(banner));
        c.open();
        // Leaves time for the presentation to finish, and for the sharing case to get its
        // recording ready.
        run(1.0);
        ASSERT_NE(nav->presentedViewController(), nullptr) << "the full-screen panel is up";
        EXPECT_TRUE(banner.isHidden());
        EXPECT_TRUE(banner.adsPaused()) << "no refreshes under the panel";
        c.close();
        run(1.0);
        EXPECT_TRUE(refreshing(banner)) << "back with the screen";
        closeInNavigation();
    }
}

// The ad loads normally and fails only when it is to be presented, which is the moment the screen
// could be left paused, with its banner hidden or a spinner over it.
TEST_F(ScreenWiringTest, AnInterstitialThatCannotBePresentedLeavesTheScreenRunning) {
    zbtest::AdNetworkScript script;
    KxAdManager::setAdsSiteIds(
        {{"fb_interstitial_id", "placement"}, {"chartboost_appid", "cb-app"}, {"chartboost_signature", "cb-sig"}});
    KxAdManager::setAgeGateResponse(1);
    // An ordinary fill with a 320 by 480 picture, in which only the "present" field is changed, so
    // loading still succeeds and isAdReady() holds before the failure.
    const json cannotPresent = [] {
        json a = zbtest::AdNetworkScript::fill(
            services::encodeBase64(adsandbox::interstitialCreativePng("ad", 320, 480, 1)));
        a["present"] = "fail";
        return a;
    }();
    struct Case {
        const char* provider;
        const char* family;
    } cases[] = {{"Facebook", "facebook"}, {"ChartBoost", "chartboost"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        // Each provider gets a context of its own over the current one; it ends with the loop
        // body, before the next provider's turn.
        zbtest::ScopedAppContext launch(zbtest::ScopedAppContext::Over::CurrentContext);
        // The answer has to be scripted before startLoadingNewAd() asks for it.
        script.script(c.family, {cannotPresent});
        openInNavigation();
        KxAdView& banner = loadedBanner();
        auto& controller = KxInterstitialAdsController::sharedController();
        // The controller is shared between rounds, so its delegate must be pointed at the new
        // screen each time. With a single provider in the list no other network can step in and
        // show an ad instead.
        controller.setDelegate(screen);
        controller.setAdProviders({c.provider});
        controller.startLoadingNewAd();
        // Loading needs several loopback exchanges, so they are served at each 0.01 s step instead
        // of once at the end.
        zbtest::advanceServing(0.1, 0.01, [] { zbtest::serveExchanges(); });
        ASSERT_TRUE(controller.isAdReady());
        ASSERT_FALSE(screen->animationsPaused());

        // True means only that the network accepted the request; the failure comes during the 0.5
        // s served next, and the screen has to recover then.
        EXPECT_TRUE(screen->displayInterstitalAdOverScreen()) << "the network took the display";
        zbtest::advanceServing(0.5, 0.01, [] { zbtest::serveExchanges(); });
        EXPECT_FALSE(screen->animationsPaused()) << "nothing covers the character";
        EXPECT_TRUE(refreshing(banner));
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_FALSE(controller.activityView()) << "no spinner left over the screen";
        EXPECT_FALSE(controller.isAdReady()) << "the ad is spent";
        // The host is the same for both rounds and its counter is not cleared, so 0 here covers
        // the rounds before as well.
        EXPECT_EQ(host->interstitialClockResets, 0) << "nothing was shown, so the spacing clocks stay";
        closeInNavigation();
    }
}

}  // namespace
}  // namespace screentest
