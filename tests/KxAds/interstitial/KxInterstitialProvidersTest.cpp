/*
 * Drives the shared interstitial controller against scripted ad networks on a clock that the tests
 * move by hand. A test first queues a network's replies in `script`, then starts the controller
 * with a list of provider names, advances the run loop and shows the loaded ad over `parent`. The
 * outcome is read from three sides: the request bodies the network received, the window's
 * presented state, and the delegate's `paused` and `resumed` counters. The script has to be in
 * place before the start, because the providers send their requests from then on.
 */
#include "InterstitialFixture.h"

#include <filesystem>

#include "KxAds/interstitial/KxInterstitialAdsDoMob.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"
#include "support/TestSupport.h"

using nlohmann::json;
using zbtest::AdNetworkScript;
using zbtest::InterstitialTest;

// The network offers its ad at 0 s, so the load is complete before any poll has run. An offer
// alone must not put anything on screen: the ad waits until `displayLoadedAd` is called, and only
// then does the delegate hear of a pause.
TEST_F(InterstitialTest, ChartboostTakesAnAdTheNetworkLoadedByItselfAndShowsItWhenTheAppAsks) {
    script.script("chartboost", {fill({{"offer", 0}})});
    start({"ChartBoost"});
    auto cb = KxInterstitialAdsChartBoost::sharedController();
    serve();
    EXPECT_EQ(script.requests("chartboost"), 1u);
    EXPECT_EQ(cb->pollCount(), 0) << "the network offered its ad before the first poll";
    EXPECT_TRUE(controller().isAdReady());
    EXPECT_TRUE(cb->didLoadAd());
    EXPECT_FALSE(presented()) << "the network's own display is answered NO";
    ASSERT_TRUE(controller().displayLoadedAd(parent));
    EXPECT_TRUE(presented()) << "the app's display is answered YES";
    EXPECT_EQ(delegate->paused, 1);
    EXPECT_EQ(script.bodies("chartboost").at(0)["position"], "Game Screen");
}

// Two clocks run side by side. The controller gives up on the network after 15 s, while the
// provider's polling is counted over 30.001 s in all. The count is 1 at 0.001 s and exactly 21 at
// the end, so the limit has been reached and not passed by then.
TEST_F(InterstitialTest, ChartboostPollsTwentyOneTimesForAnAdThatNeverComesThenStops) {
    script.script("chartboost", {none()});
    start({"ChartBoost"});
    auto cb = KxInterstitialAdsChartBoost::sharedController();
    advance(0.001);
    EXPECT_EQ(cb->pollCount(), 1);
    advance(15.0);
    EXPECT_EQ(delegate->failed, 1) << "the controller moved on after 15 s";
    advance(15.0);
    EXPECT_EQ(cb->pollCount(), 21);
}

TEST_F(InterstitialTest, AppLovinRefusesASecondDisplayOfTheSameLoad) {
    script.script("applovin", {fill()});
    start({"AppLovin"});
    advance(0.05);
    ASSERT_TRUE(controller().isAdReady());
    // Kept so that the provider can still be asked directly after the display. Its own refusal is
    // checked first and the controller's after it, since either could let the used load through.
    auto provider = controller().currentProvider();
    ASSERT_TRUE(controller().displayLoadedAd(parent));
    EXPECT_FALSE(provider->isAdReady());
    EXPECT_FALSE(provider->displayAd());
    EXPECT_FALSE(controller().displayLoadedAd(parent));
}

TEST_F(InterstitialTest, FacebookRequestsOnlyWithConsentAndAnswersWhatItsShowDid) {
    script.script("facebook", {fill()});
    struct Case {
        std::int64_t answer;
        bool requests;
    } cases[] = {{0, false}, {2, false}, {1, true}};
    // The age gate answer is global state, and the loop leaves its last value behind. The case
    // with answer 1 has to stay last, because the controller started below needs that consent to
    // get its ad.
    for (const auto& c : cases) {
        KxAdManager::setAgeGateResponse(c.answer);
        auto fb = KxInterstitialAdsController::createProvider("Facebook");
        EXPECT_EQ(fb->requestNewAd(), c.requests) << c.answer;
    }
    start({"Facebook"});
    advance(0.05);
    ASSERT_TRUE(controller().isAdReady());
    auto fb = controller().currentProvider();
    // A display without a parent must not use up the load: the same ad is shown successfully
    // through the controller two steps later.
    EXPECT_FALSE(fb->displayAd()) << "no parent: nothing was shown";
    EXPECT_EQ(delegate->paused, 0) << "and nothing reported as shown";
    EXPECT_TRUE(controller().displayLoadedAd(parent));
    EXPECT_EQ(delegate->paused, 1);
}

TEST_F(InterstitialTest, NetworksThatCannotPresentReportADismissalOnlyAndLeaveNothingOverTheApp) {
    struct Case {
        const char* name;
        const char* family;
    } cases[] = {{"Leadbolt", "leadbolt"}, {"DoMob", "domob"}, {"Facebook", "facebook"}, {"ChartBoost", "chartboost"}};
    // Consent is given up front because Facebook is among the cases and makes no request without
    // it.
    KxAdManager::setAgeGateResponse(1);
    for (const auto& c : cases) {
        script.script(c.family, {fill({{"present", "fail"}})});
        start({c.name});
        advance(0.05);
        ASSERT_TRUE(controller().isAdReady()) << c.name;
        // True here means only that the display was started. That the network could not present
        // comes out later, so the state is checked after another 0.6 s.
        ASSERT_TRUE(controller().displayLoadedAd(parent)) << c.name;
        advance(0.6);
        EXPECT_FALSE(presented()) << c.name << ": no holder left over the app";
        EXPECT_EQ(delegate->paused, 0) << c.name << ": never reported as shown";
        // A resume without an earlier pause would leave the app's pause count unbalanced, so the
        // dismissal must not reach the delegate as one.
        EXPECT_EQ(delegate->resumed, 0) << c.name;
        EXPECT_FALSE(controller().isAdReady()) << c.name;
        EXPECT_FALSE(controller().activityView()) << c.name;
    }
}

TEST_F(InterstitialTest, MoPubsDismissalArrivesAfterTwoTenthsAndIsHandledAHundredthLater) {
    script.script("mopub", {fill({{"closeAfter", 1}})});
    start({"MoPub"});
    advance(0.05);
    ASSERT_TRUE(controller().displayLoadedAd(parent));
    const double shownAt = foundation::RunLoop::main().now();
    // The ad closes after 1.0 s, its dismissal arrives 0.2 s later and is handled 0.01 s after
    // that, at 1.21 s. The clock stops at 1.205 s, just before the handling, and the next step
    // takes it to 1.215 s, just after.
    advance(1.0 + 0.2 + 0.005);
    EXPECT_EQ(delegate->resumed, 0);
    advance(0.01);
    EXPECT_EQ(delegate->resumed, 1);
    EXPECT_NEAR(foundation::RunLoop::main().now() - shownAt, 1.215, 0.02);
    auto keywords = script.bodies("mopub").at(0)["keywords"].get<std::string>();
    EXPECT_EQ(keywords.find("kxuid"), std::string::npos) << "no user id without consent";
}

// Personalised requests need answer 1 and a delegate that does not call the app child-directed. An
// unset value counts as not child-directed, so {1, nullopt} gives a personalised request and {1,
// true} does not. The advertising id has to be absent from the body otherwise, not merely empty.
TEST_F(InterstitialTest, RequestsArePersonalisedOnlyUnderTheConsentRule) {
    script.script("admob", {none()});
    struct Case {
        std::int64_t answer;
        std::optional<bool> childDirected;
        bool personalised;
    } cases[] = {{0, false, false}, {1, false, true}, {1, true, false}, {1, std::nullopt, true}};
    for (const auto& c : cases) {
        KxAdManager::setAgeGateResponse(c.answer);
        delegate->childDirected = c.childDirected;
        start({"AdMob"});
        serve();
        // The bodies of earlier cases are still in the record, so the last one is the request of
        // this case.
        auto body = script.bodies("admob").back();
        EXPECT_EQ(body["personalised"], c.personalised) << c.answer;
        EXPECT_EQ(body.contains("advertisingId"), c.personalised) << c.answer;
        EXPECT_EQ(body["childDirected"], c.childDirected.value_or(false)) << c.answer;
    }
}

// Draws an interstitial over its parent on a phone and on a tablet into
// <build>/out/ad-snapshots/ (looked at by eye).
TEST_F(InterstitialTest, SnapshotsOfAnInterstitialOnPhoneAndTablet) {
    struct Case {
        const char* device;
        double width, height;
    } cases[] = {{"iphone-retina", 320, 480}, {"ipad-retina", 768, 1024}};
    const auto dir = zbtest::binaryDir() / "out" / "ad-snapshots";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        // Each device starts from a renewed process. The profile, the window and the delegate are
        // therefore set up again after this call, and the profile is selected before the window is
        // made.
        process->renew();
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, c.width, c.height));
        parent = std::make_shared<ui::ViewController>();
        window->setRootViewController(parent);
        window->makeKeyAndVisible();
        parent->view()->setBackgroundColor(ui::Color{0.93, 0.95, 0.98, 1});
        script.script("admob", {AdNetworkScript::fill(services::encodeBase64(
                                   adsandbox::interstitialCreativePng("Zibbo's friends", c.width, c.height, 2)))});
        controller().setDelegate(delegate);
        start({"admob"});
        advance(0.05);
        ASSERT_TRUE(controller().displayLoadedAd(parent)) << c.device;
        advance(0.05);
        ASSERT_TRUE(presented()) << c.device;
        // Rendered at scale 1, one point becomes one pixel, so the image is 320 pixels wide for
        // the phone and 768 for the tablet, even though both presets are retina devices.
        auto image = ui::Renderer::renderWindow(*window, 1);
        ASSERT_TRUE(image) << c.device;
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(c.width));
        auto path = dir / (std::string("interstitial-") + c.device + ".png");
        EXPECT_TRUE(image->writePNG(path).hasValue()) << c.device;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
}
