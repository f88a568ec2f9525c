// The character screen as the app delegate builds it, inside its navigation
// controller, with the real neighbours it is wired to: the grid client (its
// grid button image from a loopback server, its usage clock), the banner,
// the rate dialog, the info screen, the sharing screen and the interstitial
// controller with its network providers on a loopback ad server.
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
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/GridUI/KxAppsGridUIDisplay.h"
#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "support/ScreenFixture.h"
#include "support/LoopbackServer.h"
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

// Permits an interstitial whenever it is asked, which leaves the decision to the ad controller,
// and counts the clock resets that follow an accepted display.
class WiringHost : public PurrvoScreenHost {
public:
    bool canShowInterstitialAd() const override { return true; }
    void resetInterstitialAdTime() override { ++interstitialClockResets; }
    int interstitialClockResets = 0;
};

// Puts the neighbours in place before a screen exists; the tests then open and close the screen
// themselves, several times where they loop over cases. The host and the grid stay the same across
// those screens, so what they hold carries over from one round to the next.
class ScreenWiringTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        auto& ctx = foundation::Context::current();
        ctx.provide<KxAppsGridDisplay>(std::make_shared<KxAppsGridUIDisplay>());
        ctx.provide<PurrvoPromoSurfaces>(std::make_shared<PurrvoGalleryPromoSurfaces>());
        ctx.provide<PurrvoScreenHost>(host);
        // The main bundle is shared by the whole process, so its info is saved before the URL
        // scheme is changed and put back in TearDown().
        savedInfo = foundation::Bundle::main().info();
        foundation::Bundle::main().setInfoValue("CFBundleURLTypes",
                                                json::array({{{"CFBundleURLSchemes", json::array({"kxzibbo"})}}}));
        grid = std::make_shared<KxAppsGrid>();
        // Has to be in place before a screen opens, because the screen and its banner work with
        // the shared grid. A new one for each test starts without the provider list another test
        // has set.
        KxAppsGrid::setSharedAppsGrid(grid);
    }
    void TearDown() override {
        // The screen goes first, while the services and the bundle info it was opened with are
        // still there; the saved info comes back last.
        closeInNavigation();
        ScreenTest::TearDown();
        foundation::Bundle::main().setInfo(savedInfo);
    }

    // As the app delegate shows it: the root of its navigation controller
    // without a bar.
    void openInNavigation() {
        ASSERT_NO_FATAL_FAILURE(openScreen());
        run(0.5);
    }
    void closeInNavigation() {
        closeScreen();
        run(1.0);
    }
    // The banner as it is once its first ad came.
    KxAdView& loadedBanner() {
        auto banner = screen->bannerAd();
        EXPECT_TRUE(banner);
        // Makes the delegate call by hand that an ad network would cause, so the banner comes out
        // of hiding without any ad being fetched.
        screen->KxAdDidLoad(*banner);
        EXPECT_FALSE(banner->isHidden());
        return *banner;
    }
    // Needs both: a visible banner whose ads are paused does not count, nor does a hidden one
    // still running. Under a panel the two are checked one by one, since a false result here would
    // not tell which of them holds.
    static bool refreshing(const KxAdView& banner) { return !banner.isHidden() && !banner.adsPaused(); }
    static std::string own() { return KxAppsGridItem::getAppURLScheme(); }

    std::shared_ptr<WiringHost> host = std::make_shared<WiringHost>();
    std::shared_ptr<KxAppsGrid> grid;
    json savedInfo;
};

TEST_F(ScreenWiringTest, TheGridButtonComesWhenItsImageArrivesAndTheBannerListIsRefreshedThen) {
    zbtest::LoopbackServer server;
    const std::string png = ui::Image::blank(120, 120)->pngData();
    // The image is held back until the test lets it go.
    server.server.Get(R"(/icons/(.*))", [&png, &server](const httplib::Request&, httplib::Response& res) {
        // Blocks the server's thread and not the test's, so the button can be seen hidden while
        // its request is still open.
        server.gate.wait("icon");
        res.set_content(png, "image/png");
    });
    server.start();
    // The list goes in before the screen opens, so the screen has a grid button to make whose
    // image is yet to come.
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
    // Set after the banner was made, so the banner cannot have it yet. Without a grid list the
    // banner starts with "iad"; finding "admob" first later on shows that the list was read again
    // when the image came.
    grid->setAdProvidersList(json::array({"admob"}));

    // The gate has to open before the exchanges are served, as the reply cannot be written until
    // then.
    server.gate.open("icon");
    zbtest::serveExchanges();
    run(0.05);
    EXPECT_FALSE(screen->btnGrid()->isHidden()) << "the screen heard that the image is there";
    EXPECT_TRUE(screen->btnGrid()->backgroundImage());
    ASSERT_TRUE(screen->bannerAd());
    EXPECT_EQ(screen->bannerAd()->adProviders().at(0), "admob") << "and took the grid's banner list";
    // The handler uses the image data by reference, and that string, declared after the server, is
    // destroyed before it. Stopping here ends the handler while both still exist.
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
        // Set before the screen opens, unlike in the test above, so this covers the list a banner
        // starts with. The empty optional stands for no list at all, and the banner then falls
        // back on its own four networks in their order.
        grid->setAdProvidersList(c.gridList);
        openInNavigation();
        ASSERT_TRUE(screen->bannerAd());
        json providers = screen->bannerAd()->adProviders();
        // The house ads come last when the app has any.
        if (!providers.empty() && providers.back() == "kxdefault") providers.erase(providers.size() - 1);
        EXPECT_EQ(providers, c.expected);
        closeInNavigation();
    }
}

TEST_F(ScreenWiringTest, UsageTimeCountsWhileTheAppIsActiveAndIsKeptForTheNextRun) {
    openInNavigation();
    // Drops the half second that opening the screen took, so the figures below start from zero.
    grid->resetUsageTimeData();
    auto post = [](const char* name) { foundation::NotificationCenter::defaultCenter().post(name); };
    // What a grid request of the next run sends as "ut".
    auto nextRunsFigure = [] { return std::make_shared<KxAppsGrid>()->getUserUsageTimeForUrl(); };

    run(40);
    // A grid made afresh by nextRunsFigure() has counted nothing itself, so it reports what was
    // stored at this moment and not a figure still running in the old object.
    post(foundation::AppLifecycle::kWillResignActiveNotification);
    // Whole seconds are kept.
    EXPECT_NEAR(nextRunsFigure(), 40, 1) << "kept when the app went inactive";
    run(100);
    post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    run(20);
    // Ends the run while it is active, without resigning first, so the last 20 s have to be stored
    // here: 40 + 20 = 60. Had the inactive time counted, the figure would be 160.
    post(foundation::AppLifecycle::kWillTerminateNotification);
    EXPECT_NEAR(nextRunsFigure(), 60, 1) << "the inactive 100 s do not count; the last 20 s are kept at the end";

    // A run that ends while inactive counts nothing after it resigned.
    grid->resetUsageTimeData();
    // Starts a new active stretch after the reset. If the end of the run counted from here without
    // regard to the resigning, the figure would be 10 + 30 = 40 instead of 10.
    post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    run(10);
    post(foundation::AppLifecycle::kWillResignActiveNotification);
    run(30);
    post(foundation::AppLifecycle::kWillTerminateNotification);
    EXPECT_NEAR(nextRunsFigure(), 10, 1) << "the 30 s inactive before the end do not count";
}

TEST_F(ScreenWiringTest, TheRateDialogWearsTheAppsSkin) {
    openInNavigation();
    auto& rate = KxRateApp::sharedRateApp();
    EXPECT_EQ(rate.buttonFontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(rate.buttonLabelColor(), ui::Color::rgb255(49, 82, 113));
    EXPECT_EQ(rate.closeButtonOffset(), (ui::Size{-5, 5}));
}

TEST_F(ScreenWiringTest, TheBannerRestsUnderFullScreenPanelsAndComesBackAfter) {
    // The recording case needs an opener: with nowhere to share, a stop carries on at once and no
    // panel would come up.
    foundation::Context::current().provide<MewzieSharingScreens>(std::make_shared<KxVideoSharingOpener>());
    zbtest::LoopbackServer server;
    server.server.Get("/grid.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>apps</body></html>", "text/html");
    });
    server.start();
    grid->setHtmlAppsGridUrl(server.url("/grid.html"));
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<void()> close;
    } cases[] = {
        {"info button",
         [this] { screen->aboutButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown); },
         [this] {
             // The cast checks the kind of panel as well as its presence. A failed ASSERT leaves
             // just this lambda, and the test goes on to its own checks.
             auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
             ASSERT_NE(panel, nullptr);
             panel->close();
         }},
        {"info link",
         [this] { screen->openAppUrlWithDelay(own() + "://info/howtoplay"); },
         [this] {
             auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
             ASSERT_NE(panel, nullptr);
             // The link leads to a page opened from the info screen. Closing that page has to be
             // enough to bring the banner back.
             ASSERT_TRUE(panel->openPage());
             panel->openPage()->close();
         }},
        {"sharing after a recording",
         [this] {
             auto press = [this] {
                 screen->recordVideoButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
             };
             // The same button starts and stops; the 2 s between the presses give the recording
             // some length, and the stop leads to sharing.
             press();
             run(2.0);
             press();
         },
         [this] {
             auto* sharing = dynamic_cast<KxSharingViewController*>(nav()->presentedViewController());
             ASSERT_NE(sharing, nullptr);
             ASSERT_TRUE(sharing->mainView());
             sharing->mainView()->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
         }},
        {"apps grid",
         [this] { screen->showGrid(); },
         [this] {
             auto* page = dynamic_cast<KxHTMLAppsGridViewController*>(nav()->presentedViewController());
             ASSERT_NE(page, nullptr);
             page->closeView();
         }},
    };
    for (const auto& c : cases) {
        // The steps capture the fixture and not a screen, because each round opens a new screen
        // and they have to act on that one.
        SCOPED_TRACE(c.what);
        openInNavigation();
        // The reference is kept while the panel is up, so it is this same banner that has to rest
        // and come back.
        KxAdView& banner = loadedBanner();
        ASSERT_TRUE(refreshing(banner));
        c.open();
        run(1.0);
        // Checked before the banner, since a hidden banner says nothing about panels if none came
        // up.
        ASSERT_NE(nav()->presentedViewController(), nullptr) << "the full-screen panel is up";
        EXPECT_TRUE(banner.isHidden());
        EXPECT_TRUE(banner.adsPaused()) << "no refreshes under the panel";
        c.close();
        run(1.0);
        EXPECT_TRUE(refreshing(banner)) << "back with the screen";
        closeInNavigation();
    }
}

// Whatever the network, an ad that filled but cannot be presented takes
// nothing over the cat: no overlay, no spinner, and a tap on the head is
// answered at once. The display was accepted, so it holds off the next
// full-screen ad all the same.
TEST_F(ScreenWiringTest, AnInterstitialThatCannotBePresentedLeavesTheScreenRunning) {
    zbtest::AdNetworkScript script;
    // Gives the networks in the table below their ids before any of them is asked for an ad; some
    // take two, such as the app id and signature of ChartBoost.
    KxAdManager::setAdsSiteIds({{"fb_interstitial_id", "placement"},
                                {"chartboost_appid", "cb-app"},
                                {"chartboost_signature", "cb-sig"},
                                {"admob_interstitial_id", "admob-unit"},
                                {"adx_interstitial_id", "adx-unit"},
                                {"mopub_interstitial_id", "mopub-unit"},
                                {"applovin_sdk_key", "applovin-key"},
                                {"admarvel_interstitial_id", "admarvel-site"},
                                {"admarvel_interstitial_pos_id", "admarvel-partner"},
                                {"inmobi_interstitial_id", "inmobi-unit"},
                                {"madhouse_interstitial_id", "madhouse-app"},
                                {"madhouse_interstitial_pos_id", "madhouse-slot"},
                                {"manage_interstitial_id", "manage-zone"},
                                {"millenialmedia_interstitial_id", "mm-placement"},
                                {"domob_interstitial_id", "domob-publisher"},
                                {"domob_interstitial_pos_id", "domob-placement"}});
    KxAdManager::setAgeGateResponse(1);
    // The answer carries a real 320 by 480 picture, so loading succeeds, and "present" set to
    // "fail" moves the failure to the moment of display.
    const json cannotPresent = [] {
        json a = zbtest::AdNetworkScript::fill(
            services::encodeBase64(adsandbox::interstitialCreativePng("ad", 320, 480, 1)));
        a["present"] = "fail";
        return a;
    }();
    // The provider is the name the ad controller takes, the family the key under which the
    // scripted server answers. They are not one to one: AdMob and AdX are both answered as
    // "admob".
    struct Case {
        const char* provider;
        const char* family;
    } cases[] = {{"Facebook", "facebook"}, {"ChartBoost", "chartboost"}, {"AdMob", "admob"},
                 {"AdX", "admob"},         {"MoPub", "mopub"},           {"AppLovin", "applovin"},
                 {"AdMarvel", "admarvel"}, {"InMobi", "inmobi"},         {"MadHouse", "madhouse"},
                 {"Manage", "manage"},     {"MillenialMedia", "mmedia"}, {"DoMob", "domob"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        // Lives for one round of the loop and is taken down at its end, before the next network
        // has its turn.
        zbtest::ScopedAppContext launch(zbtest::ScopedAppContext::Over::CurrentContext);
        script.script(c.family, {cannotPresent});
        openInNavigation();
        KxAdView& banner = loadedBanner();
        auto& controller = KxInterstitialAdsController::sharedController();
        controller.setDelegate(screen);
        // Narrowed to a single provider before loading starts, so no other network can fill in for
        // the one under test.
        controller.setAdProviders({c.provider});
        controller.startLoadingNewAd();
        // Moves the time on by 0.3 s in steps of 0.01 s and serves the network exchanges at each
        // step, so requests that follow from one another can finish.
        zbtest::advanceServing(0.3, 0.01, [] { zbtest::serveExchanges(); });
        // The two conditions the rest depends on: an ad that did fill, and a character that was
        // moving beforehand. Without them the checks after the display would prove nothing.
        ASSERT_TRUE(controller.isAdReady());
        ASSERT_FALSE(screen->animationsPaused());

        // The host serves all the rounds, so its count keeps growing and is compared with the
        // value just before the display.
        const int clockResets = host->interstitialClockResets;
        // True means the display was accepted, although the ad then fails to present; the 0.3 s
        // that follow give that failure time to arrive.
        EXPECT_TRUE(screen->displayInterstitalAdOverScreen()) << "the network took the display";
        zbtest::advanceServing(0.3, 0.01, [] { zbtest::serveExchanges(); });
        EXPECT_FALSE(controller.activityView()) << "no overlay or spinner left over the cat";
        EXPECT_FALSE(screen->animationsPaused()) << "nothing covers the character";
        EXPECT_TRUE(refreshing(banner));
        EXPECT_EQ(nav()->presentedViewController(), nullptr);
        EXPECT_FALSE(controller.isAdReady()) << "the ad is spent";
        EXPECT_EQ(host->interstitialClockResets, clockResets + 1) << "the accepted display sets the spacing clocks";

        const auto head = screen->touchTargetPoint("head");
        ASSERT_TRUE(head);
        // Down and up with no time between them, so the tap is decided at the lift. An overlay
        // left over the character would keep the touch from reaching the head.
        window->touchDown(*head);
        window->touchUp(*head);
        run(0.3);
        EXPECT_EQ(current(), "knockout") << "the cat answers the tap at once";
        closeInNavigation();
    }
}

}  // namespace
}  // namespace screentest
