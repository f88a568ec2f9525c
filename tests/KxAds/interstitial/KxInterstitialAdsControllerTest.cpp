/*
 * Exercises the interstitial controller from the choice of a provider to the dismissal of its ad.
 * Tests on the plain fixture let the app's own providers talk to the scripted ad server, while
 * those on the scripted fixture swap the provider factory and decide themselves what a provider
 * answers and reports. In both, start() hands over the list and begins a load, advance() moves the
 * manual clock, and the result is read from the controller's state and the delegate's counters. A
 * dismissal and a report from another thread take effect only when the loop turns, so a test has
 * to advance before it looks.
 */
#include "InterstitialFixture.h"

#include <cctype>
#include <map>
#include <thread>

#include "KxMarketing/UI/KxBaseViewController.h"

using nlohmann::json;
using zbtest::InterstitialTest;

namespace {

// A provider whose answers the test sets.
class ScriptedProvider : public KxInterstitialAdsProviderBase {
public:
    // The defaults make a provider that takes the request and then stays silent, which is what
    // lets the controller's 15 s time-out run in the tests below.
    bool acceptsRequest = true, readyAtOnce = false, acceptsDisplay = true, ready = false;
    int requests = 0, displays = 0, releases = 0;
    bool requestNewAd() override {
        ++requests;
        // Set before returning, so the controller finds the ad ready right after the call although
        // no report was made.
        if (readyAtOnce) ready = true;
        return acceptsRequest;
    }
    bool isAdReady() override { return ready; }
    bool displayAd() override {
        ++displays;
        return acceptsDisplay;
    }
    void releaseAd() override { ++releases; }
    // The flag goes up before the report, so a controller that asks isAdReady() while handling it
    // gets a yes. dismissed() does not lower it again: when the controller has no ready ad after a
    // dismissal, that comes from its own state and not from this answer.
    void loaded() {
        ready = true;
        reportReady();
    }
    void failed() { reportFailed(); }
    void shown() { reportWillBeShown(); }
    void dismissed() { reportDismissed(); }
};

class ScriptedControllerTest : public InterstitialTest {
protected:
    void SetUp() override {
        // The base class comes first because it creates the app context that holds the factory;
        // only then can the factory be replaced for this test.
        InterstitialTest::SetUp();
        for (const char* name : {"a", "b"}) providers[name] = std::make_shared<ScriptedProvider>();
        KxInterstitialAdsController::setProviderFactory([this](const std::string& name) -> KxInterstitialAdsProviderBase::Ptr {
            // The map is read at each call, so a test may exchange an entry and the next load
            // picks up the new provider. A name not in the map gives null, as an unknown network
            // would.
            auto it = providers.find(name);
            if (it == providers.end()) return nullptr;
            it->second->setProviderId(name);
            return it->second;
        });
    }
    // The test's own references keep a provider alive after the controller has left it, so that it
    // can still send late reports.
    std::map<std::string, std::shared_ptr<ScriptedProvider>> providers;
};

}  // namespace

TEST_F(InterstitialTest, NamesSelectTheirProvidersIgnoringCaseAndUnknownNamesNone) {
    const char* names[] = {"ChartBoost", "MillenialMedia", "MillenialMedia-premium", "AdMob", "AdX", "MoPub",
                           "MoPub-Video", "MoPub-First", "AdMarvel", "AppLovin", "DoMob", "InMobi",
                           "MadHouse", "Manage", "Leadbolt", "Facebook"};
    // Each name is tried as written and in capitals, and the provider must carry the listed
    // spelling both times: "MOPUB-VIDEO" still gives "MoPub-Video".
    for (std::string name : names) {
        auto provider = KxInterstitialAdsController::createProvider(name);
        ASSERT_TRUE(provider) << name;
        EXPECT_EQ(provider->providerId(), name);
        std::string upper = name;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(KxInterstitialAdsController::createProvider(upper)->providerId(), name);
    }
    EXPECT_EQ(KxInterstitialAdsController::createProvider("ChartBoost"), KxInterstitialAdsController::createProvider("chartboost"))
        << "one shared instance";
    // Both results live until the comparison is over, so two separate providers cannot share an
    // address by chance.
    EXPECT_NE(KxInterstitialAdsController::createProvider("admob"), KxInterstitialAdsController::createProvider("admob"));
    EXPECT_FALSE(KxInterstitialAdsController::createProvider("AdMobb"));
}

TEST_F(InterstitialTest, AnEmptyListDoesNothingAndUnknownNamesFailAtOnce) {
    start({});
    EXPECT_EQ(controller().loadsStarted(), 0);
    EXPECT_EQ(delegate->failed, 0) << "no failure report for an empty list";
    // Both names fail to give a provider, so the list is walked to its end inside the call, and
    // one failure is reported for the whole list, not one for each name.
    start({"nobody", "else"});
    EXPECT_EQ(delegate->failed, 1) << "at once, without the loop turning";
    EXPECT_FALSE(controller().currentProvider());
    EXPECT_EQ(controller().overlayLog().back(), KxInterstitialAdsController::kNoMoreProvidersLog);
}

TEST_F(InterstitialTest, AProviderWithoutItsIdentifiersIsSkippedAtOnce) {
    KxAdManager::setAdsSiteIds({{"admob_interstitial_id", ""}});
    script.script("mopub", {none()});
    start({"ADMOB", "MoPub"});
    EXPECT_EQ(controller().currentProvider()->providerId(), "MoPub");
    EXPECT_TRUE(controller().isAdLoading());
    const auto& log = controller().overlayLog();
    // The skipped provider is logged too, and under its listed spelling although the list said
    // "ADMOB". The texts must match the controller's log to the letter.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.end()),
              (std::vector<std::string>{"interstitalRequest AdMob", "interstitalRequest MoPub"}));
}

TEST_F(InterstitialTest, AFilledAdShowsOverTheParentPausesAndAfterTheDismissalNothingIsReady) {
    script.script("admob", {fill({{"closeAfter", 2}})});
    start({"admob"});
    advance(0.05);
    ASSERT_TRUE(controller().isAdReady());
    EXPECT_EQ(delegate->ready, 1);
    EXPECT_FALSE(controller().isAdLoading());
    EXPECT_EQ(script.bodies("admob").at(0)["kind"], "interstitial");
    ASSERT_TRUE(controller().displayLoadedAd(parent));
    advance(0.05);
    EXPECT_TRUE(presented());
    EXPECT_EQ(delegate->paused, 1);
    EXPECT_FALSE(controller().activityView()) << "will-be-shown takes the overlay down";
    // With the 0.05 s above, 2.05 s have passed since the display, just beyond the ad's closeAfter
    // of 2.
    advance(2.0);
    EXPECT_FALSE(presented());
    EXPECT_EQ(delegate->resumed, 1);
    EXPECT_FALSE(controller().isAdReady());
    EXPECT_FALSE(controller().displayLoadedAd(parent));
    // Asked twice, to show that a refused display leaves nothing behind that would let the next
    // one through.
    EXPECT_FALSE(controller().displayLoadedAd(parent));
}

TEST_F(InterstitialTest, NoDisplayWithoutNetwork) {
    script.script("admob", {fill()});
    start({"admob"});
    advance(0.05);
    ASSERT_TRUE(controller().isAdReady());
    // The network goes only after the ad is loaded. The refusal then comes before the parent is
    // remembered or the overlay put up, unlike a refusal by the provider itself.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    EXPECT_FALSE(controller().displayLoadedAd(parent));
    EXPECT_FALSE(controller().fullScreenAdViewControllerParent());
    EXPECT_FALSE(controller().activityView());
}

TEST_F(InterstitialTest, ASilentProviderIsLeftAfterFifteenSeconds) {
    script.script("admob", {none()});
    script.script("mopub", {fill()});
    start({"admob", "mopub"});
    advance(14.98);
    EXPECT_EQ(controller().currentProvider()->providerId(), "AdMob");
    // 14.98 + 0.03 = 15.01 s, one step past the time-out; the next provider's fill still needs a
    // few more steps to be served.
    advance(0.03);
    EXPECT_EQ(controller().currentProvider()->providerId(), "MoPub");
    advance(0.05);
    EXPECT_TRUE(controller().isAdReady());
}

TEST_F(InterstitialTest, DebugModeRotatesTheListFromTheSecondRunOn) {
    KxAdManager::setDebugMode(true);
    KxAdManager::setDebugModeAdProvidersEnabled(false);  // the app's own list, not the developer's
    script.script("admob", {none()});
    script.script("mopub", {none()});
    start({"admob", "mopub"});
    EXPECT_EQ(controller().currentProvider()->providerId(), "AdMob");
    // The list is not set again, so the new order comes from this second run alone: the first name
    // moves to the end.
    controller().startLoadingNewAd();
    EXPECT_EQ(controller().currentProvider()->providerId(), "MoPub");
    EXPECT_EQ(controller().adProviders(), (std::vector<std::string>{"mopub", "admob"}));
}

TEST_F(ScriptedControllerTest, LateReportsOfAReplacedProviderChangeNothing) {
    struct Case {
        const char* report;
    } cases[] = {{"ready"}, {"failed"}, {"shown"}, {"dismissed"}};
    for (const auto& c : cases) {
        // New providers for each case, so that the release count starts at 0 and must be exactly 1
        // after the time-out.
        providers["a"] = std::make_shared<ScriptedProvider>();
        providers["b"] = std::make_shared<ScriptedProvider>();
        start({"a", "b"});
        auto a = providers["a"];
        advance(15.01);  // a's time-out: b takes over
        ASSERT_EQ(controller().currentProvider(), providers["b"]) << c.report;
        EXPECT_EQ(a->releases, 1) << c.report;
        // The delegate is shared by the four cases, so its counters are compared with their values
        // just before the late report instead of with 0.
        const int paused = delegate->paused, resumed = delegate->resumed, ready = delegate->ready;
        const std::string r = c.report;
        if (r == "ready") a->loaded();
        if (r == "failed") a->failed();
        if (r == "shown") a->shown();
        if (r == "dismissed") a->dismissed();
        advance(0.05);
        EXPECT_FALSE(controller().isAdReady()) << r;
        EXPECT_EQ(controller().currentProvider(), providers["b"]) << r;
        EXPECT_EQ(delegate->ready, ready) << r;
        EXPECT_EQ(delegate->paused, paused) << r;
        EXPECT_EQ(delegate->resumed, resumed) << r;
    }
}

TEST_F(ScriptedControllerTest, AProviderReadyAtTheRequestCountsAsReadyAtOnce) {
    providers["a"]->readyAtOnce = true;
    start({"a"});
    EXPECT_TRUE(controller().isAdReady());
    EXPECT_EQ(delegate->ready, 1);
    EXPECT_FALSE(controller().isAdLoading()) << "no time-out for a ready ad";
    providers["a"]->loaded();
    EXPECT_EQ(delegate->ready, 1) << "its own later report is not a second ready";
    EXPECT_TRUE(controller().displayLoadedAd(parent));
}

TEST_F(ScriptedControllerTest, ARefusedDisplayTakesTheOverlayDownAtOnce) {
    start({"a"});
    providers["a"]->loaded();
    providers["a"]->acceptsDisplay = false;
    EXPECT_FALSE(controller().displayLoadedAd(parent));
    EXPECT_EQ(providers["a"]->displays, 1);
    EXPECT_FALSE(controller().activityView());
    EXPECT_TRUE(parent->view()->subviews().empty());
    EXPECT_EQ(controller().fullScreenAdViewControllerParent(), parent) << "the parent is remembered all the same";
}

TEST_F(ScriptedControllerTest, TheOverlayOfAnAcceptedDisplayThatNeverPresentsGoesAfterTenSeconds) {
    start({"a"});
    providers["a"]->loaded();
    ASSERT_TRUE(controller().displayLoadedAd(parent));
    ASSERT_TRUE(controller().activityView());
    EXPECT_DOUBLE_EQ(controller().activityView()->alpha(), 0.7);
    EXPECT_EQ(controller().activityView()->frame().size, KxBaseViewController::currentOrientationScreenSize());
    // 9.99 s and then 10.01 s: the two checks stand on either side of the 10 s limit. No shown()
    // arrives, which would have taken the overlay down earlier.
    advance(9.99);
    EXPECT_TRUE(controller().activityView());
    advance(0.02);
    EXPECT_FALSE(controller().activityView());
    EXPECT_TRUE(controller().isAdReady()) << "still ready: nothing was shown";
}

TEST_F(ScriptedControllerTest, ADismissalWithoutAPauseResumesNothing) {
    start({"a"});
    providers["a"]->loaded();
    ASSERT_TRUE(controller().displayLoadedAd(parent));
    // Dismissed without a shown() before it: the app was never paused, so a resume would have no
    // pause to match, yet the ad is used up and the overlay goes.
    providers["a"]->dismissed();
    advance(0.02);
    EXPECT_EQ(delegate->resumed, 0);
    EXPECT_FALSE(controller().isAdReady());
    EXPECT_FALSE(controller().activityView());
    providers["a"]->ready = true;
    providers["a"]->shown();
    providers["a"]->shown();
    EXPECT_EQ(delegate->paused, 1) << "one pause for one display";
    providers["a"]->dismissed();
    // 0.009 s and then 0.011 s after the report, on either side of the 0.01 s delay.
    advance(0.009);
    EXPECT_EQ(delegate->resumed, 0) << "handled 0.01 s later";
    advance(0.002);
    EXPECT_EQ(delegate->resumed, 1);
}

TEST_F(ScriptedControllerTest, ReportsFromAnotherThreadAreHandledOnTheMainThread) {
    start({"a"});
    auto a = providers["a"];
    std::thread worker([a] { a->loaded(); });
    // After the join the report has certainly been made and the provider's flag is up, so the
    // controller's "not ready" can only mean that it has not handled the report yet.
    worker.join();
    EXPECT_FALSE(controller().isAdReady()) << "not before the main loop turns";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(controller().isAdReady());
}

TEST_F(ScriptedControllerTest, TheChildDirectedAnswerComesFromTheDelegate) {
    start({"a"});
    struct Case {
        std::optional<bool> answer;
        // No answer from the delegate counts as not child-directed.
        bool expected;
    } cases[] = {{std::nullopt, false}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        delegate->childDirected = c.answer;
        EXPECT_EQ(controller().interstitalAdIsChildDirected(*providers["a"]), c.expected);
    }
}
