// The character screen as host of the news, the apps grid, the gallery's
// badge and the in-app links: a loopback server is the maker's reporting host
// and serves the pages; the screen runs on the test's frames and test audio.
#include <cstdlib>
#include <filesystem>

#include "Classes/character/MewzieViewController.h"
#include "Classes/character/PurrvoPromoSurfaces.h"
#include "Classes/character/SoundAnimation.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "KxMarketing/UI/KxTapAlertView.h"
#include "support/NewsFixture.h"
#include "support/ScreenFixture.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"
#include "tools/skins/Skins.h"

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

// Lets a test dictate what the screen answers to its own state queries, so no real recording or
// popup is needed. `recording` is combined with the base class by OR, so false leaves the real
// recording state in force; the other three flags replace the answer completely.
class TestScreen : public MewzieViewController {
public:
    bool recording = false;
    bool micPopup = false;
    bool agePopup = false;
    bool bannerOff = false;
    bool isSessionRecording() const override { return recording || MewzieViewController::isSessionRecording(); }
    bool isMicPopupInProgress() const override { return micPopup; }
    bool isAgePopupShowing() const override { return agePopup; }
    bool isUpdateBannerDisabledForCharacter() const override { return bannerOff; }
};

// An empty type of its own, needed for its name: the "not-main-screen" case looks for
// "OtherScreen" in the report's `desc`.
class OtherScreen : public ui::ViewController {};

// Stands in for the promo surfaces through plain flags, counters and a list of opened links. The
// defaults raise no veto and offer nothing: `subscribed` starts true, so the chooser has no
// newsletter question to put. Assigning a fresh `FakeSurfaces()` to the shared object restores all
// of this without providing a new object to the context.
class FakeSurfaces : public PurrvoPromoSurfaces {
public:
    bool galleryReady = false;
    bool rateShown = false;
    bool subscribed = true;
    bool newsletterShown = false;
    std::vector<std::string> opened;
    int galleries = 0;
    int banners = 0;
    bool isGalleryReady() const override { return galleryReady; }
    std::shared_ptr<ui::ViewController> createMediaGallery(const std::shared_ptr<PurrvoViewController>&,
                                                            const std::optional<std::string>&) override {
        // Counts the request and hands back an empty controller, so the screen has something to
        // present and later dismiss.
        ++galleries;
        return std::make_shared<ui::ViewController>();
    }
    bool isRateDialogShown() const override { return rateShown; }
    bool checkIfUserHasSubscribedToNewsletter(const std::shared_ptr<PurrvoViewController>&) override {
        return subscribed;
    }
    bool didShowNewsletterAlert() const override { return newsletterShown; }
    void showUpdateBannerOnView(ui::View&, bool, double, double) override { ++banners; }
    // Accepts any link: the screen must keep to its own rule.
    bool isValidAppUrl(const std::string&) const override { return true; }
    bool openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>&,
                    const std::function<void()>& onWillOpen) override {
        // The link is noted first and `onWillOpen` then runs before the return, so a test can see
        // the screen paused as soon as its link has been opened.
        opened.push_back(url);
        onWillOpen();
        return true;
    }
};

// Builds the world the app reads when it starts, then leaves the start itself to `openScreen()`.
// Tests that go through several starts pair `openScreen()` with `closeScreen()` in each round; the
// others leave their screen to `TearDown()`. The context, the fakes and the user defaults live
// across the rounds of one test, so a round has to undo what it changed there.
class ScreenNewsTest : public zbtest::NewsTest {
protected:
    void SetUp() override {
        NewsTest::SetUp();
        KxSessionCounter::increaseCountDidEnterForeground();
        // Must come before `makeFolder()`, which asks SoundAnimation for the folder to write the
        // frames into.
        SoundAnimation::setAnimationsBasePathOverride(frames.path().string());
        for (const auto& f : screentest::folders()) makeFolder(f.name, f.frames);
        zbtest::writeFile(resources.path() / MewzieViewController::kTouchZonesFile, screentest::kZonesJson);
        if (auto drawn = zibboskins::writeSkins(resources.path()); drawn.isError()) FAIL() << drawn.error().message;
        // The property list is copied out of the resource folder in use now, so this has to happen
        // before `setResources()` on the next line points the app at the temporary folder.
        fs::copy_file(foundation::AppHome::resources() / "Info.plist", resources.path() / "Info.plist");
        foundation::AppHome::setResources(resources.path());
        // Images are cached by name, so a picture loaded from an earlier resource folder could
        // otherwise be served in place of the one just drawn.
        ui::Image::clearNamedCache();
        audio::InputConfig config;
        config.source = audio::InputSource::Test;
        audio::setInputConfig(config);
        // These go into the current context before any start, because `openScreen()` builds the
        // app's fakes from that context.
        foundation::Context::current().provide<audio::OutputBackend>(audio::TestOutputBackend::create());
        foundation::Context::current().provide<KxChildMode>(childMode);
        foundation::Context::current().provide<PurrvoPromoSurfaces>(surfaces);
        grid->setHtmlAppsGridUrl(base() + "/news/grid.html");
        // The first-start child-mode question has its own tests.
        foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    }
    // `screen` is still set only when the test did not call `closeScreen()`, which resets it. The
    // order matters: a presented controller is dismissed and given loop time first, then the
    // window lets go of its root, and only then do the screen and the started app go.
    void TearDown() override {
        if (screen) {
            if (screen->presentedViewController()) screen->dismissViewController(false);
            foundation::RunLoop::main().runFor(1.0);
            window->setRootViewController(nullptr);
            screen.reset();
            started.end();
        }
        foundation::RunLoop::main().runUntilIdle();
        NewsTest::TearDown();
    }
    // Writes `count` grey pictures named by a four-digit index from zero, so a folder of 3 holds
    // 0000.jpg, 0001.jpg and 0002.jpg. Each grey comes from `greyOfFrame(k)`, which ties a picture
    // to its frame number.
    void makeFolder(const std::string& name, int count) {
        const auto dir = fs::path(SoundAnimation::getAnimationsFolderFullPath()) / name;
        fs::create_directories(dir);
        for (int k = 0; k < count; ++k) {
            char file[32];
            std::snprintf(file, sizeof file, "%04d.jpg", k);
            zbtest::writeFile(dir / file, zbtest::greyJpeg(zbtest::greyOfFrame(k)));
        }
    }
    // The app started with the test's fakes, its main screen on show in the
    // test's window, with `before` applied before its view is set up;
    // `shownByNavigation` NO leaves out the navigation controller's word that
    // it showed the screen.
    void openScreen(bool shownByNavigation = true, const std::function<void(TestScreen&)>& before = {},
                    const std::function<void()>& after = {}) {
        // The screen is made here and passed to `initMainView()`, so the app shows a TestScreen
        // whose flags the test can reach. `before` runs on it ahead of the app's start, which is
        // early enough for flags that the set-up itself consults.
        auto own = std::make_shared<TestScreen>();
        if (before) before(*own);
        ASSERT_NO_FATAL_FAILURE(started.start(device, screentest::testFakes(foundation::Context::current())));
        auto& app = *started.delegate;
        app.setDontShowMicFixItDialog(true);
        app.setWindow(window);
        app.initMainView(std::nullopt, own);
        screen = own;
        if (shownByNavigation) {
            app.showMainView();
        } else {
            // Puts the same navigation controller into the window by hand. The screen is then
            // visible, but `showMainView()` has not been called.
            window->setRootViewController(app.navController());
            window->makeKeyAndVisible();
        }
        // `after` acts between showing the screen and the first turn of the loop here, so the
        // state it sets is in place when the delayed news call comes.
        if (after) after();
        foundation::RunLoop::main().runUntilIdle();
    }
    // Ends one round so that the next can start the app again in the same test. Open alerts are
    // dismissed first, as one left over from the "alert-view-shown" case would also stand over the
    // following rounds. Requires an open screen, since `screen` is used without a null check.
    void closeScreen() {
        for (auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        if (screen->presentedViewController()) screen->dismissViewController(false);
        foundation::RunLoop::main().runFor(0.5);
        window->setRootViewController(nullptr);
        screen.reset();
        started.end();
        foundation::RunLoop::main().runUntilIdle();
    }
    // Gives the latest "no-imp" report, or an empty string when there is none, so that a missing
    // report fails the comparison instead of reading the back of an empty list.
    std::string lastNoImp() {
        auto all = reports({"no-imp"});
        return all.empty() ? std::string() : all.back();
    }
    // Alternates between `runUntil()` with a limit of 0.05 and 0.05 s of the main loop, since
    // pages come from a server while the screen's timers need loop time. `loopSeconds` counts the
    // loop time only: the default of 5 means about a hundred rounds. The last `done()` catches a
    // condition met in the final turn.
    static bool waitFor(const std::function<bool()>& done, double loopSeconds = 5) {
        for (double t = 0; t <= loopSeconds; t += 0.05) {
            if (runUntil(done, 0.05)) return true;
            foundation::RunLoop::main().runFor(0.05);
        }
        return done();
    }
    // A waiting news item whose page has loaded, before the screen listens.
    void newsReady() {
        news().processNewsData(pageItem("100"));
        ASSERT_TRUE(waitFor([] { return news().newsHTMLView() && news().newsHTMLView()->isReadyToDisplay(); }));
        drain();
    }
    // Looks at the direct subviews of the screen's view only and keeps their order, so a
    // comparison with a list also proves that no second message is there.
    std::vector<std::string> tapMessages() const {
        std::vector<std::string> out;
        for (const auto& v : screen->view()->subviews())
            if (auto tap = std::dynamic_pointer_cast<KxTapAlertView>(v)) out.push_back(tap->messageLabel()->text());
        return out;
    }
    static void setDefault(const std::string& key, const nlohmann::json& value) {
        foundation::UserDefaults::standard().setObject(value, key);
    }

    zbtest::TempDir frames;
    zbtest::TempDir resources;
    // The context holds this same object, so setting `on` during a test changes what the running
    // screen is told.
    std::shared_ptr<zbtest::ChildModeSwitch> childMode = std::make_shared<zbtest::ChildModeSwitch>();
    std::shared_ptr<FakeSurfaces> surfaces = std::make_shared<FakeSurfaces>();
    // The test's own reference to the screen; null before `openScreen()` and after
    // `closeScreen()`.
    std::shared_ptr<TestScreen> screen;
    // The device the app starts on.
    std::string device = "iphone-retina";
    zbtest::StartedApp started;
};

// Each reason not to show the news, as the reporting server sees it, in the
// screen's order; the news stays waiting.
TEST_F(ScreenNewsTest, EachReasonNotToShowTheNewsIsReported) {
    // An item has to be waiting, because without one no reason is reported at all, as
    // `NoWaitingItemSendsNothing` shows.
    newsReady();
    // `before` changes the screen ahead of its set-up, `after` acts once it is on show. Either may
    // be empty, and an empty `std::function` must not be called.
    struct Case {
        const char* reason;
        bool shownByNavigation;
        std::function<void(TestScreen&)> before;
        std::function<void(ScreenNewsTest&)> after;
    };
    // Each case raises one veto and leaves the others down, so the reported reason can be traced
    // to it. With several raised, the report would depend on the order in which the screen checks
    // them.
    const std::vector<Case> cases = {
        {"recording-video", true, [](TestScreen& s) { s.recording = true; }, {}},
        {"not-wasShownByNavigationController", false, {}, {}},
        {"richmedia-ad-shown", true, {}, [this](ScreenNewsTest&) { screen->setIsRichMediaAdDisplayed(true); }},
        {"not-main-screen", true, {},
         [this](ScreenNewsTest&) { screen->presentViewController(std::make_shared<OtherScreen>(), false); }},
        {"alert-view-shown", true, {},
         [](ScreenNewsTest&) {
             std::make_shared<ui::AlertView>("t", "m", std::weak_ptr<ui::AlertViewDelegate>(), "OK")->show();
         }},
        {"mic-popup-shown", true, [](TestScreen& s) { s.micPopup = true; }, {}},
        {"rate-app-shown", true, {}, [this](ScreenNewsTest&) { surfaces->rateShown = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        openScreen(c.shownByNavigation, c.before, [&] {
            if (c.after) c.after(*this);
        });
        foundation::RunLoop::main().runFor(0.05);  // the call 0.01 s after set-up
        // The whole text is compared, for instance "no-imp recording-video", so a different reason
        // fails as well as a missing report.
        EXPECT_EQ(lastNoImp(), std::string("no-imp ") + c.reason);
        // A shown item would no longer be waiting, and the cases after this one rely on the same
        // item.
        EXPECT_FALSE(news().didShowNewsDialog());
        // This reason also carries a description, which has to name the controller in the way. The
        // loop keeps the last matching request.
        if (std::string(c.reason) == "not-main-screen") {
            std::string desc;
            for (const auto& r : seen())
                if (r.path == "/report/iphone/no-imp" && r.param("reason") == "not-main-screen") desc = r.param("desc");
            EXPECT_NE(desc.find("OtherScreen"), std::string::npos) << desc;
        }
        // The fake outlives the round, so its flag is lowered by hand. The flags set on the screen
        // itself vanish with it.
        surfaces->rateShown = false;
        closeScreen();
    }
}

TEST_F(ScreenNewsTest, NoWaitingItemSendsNothing) {
    // Recording is a veto that would be reported if an item were waiting, so an empty list shows
    // that nothing is sent without one, even when a reason exists.
    openScreen(true, [](TestScreen& s) { s.recording = true; });
    foundation::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(reports({"no-imp"}).empty());
}

TEST_F(ScreenNewsTest, WithEveryVetoPassedTheNewsShowsOverThePausedScreenAndResumesItOnClose) {
    newsReady();
    openScreen();
    foundation::RunLoop::main().runFor(0.05);
    auto page = news().newsHTMLView();
    // Compares the pointer itself: the presented controller has to be the very page that was
    // loaded before the screen opened.
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() == page.get(); }));
    EXPECT_TRUE(screen->animationsPaused());
    // Either sign is enough to go on to the close: the page counts as shown, or its close button
    // exists.
    ASSERT_TRUE(waitFor([&] { return page->isShown() || page->btnClose(); }));
    page->userClickedCloseButton();
    ASSERT_TRUE(waitFor([&] { return !screen->presentedViewController(); }));
    // A little more loop time after the dismissal, so that a resume which follows it is seen too.
    foundation::RunLoop::main().runFor(0.1);
    EXPECT_FALSE(screen->animationsPaused());
}

// The pop-up chooser: what vetoes it, what it shows.
TEST_F(ScreenNewsTest, TheNewsletterOrNewsAlertChooser) {
    // `shown` is expected twice, as the chooser's result and as the paused state. `newsAlertOpen`
    // tells the two pop-ups apart: the newsletter question gives true and false, the news alert
    // true and true.
    struct Case {
        const char* what;
        std::function<void(ScreenNewsTest&)> set;
        bool shown;
        bool newsAlertOpen;
    };
    // Supplies both the text and the address of the alert; every round clears both again before
    // its own set-up.
    auto alertInGrid = [this](ScreenNewsTest&) {
        grid->setInAppNewsAlertText("A new game!");
        grid->setInAppNewsAlertURL(base() + "/news/alert");
    };
    // The first three cases set `subscribed` to false, so the newsletter question would be due and
    // only the veto holds it back. In "newsletter shown this run" a news alert is ready and must
    // still stay away.
    const std::vector<Case> cases = {
        {"child mode", [this](ScreenNewsTest&) { childMode->on = true; surfaces->subscribed = false; }, false, false},
        {"pop-up clock", [this](ScreenNewsTest&) { KxRateThisApp::resetPopUpAlertTime(); surfaces->subscribed = false; },
         false, false},
        {"recording", [this](ScreenNewsTest&) { screen->recording = true; surfaces->subscribed = false; }, false,
         false},
        {"newsletter question", [this](ScreenNewsTest&) { surfaces->subscribed = false; }, true, false},
        {"newsletter shown this run",
         [&](ScreenNewsTest&) { surfaces->newsletterShown = true; alertInGrid(*this); }, false, false},
        {"in-app news alert", [&](ScreenNewsTest&) { alertInGrid(*this); }, true, true},
        {"nothing to show", [](ScreenNewsTest&) {}, false, false},
    };
    // The news alert is a popup of the key window.
    window->makeKeyAndVisible();
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A pop-up that was shown resets this clock and so blocks the next one. Removing the key
        // lets each round start with the clock open.
        foundation::UserDefaults::standard().removeObjectForKey(KxRateThisApp::kPopupTimeKey);
        childMode->on = false;
        *surfaces = FakeSurfaces();
        grid->setInAppNewsAlertText(std::nullopt);
        grid->setInAppNewsAlertURL(std::nullopt);
        openScreen();
        foundation::RunLoop::main().runFor(0.05);
        // Without this check, a screen already paused would satisfy the later expectation although
        // the chooser had done nothing.
        ASSERT_FALSE(screen->animationsPaused());
        c.set(*this);
        EXPECT_EQ(screen->showNewsletterOrNewsAlert(), c.shown);
        EXPECT_EQ(screen->animationsPaused(), c.shown);
        if (c.shown) { EXPECT_FALSE(KxRateThisApp::canShowPopUpAlert()) << "the pop-up clock was reset"; }
        // The character shows the news alert as the app's own popup.
        EXPECT_EQ(screen->newsAlert() != nullptr, c.newsAlertOpen);
        EXPECT_EQ(news().newsAlert(), nullptr);
        if (auto* alert = screen->newsAlert()) alert->closeDialog();
        closeScreen();
    }
}

// First compares stamps in several forms on one open screen, then follows a single badge through
// opening and closing the gallery.
TEST_F(ScreenNewsTest, TheBadgeShowsForANewerStampAndIsGoneAfterTheGalleryCloses) {
    struct Case {
        const char* what;
        nlohmann::json stamp, seen;  // null: missing
        bool badge;
    };
    // Stamps may be numbers or text and are compared as numbers: "20" is newer than 10, and 10
    // equals "10". "12abc" counts as 12, so against 12 there is no badge, while "abc" has to count
    // as something above -5, as zero would. The large stamp against "-1" is a pair whose
    // difference does not fit in 64 signed bits, so it has to be compared, not subtracted.
    const std::vector<Case> cases = {
        {"newer text stamp", "20", 10, true},
        {"older", 5, 10, false},
        {"same", 10, "10", false},
        {"never seen", 3, nullptr, true},
        {"text with a tail", "12abc", 12, false},
        {"large", "9223372036854775807", "-1", true},
        {"not a number", "abc", -5, true},
    };
    surfaces->galleryReady = true;
    openScreen();
    foundation::RunLoop::main().runFor(0.05);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& d = foundation::UserDefaults::standard();
        d.setObject("NEW", PurrvoViewController::kBadgeKey);
        // A null in the table means that the key is absent, so it is removed and no null is
        // stored. The casts to void give both branches the same type.
        c.stamp.is_null() ? (void)d.removeObjectForKey(PurrvoViewController::kBadgeTimestampKey)
                          : (void)d.setObject(c.stamp, PurrvoViewController::kBadgeTimestampKey);
        c.seen.is_null() ? (void)d.removeObjectForKey(PurrvoViewController::kBadgeTimestampShownKey)
                         : (void)d.setObject(c.seen, PurrvoViewController::kBadgeTimestampShownKey);
        screen->showBtnMediaPreview(true);
        EXPECT_FALSE(screen->btnMedia()->isHidden());
        // True only if a badge exists and also sits in a view; a missing badge ends the test
        // before `superview()` is reached.
        EXPECT_EQ(screen->vgBadge() && screen->vgBadge()->superview(), c.badge);
        // The screen stays open for all cases, so the badge is taken off by hand to keep it out of
        // the next one.
        if (screen->vgBadge()) screen->vgBadge()->removeFromSuperview();
    }
    // The gallery opens and closes: the badge is gone until a newer stamp.
    setDefault(PurrvoViewController::kBadgeTimestampKey, 30);
    setDefault(PurrvoViewController::kBadgeTimestampShownKey, 20);
    screen->showBtnMediaPreview(true);
    ASSERT_TRUE(screen->vgBadge());
    auto* label = dynamic_cast<ui::Label*>(screen->vgBadge()->subviews().front().get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "NEW");
    // Stamp 30 against a seen stamp of 20 has just produced the badge. Opening the gallery takes
    // it away at once and pauses the screen.
    screen->showMedia(true);
    EXPECT_EQ(surfaces->galleries, 1);
    EXPECT_FALSE(screen->vgBadge());
    EXPECT_TRUE(screen->animationsPaused());
    foundation::RunLoop::main().runFor(0.5);
    screen->dissmissMediaGallery();
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_FALSE(screen->mediaView());
    EXPECT_FALSE(screen->animationsPaused());
    EXPECT_TRUE(foundation::UserDefaults::standard().objectForKey(PurrvoViewController::kBadgeKey).is_null());
    // Closing has brought the seen stamp up to 30 and removed the badge text. With 30 against 30
    // nothing is newer, so the next call for the button brings no badge.
    EXPECT_EQ(PurrvoViewController::badgeTimestamp(PurrvoViewController::kBadgeTimestampShownKey), 30);
    screen->showBtnMediaPreview(true);
    EXPECT_FALSE(screen->vgBadge());
}

TEST_F(ScreenNewsTest, TheVideoButtonStaysHiddenInChildModeAndWithoutAReadyGallery) {
    struct Case {
        const char* what;
        bool ready, child, shown;
    };
    // In the second case the gallery is ready, so only child mode can be hiding the button.
    const std::vector<Case> cases = {
        {"ready", true, false, true}, {"child mode", true, true, false}, {"not ready", false, false, false}};
    openScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        surfaces->galleryReady = c.ready;
        childMode->on = c.child;
        screen->showBtnMediaPreview(true);
        EXPECT_EQ(!screen->btnMedia()->isHidden(), c.shown);
    }
}

// A link arriving while the screen is paused is tried 1.0 s later and
// dropped when the screen still cannot present; only the info host of the
// app's own scheme is ever opened, whatever the link handler accepts.
TEST_F(ScreenNewsTest, InAppLinksWaitForTheScreenAndOnlyInfoLinksOpen) {
    openScreen();
    foundation::RunLoop::main().runFor(0.05);
    const std::string own = KxAppsGridItem::getAppURLScheme();
    screen->pauseAnimations();
    // The answer is true although the screen is paused and nothing has been opened yet: the link
    // is taken on for a later try.
    EXPECT_EQ(news().delegate()->openNewsLinkInApp(own + "://info/5"), true);
    // Stops just short of the 1.0 s delay. The brief resume that follows shows that resuming alone
    // does not open the link early.
    foundation::RunLoop::main().runFor(0.99);
    screen->resumeAnimations();
    screen->pauseAnimations();
    EXPECT_TRUE(surfaces->opened.empty());
    struct Case {
        std::string url;
        bool opens;
    };
    // The host is matched without regard to letter case, and a user name or port around it does
    // not matter, so "INFO" and "kid@info:80" open. The third address has the right host but a
    // foreign scheme. As the fake accepts any link, a refusal here is the screen's own.
    const std::vector<Case> cases = {{own + "://info/5", true},
                                     {own + "://settings/5", false},
                                     {"https://info/5", false},
                                     {own + "://INFO", true},
                                     {own + "://kid@info:80/5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        surfaces->opened.clear();
        // An opened link leaves the screen paused, so each case has to resume it or its link would
        // be put off.
        screen->resumeAnimations();
        screen->openAppUrlWithDelay(c.url);
        foundation::RunLoop::main().runFor(0.02);
        EXPECT_EQ(surfaces->opened.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(screen->animationsPaused(), c.opens) << "the will-open action pauses the screen";
    }
    // Paused: tried after 1.0 s, then dropped.
    surfaces->opened.clear();
    screen->pauseAnimations();
    screen->openAppUrlWithDelay(own + "://info/1");
    // 0.9 s and then 0.2 s bring the clock to 1.1 s, past the one later try, with the screen still
    // paused. The 3.0 s after resuming would reveal any further try.
    foundation::RunLoop::main().runFor(0.9);
    EXPECT_TRUE(surfaces->opened.empty());
    foundation::RunLoop::main().runFor(0.2);
    screen->resumeAnimations();
    foundation::RunLoop::main().runFor(3.0);
    EXPECT_TRUE(surfaces->opened.empty());
}

TEST_F(ScreenNewsTest, TheUpdateBannerIsVetoedByTheCharacterAndByTheMicrophoneAndAgePopups) {
    struct Case {
        const char* what;
        std::function<void(TestScreen&)> set;
        int banners;
    };
    // The first case is the control: it proves that the banner does come when nothing objects,
    // which gives the zeros below their meaning.
    const std::vector<Case> cases = {{"none", [](TestScreen&) {}, 1},
                                     {"switched off", [](TestScreen& s) { s.bannerOff = true; }, 0},
                                     {"microphone popup", [](TestScreen& s) { s.micPopup = true; }, 0},
                                     {"age popup", [](TestScreen& s) { s.agePopup = true; }, 0}};
    openScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One screen serves all the cases, so the flags of the previous case are lowered before
        // the next is set.
        screen->bannerOff = screen->micPopup = screen->agePopup = false;
        c.set(*screen);
        surfaces->banners = 0;
        screen->showUpdateBanner();
        EXPECT_EQ(surfaces->banners, c.banners);
    }
}

TEST_F(ScreenNewsTest, TheGridButtonOpensTheGridAndAFailedPageLeavesATapMessage) {
    // Replaces the working page from `SetUp()` with a loopback address where no server is
    // expected, so the load fails without leaving the machine.
    grid->setHtmlAppsGridUrl("http://127.0.0.1:1/grid.html");
    openScreen();
    foundation::RunLoop::main().runFor(0.05);
    screen->showGrid();
    ASSERT_TRUE(screen->presentedViewController());
    EXPECT_TRUE(screen->animationsPaused());
    // Nothing in the test dismisses the grid; it has to close itself once its page has failed.
    ASSERT_TRUE(waitFor([&] { return !screen->presentedViewController(); }));
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(tapMessages(), Strings{"Sorry, the page cannot be loaded."});
    EXPECT_FALSE(screen->animationsPaused()) << "resumed when the grid closed";
    EXPECT_EQ(reports({"grid_click"}).size(), 1u);
}

TEST_F(ScreenNewsTest, TheGridObserverDoesNotKeepTheScreen) {
    openScreen();
    // A weak reference does not keep the screen alive, so after `closeScreen()` has dropped the
    // test's own one, `expired()` proves that nobody else holds the screen. The notification is
    // then posted to show that doing so without the screen does no harm.
    std::weak_ptr<TestScreen> weak = screen;
    closeScreen();
    EXPECT_TRUE(weak.expired());
    foundation::NotificationCenter::defaultCenter().post("kxn_gridHasBeenLoaded");
}

// The apps grid over Zibbo, a tap message and the badge on the video
// button, on a phone and a tablet; written to ZB_UI_SNAPSHOT_DIR when set.
TEST_F(ScreenNewsTest, Snapshots) {
    for (const char* preset : {"iphone5", "ipad"}) {
        SCOPED_TRACE(preset);
        // `openScreen()` starts the app on `device`, but the window is made before that. The
        // profile is therefore selected here first, because the window takes its size from the
        // screen's bounds.
        device = preset;
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        ui::Image::clearNamedCache();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        surfaces->galleryReady = true;
        // The first start's child-mode question is not part of these pictures.
        foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
        setDefault(PurrvoViewController::kBadgeKey, "3");
        // No seen stamp is set in this test, so 2 counts as newer and the badge appears, as in the
        // "never seen" case.
        setDefault(PurrvoViewController::kBadgeTimestampKey, 2);
        grid->setHtmlAppsGridUrl(base() + "/news/grid.html");
        openScreen();
        foundation::RunLoop::main().runFor(0.5);
        screen->showBtnMediaPreview(true);
        ASSERT_TRUE(screen->vgBadge());
        // Each picture is taken at its own stage and kept in memory: the badge before the tap
        // message exists, the message next, and the grid after the message has been closed.
        auto badge = ui::Renderer::renderWindow(*window);
        KxAppsGridUtils::showNoInternetConnectionTapAlertOnView(*screen->view());
        foundation::RunLoop::main().runFor(0.6);
        auto tap = ui::Renderer::renderWindow(*window);
        for (const auto& v : screen->view()->subviews())
            if (auto t = std::dynamic_pointer_cast<KxTapAlertView>(v)) t->closeMe();
        screen->showGrid();
        ASSERT_TRUE(waitFor([&] {
            // The cast gives null both when nothing is presented and when it is another
            // controller, so the wait simply goes on in either case.
            auto* p = dynamic_cast<KxHTMLAppsGridViewController*>(screen->presentedViewController());
            return p && p->didFirstLoad() && p->isViewVisible();
        }));
        foundation::RunLoop::main().runFor(1.2);
        auto gridShot = ui::Renderer::renderWindow(*window);
        ASSERT_TRUE(badge && tap && gridShot);
        // The rendering and the null checks above run in any case; the variable decides only
        // whether files are written. The device name in each file name keeps phone and tablet from
        // overwriting each other.
        if (const char* dir = std::getenv("ZB_UI_SNAPSHOT_DIR")) {
            fs::create_directories(dir);
            EXPECT_TRUE(badge->writePNG(fs::path(dir) / (std::string("badge-") + device + ".png")).hasValue());
            EXPECT_TRUE(tap->writePNG(fs::path(dir) / (std::string("tap-") + device + ".png")).hasValue());
            EXPECT_TRUE(gridShot->writePNG(fs::path(dir) / (std::string("grid-") + device + ".png")).hasValue());
        }
        closeScreen();
    }
}

}  // namespace
