// The character's promo video button, its badge, the shop button, the
// interstitial after the gallery and the info screen, and the news alert.
#include <string>
#include <vector>

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/prompts/KxParentalGateViewBlockHelper.h"
#include "Classes/promo/KxMediaPromo.h"
#include "Classes/promo/VandrelNews.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/UI/KxAlertPopupDialog.h"
#include "support/ScreenFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"

namespace {

using screentest::ScreenTest;
using Status = net::Reachability::Status;

// Refuses interstitials by default, so they stay out of the tests here unless one sets the flag.
class MovieHost : public PurrvoScreenHost {
public:
    bool canShow = false;
    bool canShowInterstitialAd() const override { return canShow; }
};

// Records which video the gallery was asked to open on, and can be switched between ready and not
// ready during a test.
class GallerySurfaces : public PurrvoPromoSurfaces {
public:
    bool ready = false;
    std::vector<std::string> opened;  // the ids the gallery opened on
    bool isGalleryReady() const override { return ready; }
    std::shared_ptr<ui::ViewController> createMediaGallery(const std::shared_ptr<PurrvoViewController>&,
                                                            const std::optional<std::string>& id) override {
        // A gallery that is not ready records nothing, so an empty list means no gallery was
        // created. A call without an id is recorded as an empty string.
        if (!ready) return nullptr;
        opened.push_back(id.value_or(""));
        return std::make_shared<ui::ViewController>();
    }
};

// Supplies one half of what the shop button test needs; the other half is the shop URL set on the
// grid.
class ShopHooks : public KxAppsGridUtils::Hooks {
public:
    bool hasInfoShopUrl() const override { return true; }
};

class GridAnalytics : public KxAppsGrid::AnalyticsHook {
public:
    std::vector<std::pair<std::string, nlohmann::json>> events;
    void analyticsEvent(const std::string& name, const nlohmann::json& args) override { events.emplace_back(name, args); }
};

// Ready from the start and never reset: the count runs on through a whole test, so callers compare
// it with a value taken earlier.
class ReadyInterstitial : public KxInterstitialAdsProviderBase {
public:
    bool requestNewAd() override { return true; }
    bool isAdReady() override { return true; }
    bool displayAd() override {
        ++shown;
        return true;
    }
    void loaded() { reportReady(); }
    int shown = 0;
};

class ScreenMovieTest : public ScreenTest {
protected:
    // The grid is installed and the host and surfaces are provided before a test opens its screen.
    // The event session is started while the network reads as unreachable, and the override is
    // back on WiFi when SetUp ends, so a test that wants to be offline has to say so itself.
    void SetUp() override {
        ScreenTest::SetUp();
        online(true);
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
        host = std::make_shared<MovieHost>();
        foundation::Context::current().provide<PurrvoScreenHost>(host);
        surfaces = std::make_shared<GallerySurfaces>();
        foundation::Context::current().provide<PurrvoPromoSurfaces>(surfaces);
        online(false);
        ASSERT_TRUE(KxEventManager::startSession());
        online(true);
    }
    static void online(bool on) {
        net::Reachability::setStatusOverride(on ? Status::ReachableViaWiFi : Status::NotReachable);
    }
    // Replaces the shared current promo item. Passing nullopt for the URL means the item has no
    // full version link, which is different from an empty one.
    void promo(const std::string& name, const std::optional<std::string>& fullVersionUrl) {
        auto info = std::make_shared<KxMediaPromoInfo>();
        info->musicVideoName = name;
        info->musicVideoFullVersionUrl = fullVersionUrl;
        KxMediaPromo::sharedKxMediaPromo().setCurrentMedia(info);
    }
    // "p2" of every queued "video-button" event.
    static std::vector<std::string> videoButtonEvents() {
        // Events with other ids are skipped. A video button event without "p2" still adds an empty
        // string, so the size of the result is the number of such events in the queue.
        std::vector<std::string> out;
        for (const auto& e : KxEventManager::sharedManager()->eventsToSend())
            if (e->eid() == MewzieViewController::kVideoButtonEvent) {
                EXPECT_EQ(e->gid().value_or(""), MewzieViewController::kVideoButtonEventGroup);
                out.push_back(e->params().value("p2", ""));
            }
        return out;
    }
    // Both halves matter: a player that is held but not presented, or another controller on top,
    // does not count as open.
    bool playerOpen() const { return screen->moviePlayer() && screen->presentedViewController() == screen->moviePlayer().get(); }
    // The factory has to be in place before the provider list is set and loading starts. It
    // captures the provider, which keeps it alive after the caller lets go.
    std::shared_ptr<ReadyInterstitial> readyInterstitial() {
        auto provider = std::make_shared<ReadyInterstitial>();
        KxInterstitialAdsController::setProviderFactory([provider](const std::string&) { return provider; });
        auto& controller = KxInterstitialAdsController::sharedController();
        controller.setAdProviders({"x"});
        controller.startLoadingNewAd();
        provider->loaded();
        return provider;
    }

    std::shared_ptr<KxAppsGrid> grid;
    std::shared_ptr<MovieHost> host;
    std::shared_ptr<GallerySurfaces> surfaces;
};

}  // namespace

// Presses come at 0, 0.5 and 2 s, then once more after closing. The second falls within the hold,
// the third is past it but meets an open player, and the last must open a new one.
TEST_F(ScreenMovieTest, PressesWithinASecondOpenOnePlayerAndAClockSetBackDoesNotHoldTheButton) {
    openScreen();
    run(1);
    ASSERT_FALSE(screen->buttonMovie()->isHidden());
    screen->btnMovie();
    ASSERT_TRUE(playerOpen());
    auto first = screen->moviePlayer();
    run(0.5);
    screen->btnMovie();
    EXPECT_EQ(screen->moviePlayer(), first) << "0.5 s later";
    run(1.5);
    screen->btnMovie();
    EXPECT_EQ(screen->moviePlayer(), first) << "none while one is open";
    first->closeSelf();
    EXPECT_FALSE(screen->moviePlayer());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_FALSE(screen->animationsPaused()) << "closing resumes the screen";

    // The wall clock goes back a day; the button keeps to the loop's clock.
    foundation::Clock::setNow(foundation::Clock::now() - 86400);
    // Just over a second after the third press. Measured on the wall clock, the time passed would
    // be about minus 86399 s and the button would stay held for a day.
    run(1.01);
    screen->btnMovie();
    EXPECT_TRUE(playerOpen());
    // Four presses but two events: the ones that opened nothing are not logged.
    EXPECT_EQ(videoButtonEvents().size(), 2u);
}

// The gate stands between the press and the player: until it is answered correctly no player
// opens, and a wrong answer leaves no event behind.
TEST_F(ScreenMovieTest, InChildModeAVideoThatLeavesTheAppWaitsForTheGate) {
    childMode->on = true;
    promo(KxMediaPromoInfo::kExternalVideoName, std::nullopt);
    openScreen();
    run(1);
    screen->btnMovie();
    auto gate = screen->parentalGate();
    ASSERT_TRUE(gate);
    EXPECT_FALSE(screen->moviePlayer());
    EXPECT_TRUE(screen->animationsPaused());
    gate->parentalCheckDone(false);
    EXPECT_FALSE(screen->moviePlayer()) << "a wrong answer opens nothing";
    EXPECT_FALSE(screen->animationsPaused()) << "and resumes Zibbo";
    EXPECT_TRUE(videoButtonEvents().empty());

    // Waits out the one-second hold, so that the second press is not ignored and a new gate can
    // appear.
    run(1.1);
    screen->btnMovie();
    ASSERT_TRUE(screen->parentalGate());
    screen->parentalGate()->parentalCheckDone(true);
    EXPECT_TRUE(playerOpen());

    // Another promo item plays without the gate, and outside child mode the
    // gate never shows.
    screen->closeMovie();
    // Child mode is still on here, so it is the media name alone that makes the difference.
    promo("song.m4v", std::nullopt);
    run(1.1);
    screen->btnMovie();
    EXPECT_FALSE(screen->parentalGate());
    EXPECT_TRUE(playerOpen());
}

// Two conditions decide between the gallery and the player: the link must be a plain gallery id
// and the gallery must be ready. If either fails, the press falls back to the movie player rather
// than doing nothing.
TEST_F(ScreenMovieTest, TheGalleryOpensOnlyOnAPlainGalleryIdWhenReady) {
    openScreen();
    run(1);
    struct Case {
        const char* url;
        bool plainId;  // the prefix and then only letters, digits, "-", "_"
        bool ready;
    };
    // The first two rows share a link and differ in readiness. The rest keep the gallery ready, so
    // the link alone is the reason they go to the player: an empty id, a quote, a slash, a percent
    // sign, letters outside ASCII, another scheme.
    const Case cases[] = {
        {"kxdororuvoapp://video/Ab3_x-9", true, true},
        {"kxdororuvoapp://video/Ab3_x-9", true, false},
        {"kxdororuvoapp://video/", false, true},
        {"kxdororuvoapp://video/a'+alert(1)+'", false, true},
        {"kxdororuvoapp://video/a/b", false, true},
        {"kxdororuvoapp://video/a%27", false, true},
        {"kxdororuvoapp://video/\xc3\xa9t\xc3\xa9", false, true},
        {"https://video.example/watch?v=1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(MewzieViewController::isGalleryVideoLink(c.url), c.plainId);
        const bool gallery = c.plainId && c.ready;
        surfaces->ready = c.ready;
        // Without clearing, the id recorded by an earlier row would still be there and the check
        // for an empty list would fail.
        surfaces->opened.clear();
        promo("song.m4v", std::string(c.url));
        // Longer than the button's one-second hold, which would otherwise swallow the press that
        // follows the previous row.
        run(1.1);
        screen->btnMovie();
        if (gallery) {
            // The gallery is given the whole link as its id, prefix included, not just the part
            // after "video/".
            EXPECT_EQ(surfaces->opened, std::vector<std::string>{c.url});
            EXPECT_FALSE(screen->moviePlayer());
            screen->closeMediaViewWithAnimation(false);
        } else {
            EXPECT_TRUE(surfaces->opened.empty());
            EXPECT_TRUE(playerOpen());
            screen->closeMovie();
        }
        run(0.5);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

// The badge text lives in the user defaults. A press offline must leave it there, while a press
// online removes both the view and the stored text.
TEST_F(ScreenMovieTest, OnlineTheVideoTakesTheBadgeAwayOfflineItStays) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString("NEW", RivuDodiRidi::kVideoButtonBadgeKey);
    online(false);
    openScreen();
    run(1);
    EXPECT_TRUE(screen->isOfflineVideoButton());
    EXPECT_FALSE(screen->vbBadge()) << "no badge offline";
    screen->btnMovie();
    ASSERT_TRUE(playerOpen());
    screen->closeMovie();
    EXPECT_EQ(defaults.stringForKey(RivuDodiRidi::kVideoButtonBadgeKey).value_or(""), "NEW") << "kept for later";

    online(true);
    // The network has changed under an open screen; resuming it is the step after which the button
    // must read as online and the badge must be back.
    screen->resumeAnimations();
    EXPECT_FALSE(screen->isOfflineVideoButton());
    ASSERT_TRUE(screen->vbBadge());
    EXPECT_EQ(screen->vbBadge()->superview(), screen->buttonMovie());
    run(1.1);
    screen->btnMovie();
    ASSERT_TRUE(playerOpen());
    EXPECT_FALSE(screen->vbBadge());
    EXPECT_FALSE(defaults.stringForKey(RivuDodiRidi::kVideoButtonBadgeKey));
    // The order is that of the presses: the offline one is logged as well, although it left the
    // badge alone.
    EXPECT_EQ(videoButtonEvents(), (std::vector<std::string>{"offline", "online"}));

    // An empty text is no badge; a grid load brings a new one.
    screen->closeMovie();
    // The key exists but its text is empty, which must look the same as no key at all.
    defaults.setString("", RivuDodiRidi::kVideoButtonBadgeKey);
    screen->gridHasBeenLoaded();
    EXPECT_FALSE(screen->vbBadge());
    defaults.setString("2", RivuDodiRidi::kVideoButtonBadgeKey);
    screen->gridHasBeenLoaded();
    EXPECT_TRUE(screen->vbBadge());
}

TEST_F(ScreenMovieTest, TheShopButtonSitsAboveTheVideoButtonAndHidesWithTheControls) {
    openScreen();
    run(1);
    ui::Button* shop = screen->buttonStoreAd();
    ui::Button* movie = screen->buttonMovie();
    EXPECT_DOUBLE_EQ(shop->frame().x(), movie->frame().x());
    // A gap of 5 points: with the video button's top at 300, the shop button's bottom edge is at
    // 295.
    EXPECT_DOUBLE_EQ(shop->frame().maxY(), movie->frame().y() - 5);
    // A grid load makes the screen decide again whether the shop button shows. At this point the
    // grid has no shop URL and no hook has been provided.
    screen->gridHasBeenLoaded();
    EXPECT_TRUE(shop->isHidden()) << "no shop in the grid";

    foundation::Context::current().provide<KxAppsGridUtils::Hooks>(std::make_shared<ShopHooks>());
    grid->setButtonShopUrl(std::string("http://127.0.0.1:9/shop.html"));
    screen->gridHasBeenLoaded();
    EXPECT_FALSE(shop->isHidden());
    screen->toggleControls(false);
    EXPECT_TRUE(shop->isHidden());
    EXPECT_TRUE(movie->isHidden());
    // A grid can finish loading while the controls are hidden, and must not bring the button back
    // on its own.
    screen->gridHasBeenLoaded();
    EXPECT_TRUE(shop->isHidden()) << "hidden with the controls even when the shop can open";
    screen->toggleControls(true);
    EXPECT_FALSE(shop->isHidden());
    EXPECT_FALSE(movie->isHidden());
}

// One provider serves both passes, and its count is compared with the value at the start of each
// pass.
TEST_F(ScreenMovieTest, AnInterstitialFollowsTheGalleryAndTheInfoScreenOnlyWhenTheRuleAllows) {
    openScreen();
    run(1);
    auto ad = readyInterstitial();
    surfaces->ready = true;
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        host->canShow = allowed;
        const int before = ad->shown;
        // No id asks for the gallery without a particular video.
        screen->showMediaOnMusicVideoId(std::nullopt);
        ASSERT_TRUE(screen->mediaView());
        screen->dissmissMediaGallery();
        run(1);
        EXPECT_FALSE(screen->mediaView());
        EXPECT_EQ(ad->shown - before, allowed ? 1 : 0) << "after the gallery";
        // The provider here has no way to report a dismissal, so the test tells the screen itself
        // that the ad is over. It does so in the refused pass as well.
        screen->resumeAfterKxInterstitialAdDisplay();

        // An empty controller takes the place of the info screen; what matters is that closing
        // removes it and then asks the rule.
        screen->presentViewController(std::make_shared<ui::ViewController>(), false);
        screen->closeVandrelAbout();
        run(1);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        // Counted since the start of the pass: one after the gallery plus one after the info
        // screen makes two.
        EXPECT_EQ(ad->shown - before, allowed ? 2 : 0) << "after the info screen";
        screen->resumeAfterKxInterstitialAdDisplay();
    }
}

// Follows a refusal all the way: from the popup's first button through the screen as the news
// delegate to the stored URL and the analytics event.
TEST_F(ScreenMovieTest, TheNewsAlertIsTheAppsPopupAndItsAnswerReachesTheNews) {
    grid->setInAppNewsAlertText(std::string("A new game!"));
    grid->setInAppNewsAlertURL(std::string("http://127.0.0.1:9/news"));
    openScreen();
    run(1);
    VandrelNews::sharedNews().setDelegate(screen);
    auto analytics = std::make_shared<GridAnalytics>();
    // Has to be provided before the alert is answered, or the event would not reach this list.
    foundation::Context::current().provide<KxAppsGrid::AnalyticsHook>(analytics);
    screen->VandrelNewsDisplayAlertWithText("A new game!", "NO", "YES");
    auto* alert = dynamic_cast<KxAlertPopupDialog*>(screen->newsAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), 36);
    EXPECT_FALSE(alert->title());
    EXPECT_EQ(alert->subtitle(), "A new game!");
    EXPECT_EQ(alert->buttons(), (std::vector<std::string>{"NO", "YES"}));
    // Pausing beforehand gives the last check its meaning; a screen that was never paused would
    // pass it without the alert resuming anything.
    screen->pauseAnimations();
    alert->btn1Pressed();
    EXPECT_EQ(screen->newsAlert(), nullptr);
    // Saying no also marks the URL as shown; the answer itself is visible just in the event's
    // "accepted" value.
    EXPECT_TRUE(VandrelNews::sharedNews().didShowThisURL("http://127.0.0.1:9/news")) << "the answer was recorded";
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].first, "PromoUrl");
    EXPECT_EQ(analytics->events[0].second.value("accepted", ""), "no") << "the first button is the cancel button";
    EXPECT_FALSE(screen->animationsPaused()) << "closing the alert resumes the screen";
}
