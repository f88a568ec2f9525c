/*
 * Runs banner loads against scripted network answers on a manual clock, which the tests move with
 * advance(). A load starts a sequence: the view picks a network by weight or list order, asks it,
 * and moves on after a failure or a time-out; the end of a sequence arms the refresh that starts
 * the next. Grid settings, site ids, scripts and a test's own draw have to be in place before
 * loadNewAd(). Results are read from the delegate, the request counts and the banner events.
 */
#include "AdViewFixture.h"

#include <set>

#include "KxAds/BannerAds/KxAdAdapterNexage.h"
#include "KxAds/BannerAds/KxAdAdapterNexageRTB.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RandomSeed.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ScopedAppContext.h"

using nlohmann::json;
using zbtest::AdNetworkScript;
using zbtest::AdViewTest;

// A refresh of 10 becomes 30 while 11 stands; a time-out of 1 becomes 10 and a parallel wait of 1
// becomes 5, while 2 stands for both. A next-load interval that is not below the refresh is
// dropped: with a refresh of 30, 30 gives 0 and 29 stays.
TEST_F(AdViewTest, GridSettingsAreClampedAsTheMediationNeedsThem) {
    struct Case {
        int refresh, timeout, wait, next;
        int expRefresh, expTimeout, expWait, expNext;
    } cases[] = {
        {10, 1, 1, 0, 30, 10, 5, 0},
        {11, 2, 2, 6, 11, 2, 2, 6},
        {30, 5, 3, 30, 30, 5, 3, 0},
        {30, 5, 3, 29, 30, 5, 3, 29},
    };
    for (const auto& c : cases) {
        grid->setAdRefreshInterval(c.refresh);
        grid->setAdLoadTimeoutInterval(c.timeout);
        grid->setAdParallelWaitTime(c.wait);
        grid->setAdAttributes(json{{"adNextLoadInterval", std::to_string(c.next)}});
        makeView(json::array({"nosuchnetwork"}))->loadNewAd();
        EXPECT_EQ(view->adRefreshInterval(), c.expRefresh);
        EXPECT_EQ(view->adLoadTimeoutInterval(), c.expTimeout);
        EXPECT_EQ(view->adParallelWaitTime(), c.expWait);
        EXPECT_EQ(view->adNextLoadInterval(), c.expNext);
    }
}

TEST_F(AdViewTest, ASilentNetworkTimesOutAfterTenSecondsAndTheNextIsAsked) {
    // A value of 1 is replaced by 10, hence the checks at 9.99 and 10.04 s.
    grid->setAdLoadTimeoutInterval(1);
    script.script("admob", {{{"result", "none"}}});
    script.script("inmobi", {fill()});
    makeView(json::array({"admob", "inmobi"}))->loadNewAd();
    advance(9.99);
    EXPECT_EQ(script.requests("admob"), 1u);
    EXPECT_EQ(script.requests("inmobi"), 0u) << "the time-out is 10 s";
    advance(0.05);
    EXPECT_EQ(script.requests("inmobi"), 1u);
    advance(0.05);
    EXPECT_EQ(delegate->loads, 1);
    EXPECT_EQ(view->displayedAd()->providerName(), "inmobi");
    EXPECT_EQ(bannerResults(), (std::vector<std::string>{"fail-timeout/admob", "ok/inmobi"}));
}

TEST_F(AdViewTest, ALateSuccessAfterTheTimeOutIsIgnored) {
    auto late = fill("late");
    // Two seconds past the time-out. By 13.05 s the fill has come in, but the view has moved on to
    // inmobi, so it must neither show nor add a result.
    late["delay"] = 12;
    script.script("admob", {late});
    script.script("inmobi", {{{"result", "none"}}});
    makeView(json::array({"admob", "inmobi"}))->loadNewAd();
    advance(10.05);
    EXPECT_EQ(script.requests("inmobi"), 1u);
    advance(3);
    EXPECT_EQ(delegate->loads, 0);
    EXPECT_FALSE(view->displayedAd());
    EXPECT_EQ(bannerResults(), (std::vector<std::string>{"fail-timeout/admob"}));
    // Brings the clock to 21.05 s, past inmobi's own time-out, which began at about 10 s.
    advance(8);
    EXPECT_EQ(bannerResults(), (std::vector<std::string>{"fail-timeout/admob", "fail-timeout/inmobi"}));
}

TEST_F(AdViewTest, RefreshAndNextLoadIntervalsRotateButTheNetworkOnShowWaitsTheFullRefresh) {
    grid->setAdRefreshInterval(30);
    grid->setAdAttributes(json{{"adNextLoadInterval", 6}});
    grid->setAdProviderWeights(json::array({"1", "1"}));
    script.script("admob", {fill("admob")});
    script.script("inmobi", {fill("inmobi")});
    // The first draw, 0, picks admob; later ones give 1, which picks inmobi. With weights of 1 and
    // 1 the view asks for a number below 2.
    std::deque<std::uint64_t> draws = {0};
    makeView(json::array({"admob", "inmobi"}));
    view->setRandomDraw([&](std::uint64_t bound) {
        EXPECT_EQ(bound, 2u);
        std::uint64_t d = draws.empty() ? 1 : draws.front();
        if (!draws.empty()) draws.pop_front();
        return d;
    });
    view->loadNewAd();
    advance(0.1);
    EXPECT_EQ(view->displayedAd()->providerName(), "admob");
    advance(6.0);  // t 6.1: the second sequence (6 s after the show) picks inmobi
    EXPECT_EQ(script.requests("inmobi"), 1u);
    EXPECT_EQ(view->displayedAd()->providerName(), "inmobi");
    // t ~12: the third sequence draws inmobi again, which is on show: it waits
    // until 30 s after inmobi was shown (t ~36), then draws again.
    advance(29.8);
    // The clock is at 35.9 s here and at 36.3 s after the next step, on either side of the 30 s
    // that began when inmobi was shown at about 6.1 s.
    EXPECT_EQ(script.requests("inmobi"), 1u);
    advance(0.4);
    EXPECT_EQ(script.requests("inmobi"), 2u);
    EXPECT_EQ(script.requests("admob"), 1u);
}

TEST_F(AdViewTest, TheInitialIntervalHoldsOnlyInTheSkipWindow) {
    grid->setAdAttributes(json{{"adSkipInitially", "admob"}, {"adInitialLoadInterval", "8"}});
    script.script("admob", {fill("admob")});
    script.script("inmobi", {fill("inmobi")});
    // Without weights the networks are asked in list order, so admob would be first if it were not
    // skipped.
    makeView(json::array({"admob", "inmobi"}))->loadNewAd();
    advance(0.1);
    EXPECT_EQ(script.requests("admob"), 0u) << "skipped in the first sequence";
    EXPECT_EQ(view->displayedAd()->providerName(), "inmobi");
    EXPECT_EQ(view->currentRefreshInterval(), 8);
    advance(8.0);
    EXPECT_EQ(script.requests("admob"), 1u) << "the second sequence is out of the window once a network answered";
    EXPECT_EQ(view->currentRefreshInterval(), 30);
    // admob came on show at about 8 s, so its full 30 s end at about 38 s: the clock goes to 37.9
    // and then to 38.2.
    advance(29.8);
    EXPECT_EQ(script.requests("admob"), 1u);
    advance(0.3);
    EXPECT_EQ(script.requests("admob"), 2u);
}

// Text weights share out the draw: "3" and "1" sum to 4, so 0, 1 and 2 fall to admob and 3 to
// inmobi. A negative weight gets no share. Number weights set an order instead, highest first, and
// make no draw. In the large case the sum is 8000000000, and 3999999999 is the last draw that is
// admob's.
TEST_F(AdViewTest, WeightsAsTextsPickTheFirstThreeQuartersOfTheTimeAndNumbersGivePriorityOrder) {
    struct Case {
        json weights;
        std::uint64_t draw;
        const char* first;
    } cases[] = {
        {json::array({"3", "1"}), 0, "admob"}, {json::array({"3", "1"}), 1, "admob"},
        {json::array({"3", "1"}), 2, "admob"}, {json::array({"3", "1"}), 3, "inmobi"},
        {json::array({3, 1}), 3, "admob"},     {json::array({"-4", "1"}), 0, "inmobi"},
        // Sums past 32 bits.
        {json::array({"4000000000", "4000000000"}), 3999999999, "admob"},
        {json::array({"4000000000", "4000000000"}), 4000000000, "inmobi"},
    };
    script.script("admob", {fill("admob")});
    script.script("inmobi", {fill("inmobi")});
    for (const auto& c : cases) {
        grid->setAdProviderWeights(c.weights);
        makeView(json::array({"admob", "inmobi"}));
        bool drew = false;
        view->setRandomDraw([&](std::uint64_t) {
            drew = true;
            return c.draw;
        });
        view->loadNewAd();
        advance(0.1);
        ASSERT_TRUE(view->displayedAd()) << c.weights.dump();
        EXPECT_EQ(view->displayedAd()->providerName(), c.first) << c.weights.dump() << " draw " << c.draw;
        EXPECT_EQ(drew, c.weights[0].is_string()) << c.weights.dump();
    }
}

// Without a draw of its own the pick takes the app context's engine, seeded
// by the foundation: a run from one seed picks the same networks again.
TEST_F(AdViewTest, TheWeightedPickRepeatsFromTheSameSeed) {
    grid->setAdProviderWeights(json::array({"1", "1", "1"}));
    for (const char* family : {"admob", "inmobi", "mopub"}) script.script(family, {fill(family)});
    // The networks shown by 24 banner views in a run of the app from `seed`
    // (a context of its own over the test's, so that its engine is new).
    auto picksFrom = [&](std::uint64_t seed) {
        zbtest::ScopedAppContext run(zbtest::ScopedAppContext::Over::CurrentContext);
        foundation::setRepeatableSeed(seed);
        std::vector<std::string> picks;
        for (int i = 0; i < 24; ++i) {
            makeView(json::array({"admob", "inmobi", "mopub"}));
            view->loadNewAd();
            advance(0.1);
            picks.push_back(view->displayedAd() ? view->displayedAd()->providerName() : "none");
            // Freed while the run's own context is still current, since that context goes when
            // picksFrom returns.
            view.reset();
            serve();
        }
        return picks;
    };
    const auto first = picksFrom(42);
    // With equal weights, the chance that one of three names is missing from 24 picks is about 2
    // in 10000, and the fixed seed makes the outcome repeat.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), (std::set<std::string>{"admob", "inmobi", "mopub"}))
        << "every network of equal weight comes up in 24 picks";
    EXPECT_EQ(picksFrom(42), first) << "the same seed, the same picks";
    EXPECT_NE(picksFrom(43), first) << "another seed, other picks";
}

TEST_F(AdViewTest, OfflineOnlyTheDefaultBannerIsQueued) {
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    // Without a connection the listed networks are left out; the last argument decides whether the
    // default banner is queued or nothing is.
    makeView(json::array({"admob", "inmobi"}), true)->loadNewAd();
    EXPECT_EQ(view->lastQueuedNames(), (std::vector<std::string>{"kxdefault"}));
    // The default banner answers 0.1 s later; without image names it fails.
    advance(0.2);
    EXPECT_EQ(delegate->failures, 1);
    makeView(json::array({"admob", "inmobi"}), false)->loadNewAd();
    EXPECT_TRUE(view->lastQueuedNames().empty());
}

// The three networks are asked at once: admob fills, inmobi fails and mmedia stays silent. The
// fill is held back while a network is still loading, until the wait ends. The setting of 1
// becomes 5 s, so nothing is shown at 4.95 s and admob is at 5.05 s.
TEST_F(AdViewTest, ThreeParallelLoadsWaitForTheParallelWait) {
    grid->setAdParallelRequests(3);
    grid->setAdParallelWaitTime(1);
    grid->setAdProviderWeights(json::array({"1", "1", "1"}));
    script.script("admob", {fill("admob")});
    script.script("inmobi", {AdNetworkScript::noFill(1)});
    script.script("mmedia", {{{"result", "none"}}});
    makeView(json::array({"admob", "inmobi", "millenialmedia"}))->loadNewAd();
    EXPECT_EQ(view->adParallelRequests(), 3);
    EXPECT_TRUE(view->adParallelMode());
    advance(0.1);
    EXPECT_EQ(script.requests("admob") + script.requests("inmobi") + script.requests("mmedia"), 3u);
    EXPECT_EQ(view->adsLoading().size(), 1u) << "the failure did not end the wait";
    advance(4.85);
    EXPECT_EQ(delegate->loads, 0);
    advance(0.1);
    EXPECT_EQ(delegate->loads, 1);
    EXPECT_EQ(view->displayedAd()->providerName(), "admob");
}

TEST_F(AdViewTest, AParallelStartThatStartsNothingEndsLikeAnyOtherSequence) {
    KxAdManager::setAdsSiteIds({{"admob_id", ""}, {"inmobi_id", ""}});
    grid->setAdParallelRequests(2);
    grid->setAdProviderWeights(json::array({"1", "1"}));
    makeView(json::array({"admob", "inmobi"}))->loadNewAd();
    advance(0.05);
    EXPECT_EQ(delegate->failures, 1);
    EXPECT_EQ(delegate->errors.at(0), (foundation::Error{KxAdView::kNoFillDomain, 1, {}}));
    // Reporting the failure is not enough: without an armed refresh no second sequence would start
    // by itself and the view would stay empty.
    advance(30);
    EXPECT_EQ(view->adSeqCount(), 2) << "the refresh was armed";
}

// Scripted answers are used in order, a fill and then a no fill. The second is not reported, since
// a banner is already on show.
TEST_F(AdViewTest, TheDelegateHearsOfNoFillOnlyBeforeTheFirstBanner) {
    script.script("admob", {fill(), AdNetworkScript::noFill(1)});
    makeView(json::array({"admob"}))->loadNewAd();
    advance(0.1);
    EXPECT_EQ(delegate->loads, 1);
    advance(30);
    EXPECT_EQ(script.requests("admob"), 2u);
    EXPECT_EQ(delegate->failures, 0);
    EXPECT_EQ(view->displayedAd()->providerName(), "admob") << "the banner stays on show";
}

TEST_F(AdViewTest, PausedTwiceResumedOnceLoadsAgain) {
    script.script("admob", {fill()});
    makeView(json::array({"admob"}))->loadNewAd();
    advance(0.1);
    view->pauseAutorefresh();
    view->pauseAutorefresh();
    // Covers two refresh intervals of 30 s without a request. Pauses are not counted, so one
    // resume undoes both and loads at once.
    advance(60);
    EXPECT_EQ(script.requests("admob"), 1u);
    view->resumeAutorefresh();
    advance(0.1);
    EXPECT_EQ(script.requests("admob"), 2u);
}

TEST_F(AdViewTest, BannerEventsNameResultNetworkAndPositionAndAreDroppedWhenAdsAreInactive) {
    script.script("admob", {fill()});
    makeView(json::array({"leadbolt", "Nosuch", "admob"}))->loadNewAd();
    advance(0.1);
    auto events = bannerEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->gid(), std::optional<std::string>("ads"));
    EXPECT_EQ(events[0]->params()["p1"], "ok");
    EXPECT_EQ(events[0]->params()["p2"], "admob");
    EXPECT_EQ(events[0]->params()["p3"], 1) << "leadbolt took position 0, the unknown name none";
    EXPECT_FALSE(events[0]->params().contains("p5"));

    // Banner events carry the group "ads", which is missing from this list. The second request
    // proves that the sequence ran and just its event was dropped.
    grid->setActiveEventGroups(json::array({"other"}));
    advance(30);
    EXPECT_EQ(script.requests("admob"), 2u);
    EXPECT_EQ(bannerEvents().size(), 1u);
}

// The no fill made with 0 is reported as "nofill", the one with 5 as "other". The sequence count
// in the keywords goes from 1 to 2, while kxmopubfirst is 1 both times.
TEST_F(AdViewTest, MoPubNoFillComesFromTheClientMarkAndItsKeywordsCarryTheSequence) {
    script.script("mopub", {AdNetworkScript::noFill(0), AdNetworkScript::noFill(5)});
    makeView(json::array({"mopub"}))->loadNewAd();
    advance(0.1);
    advance(30);
    EXPECT_EQ(bannerResults(), (std::vector<std::string>{"fail-nofill/mopub", "fail-other/mopub"}));
    auto bodies = script.bodies("mopub");
    ASSERT_EQ(bodies.size(), 2u);
    std::string first = bodies[0]["keywords"], second = bodies[1]["keywords"];
    EXPECT_NE(first.find("kxmopubfirst:1"), std::string::npos) << first;
    EXPECT_NE(first.find("kxseqcount:1"), std::string::npos) << first;
    EXPECT_NE(second.find("kxmopubfirst:1"), std::string::npos) << "each sequence's first MoPub request";
    EXPECT_NE(second.find("kxseqcount:2"), std::string::npos) << second;
}

// The willDismiss at 2 s and the dismiss at 2.5 s belong to one presentation and count once. The
// willDismiss at 4 s follows no new presentation and must add nothing.
TEST_F(AdViewTest, InMobiWillDismissThenDidDismissGivesOneDismissal) {
    json answer = fill();
    answer["events"] = json::array({{{"after", 1}, {"type", "present"}},
                                    {{"after", 2}, {"type", "willDismiss"}},
                                    {{"after", 2.5}, {"type", "dismiss"}},
                                    {{"after", 4}, {"type", "willDismiss"}}});
    // The dismissal resumes the banner, whose next sequence gets a plain fill.
    script.script("inmobi", {answer, fill()});
    makeView(json::array({"inmobi"}))->loadNewAd();
    advance(5.5);
    EXPECT_EQ(delegate->willPresent, 1);
    EXPECT_EQ(delegate->didDismiss, 1);
}

TEST_F(AdViewTest, AnRtbResultNeverReachesThePlainNexageAdapter) {
    auto other = std::make_shared<zbtest::RecordingAdDelegate>();
    auto rtbView = KxAdView::initWithDelegate(other, {}, json::array({"nexage-rtb"}), false);
    auto rtbAnswer = fill("rtb");
    rtbAnswer["position"] = "firstlook";
    // Silent, so the RTB request is still open when the plain one goes out. Both adapters use the
    // "nexage" script, which is why two requests are counted there.
    script.script("nexage", {{{"result", "none"}}});
    rtbView->loadNewAd();
    advance(0.1);
    ASSERT_TRUE(KxAdAdapterNexageRTB::getSharedInstance());
    script.script("nexage", {rtbAnswer});
    makeView(json::array({"nexage"}))->loadNewAd();
    advance(0.1);
    EXPECT_EQ(script.requests("nexage"), 2u);
    EXPECT_EQ(delegate->loads, 0) << "the RTB answer went to the RTB adapter";
    advance(10);
    EXPECT_EQ(bannerResults().back(), "fail-timeout/nexage");
    EXPECT_EQ(bannerResults().size(), 2u);

    // A view that goes clears the shared adapter only when it reports to it.
    auto plain = KxAdAdapterNexage::getSharedInstance();
    ASSERT_TRUE(plain->delegate());
    // Both adapters are shared objects that outlive the views, so a view that goes must drop its
    // own delegate link and leave the other adapter's alone.
    rtbView.reset();
    EXPECT_TRUE(plain->delegate()) << "the freed view was not the plain adapter's delegate";
    EXPECT_FALSE(KxAdAdapterNexageRTB::getSharedInstance()->delegate());
    view.reset();
    EXPECT_FALSE(plain->delegate());
}

TEST_F(AdViewTest, FacebookIsOffWhileConsentIsShut) {
    script.script("facebook", {fill("fb")});
    script.script("admob", {fill("admob")});
    // The request count runs on over the rounds, so 1 at the end proves that facebook was not even
    // asked for answers 0 and 2.
    for (std::int64_t answer : {0, 2, 1}) {
        foundation::UserDefaults::standard().setInteger(answer, KxAdManager::kAgeGateResponseKey);
        makeView(json::array({"facebook", "admob"}))->loadNewAd();
        advance(0.1);
        EXPECT_EQ(view->displayedAd()->providerName(), answer == 1 ? "facebook" : "admob") << answer;
    }
    EXPECT_EQ(script.requests("facebook"), 1u);
}

TEST_F(AdViewTest, TheAdamPreconditionEndsTheStartAndArmsTheRefresh) {
    std::vector<std::string> lines;
    foundation::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    KxAdManager::setAdsSiteIds({{"adam_id", "adam"}});
    script.script("admob", {fill()});
    makeView(json::array({"admob"}))->loadNewAd();
    advance(0.1);
    EXPECT_EQ(script.requests("admob"), 0u);
    EXPECT_EQ(view->adSeqCount(), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), KxAdView::kAdamPreconditionText);
    // Gives the view a parent and a root view controller, so that the start made by the refresh
    // passes the precondition.
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    auto root = std::make_shared<ui::ViewController>();
    parent->addSubview(view);
    view->setRootViewController(root);
    advance(30);
    EXPECT_EQ(script.requests("admob"), 1u) << "the armed refresh started a sequence";
    // The sink writes to a local list, so it has to be taken out before the test returns.
    foundation::Log::setSink(nullptr);
}

TEST_F(AdViewTest, AReportFromAWorkerThreadReachesNoFreedViewOrAdapter) {
    json answer = fill();
    answer["thread"] = "worker";
    script.script("admob", {answer});
    makeView(json::array({"admob"}))->loadNewAd();
    // The worker's report reaches the main loop in real time; the view then
    // handles it 10 ms later on the manual clock.
    auto& loop = foundation::RunLoop::main();
    const foundation::RunLoopTarget* target = view.get();
    ASSERT_TRUE(loop.runUntil([&] { return loop.hasPending(target, "result1"); }, 10));
    advance(0.1);
    EXPECT_EQ(delegate->loads, 1) << "a worker report is handled on the main thread";
    // The second answer is on its way from a worker while the view goes.
    view->loadNewAd();
    // Waits for the connections to finish. The manual clock stands still, so the view has not
    // handled the report when it is freed; the queue is then drained, and a late delivery would
    // raise the load count to 2.
    loop.runUntil([&] { return net::URLConnection::activeCount() == 0; }, 10);
    view.reset();
    loop.runUntilIdle();
    advance(1);
    EXPECT_EQ(delegate->loads, 1);
}
