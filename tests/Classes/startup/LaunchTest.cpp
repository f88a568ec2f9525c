// The launch: the first-run gate, the launch steps in their order, the
// grid-load handler and the once-per-process ad preparation, "AppLaunched".
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/app/ZibboApp.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/startup/KxAnimationExtractOperation.h"
#include "Classes/startup/KxConvertOnStartViewController.h"
#include "Classes/startup/KxSoundsConvertOperation.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/promo/KxMediaPromo.h"
#include "Classes/promo/VandrelNews.h"
#include "Classes/recording/AnimRecording.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Analytics/KxPurrvoAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/audio/WavFile.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/RemoteNotifications.h"
#include "support/GridHookFakes.h"
#include "StartupFixture.h"
#include "support/StartedApp.h"

namespace {

using namespace startuptest;
using foundation::RunLoop;
using json = nlohmann::json;

// Each test runs against an app that SetUp has started but not launched: the test itself calls
// applicationDidFinishLaunchingWithOptions. That leaves it free to call prepareStorage first, for
// an ordinary launch, or to skip it and get the first-run preparation. The delegate, the recorded
// analytics and the list of launch steps are shared through the members.
class LaunchTest : public testing::Test {
protected:
    // The app as the main command starts it, over the test's device (the
    // analytics client recorded); in its context the grid's analytics hook
    // as a stand-in.
    void SetUp() override {
        ui::View::setAnimationsEnabled(false);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
        // The recording sink is in place before the app starts, so events sent during the start
        // are recorded as well.
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
        // A fatal assertion inside the helper would only return from the helper. The macro makes
        // SetUp stop too, so the delegate is not used after a failed start.
        ASSERT_NO_FATAL_FAILURE(
            started.start("iphone-retina", [](foundation::Context&) { zbtest::installGridAnalytics(); }));
        delegate = started.delegate;
        // The setting belongs to one delegate object and has to come before its launch. Tests that
        // build further delegates repeat it for each of them.
        delegate->setRedirectsStandardStreams(false);
        // The observer captures this fixture, and only this delegate gets it: launches of
        // delegates made later add nothing to steps.
        delegate->setLaunchStepObserver([this](const std::string& s) { steps.push_back(s); });
    }
    void TearDown() override {
        closeAlerts();
        // The fixture drops its own reference before the app is ended, so it is not what keeps the
        // delegate alive past that point.
        delegate.reset();
        started.end();
        // Work still queued on the main run loop runs here, where it cannot spill into the next
        // test.
        RunLoop::main().runUntilIdle();
        ui::View::setAnimationsEnabled(true);
    }

    // What a prepared installation holds, made small: a short WAV for each
    // of the build's compressed sounds, and this device's frame folder with
    // every folder and file the build's archive lists, each file of its
    // listed size: a frame padded to it, or a hole where no frame fits.
    static void prepareStorage() {
        // This screen is never shown. It sets the animations folder path before that folder is
        // asked for below, and at the end it judges whether the storage counts as prepared.
        KxConvertOnStartViewController screen;
        screen.setNewAnimationsFolderPath();
        const fs::path sounds = KxSoundsConvertOperation::soundResourcesPath();
        fs::create_directories(sounds);
        // 2205 samples at 22050 Hz, one channel, make a tenth of a second of silence.
        const std::vector<std::int16_t> quiet(2205, 0);
        const fs::path compressed = foundation::AppHome::resources() / KxSoundsConvertOperation::kResourceFolder;
        for (const auto& e : fs::directory_iterator(compressed)) {
            // The WAV keeps the stem of the compressed file, so purr.m4a is matched by purr.wav.
            // Files of other kinds in the folder get no counterpart.
            if (e.path().extension() != ".m4a") continue;
            const fs::path wav = sounds / (e.path().stem().string() + ".wav");
            ASSERT_TRUE(audio::writeWav16(wav, quiet.data(), quiet.size(), 22050, 1).hasValue());
        }
        const auto entries = LZMAExtractor::listEntries(
            (foundation::AppHome::resources() / KxAnimationExtractOperation::getAnimationsFileName()).string());
        ASSERT_TRUE(entries.hasValue()) << entries.error().message;
        // One frame is made once and written for every .jpg entry it fits into, which keeps the
        // set-up cheap.
        const std::string frame = phoneFrameJpeg();
        const fs::path frames = SoundAnimation::getAnimationsFolderFullPath();
        for (const auto& entry : *entries) {
            const fs::path path = frames / entry.path;
            if (entry.folder) {
                fs::create_directories(path);
                continue;
            }
            // The parent is created for each file too, so the result does not depend on the
            // archive listing a folder ahead of its files.
            fs::create_directories(path.parent_path());
            // An entry without a listed size gets one byte, so the file is not left empty.
            const std::uintmax_t size = entry.size.value_or(1);
            // Take a frame of 3000 bytes. An entry of 5000 gets the frame, and the resize below
            // adds 2000 zero bytes. An entry of 2000 starts empty and grows to 2000 zero bytes,
            // because writing the frame there would have it cut short.
            zbtest::writeFile(path, entry.path.extension() == ".jpg" && frame.size() <= size ? frame : "");
            fs::resize_file(path, size);
        }
        ASSERT_FALSE(screen.hasTasksToDo());
    }

    // Picks the launch events out of everything recorded since the sink was last cleared, in the
    // order they came and whichever delegate sent them.
    std::vector<std::pair<std::string, json>> launchedEvents() const {
        std::vector<std::pair<std::string, json>> out;
        for (const auto& e : sink->events())
            if (e.name == PurrvoAppDelegate::kAppLaunchedEvent) out.emplace_back(e.name, e.parameters);
        return out;
    }

    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    zbtest::StartedApp started;
    std::shared_ptr<PurrvoAppDelegate> delegate;
    std::vector<std::string> steps;
};

// Covers an ordinary launch over prepared storage: first the exact order of the steps, then the
// state they leave in the window, the navigation controller and the shared objects, and last the
// microphone popup that holds back the first frame.
TEST_F(LaunchTest, LaunchRunsItsStepsInOrderAndShowsTheMainScreen) {
    prepareStorage();
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(json::object()));

    std::vector<std::string> expected{"gate.cancelLocalNotifications", "gate.convertFilesOnStart"};
    // The two gate steps, 29 numbered steps and two named ones make 33 entries. Around the named
    // ones the order is launch.25, initMainView, launch.26, launch.27,
    // navigationControllerDidShowMe, launch.28.
    for (int i = 1; i <= 29; ++i) {
        expected.push_back("launch." + std::to_string(i));
        if (i == 25) expected.push_back("initMainView");
        // The window shows the navigation controller: the main screen hears
        // that it is shown.
        if (i == 27) expected.push_back("navigationControllerDidShowMe");
    }
    // The whole lists are compared, so a step that is added, dropped or moved fails here and the
    // expected list has to change with it.
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(delegate->navController()->delegate(), delegate);
    EXPECT_EQ(delegate->navController()->navigationBar()->barStyle(), ui::BarStyle::BlackTranslucent);
    EXPECT_TRUE(delegate->navController()->isNavigationBarHidden());

    auto screen = delegate->getMainViewController();
    ASSERT_TRUE(screen);
    // The cast turns the navigation controller's pointer into the base type the window returns, so
    // that both sides compare as the same kind of pointer.
    EXPECT_EQ(delegate->window()->rootViewController(), static_cast<ui::ViewController*>(delegate->navController().get()));
    EXPECT_EQ(delegate->topViewController(), static_cast<ui::ViewController*>(screen.get()));
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    EXPECT_TRUE(delegate->didLaunchTheAppAfterExtract());
    EXPECT_TRUE(VandrelNews::isInstalled());
    EXPECT_EQ(VandrelNews::sharedNews().delegate(), screen);
    EXPECT_NE(delegate->reachObserver(), nullptr);
    EXPECT_TRUE(delegate->facebookSsoManager());
    ASSERT_NE(screen->view(), nullptr);
    // A first start explains the microphone before the screen is set up.
    RunLoop::main().runFor(1.0);
    ASSERT_NE(screen->micPopup(), nullptr);
    // While the popup waits for its answer there may be an animated view, but it must not have an
    // image yet.
    EXPECT_FALSE(screen->animatedView() && screen->animatedView()->image());
    // Pressing the popup's button lets the screen's set-up go on. The short run that follows gives
    // it time to show the rest frame.
    screen->micPopupButtonPressed();
    RunLoop::main().runFor(0.1);
    ASSERT_TRUE(screen->animatedView() && screen->animatedView()->image()) << "the rest frame is shown";
    // Only the tail of the path is looked for, since the folders before it depend on the device
    // and the app's home.
    EXPECT_NE(SoundAnimation::animationStartImagePath().find("/talk/0000.jpg"), std::string::npos);
}

// A screen presented from the main screen is on top: the navigation
// controller presents it on the main screen's behalf.
TEST_F(LaunchTest, TheTopScreenIsTheOnePresentedFromTheMainScreen) {
    prepareStorage();
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(json::object()));
    auto screen = delegate->getMainViewController();
    ASSERT_TRUE(screen);
    auto sheet = std::make_shared<ui::ViewController>();
    screen->presentViewController(sheet, false);
    // The sheet is presented through the main screen but is found on the navigation controller, so
    // topViewController has to look there and not only at its stack.
    ASSERT_EQ(delegate->navController()->presentedViewController(), sheet.get());
    EXPECT_EQ(delegate->topViewController(), sheet.get());
    // Neither the presentation nor the dismissal is animated, and the checks follow at once
    // without a turn of the run loop.
    screen->dismissViewController(false);
    EXPECT_EQ(delegate->topViewController(), static_cast<ui::ViewController*>(screen.get()));
}

// The push registration's answers reach the grid client on one road, the
// app context's token receiver, whether the system or the delegate's own
// callbacks deliver them.
class RecordingTokenReceiver : public services::RemoteNotifications::TokenReceiver {
public:
    // Holds the answers in the order they arrive. An empty optional is the answer for a failed
    // registration.
    std::vector<std::optional<services::RemoteNotifications::Token>> tokens;
    void didRegisterForRemoteNotifications(const std::optional<services::RemoteNotifications::Token>& token) override {
        tokens.push_back(token);
    }
};

// Sends three answers, two through the delegate's callbacks and one through the system's
// registration, and expects all of them at the one receiver, in that order.
TEST_F(LaunchTest, PushTokenAnswersTakeTheContextsReceiver) {
    auto receiver = std::make_shared<RecordingTokenReceiver>();
    foundation::Context::current().provide<services::RemoteNotifications::TokenReceiver>(receiver);
    delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken({1, 2, 3});
    // The error's domain, code and text do not travel on: the receiver gets just an empty optional
    // for it.
    delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(foundation::Error{"push", 1, "no"});
    auto& system = services::RemoteNotifications::shared();
    // The token and the allowed types are set before the registration, which is answered with
    // them.
    system.setDeviceToken(services::RemoteNotifications::Token{9});
    system.setAllowedTypes(7);
    system.registerForRemoteNotificationTypes(7);
    // The run loop gets its turn before the count, so an answer that was queued there is included.
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(receiver->tokens.size(), 3u);
    EXPECT_EQ(receiver->tokens[0], (services::RemoteNotifications::Token{1, 2, 3}));
    EXPECT_EQ(receiver->tokens[1], std::nullopt);
    EXPECT_EQ(receiver->tokens[2], (services::RemoteNotifications::Token{9}));
    // Takes the test's receiver out of the context again, so later answers no longer go to it.
    foundation::Context::current().remove<services::RemoteNotifications::TokenReceiver>();
}

// The launch uses the analytics object and the network counter the app
// context made; it makes neither again.
TEST_F(LaunchTest, LaunchKeepsTheObjectsTheAppContextMade) {
    prepareStorage();
    // Both objects are fetched before the launch, to be compared by identity afterwards. Holding
    // the analytics pointer also keeps that object alive, so a replacement could not turn up at
    // the same address.
    auto analytics = KxAnalitics::sharedKxAnalitics();
    ASSERT_TRUE(std::dynamic_pointer_cast<KxPurrvoAnalitics>(analytics));
    KxAppsGrid* grid = &RivuDodiRidi::sharedRivuDodiRidi();
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(json::object()));
    EXPECT_EQ(KxAnalitics::sharedKxAnalitics(), analytics);
    EXPECT_EQ(&RivuDodiRidi::sharedRivuDodiRidi(), grid);
}

// Launches once per case and reads the source from the single event. A badge above zero outranks a
// launch URL, a URL outranks the plain start, and a push payload that carries no badge still
// counts as a home screen start.
TEST_F(LaunchTest, LaunchedViaFollowsPushThenUrlThenHomeScreen) {
    struct Case {
        const char* label;
        long badge;
        json options;
        const char* via;  // nullptr: no event
    };
    const Case cases[] = {
        {"plain start", 0, json::object(), "homescreen"},
        {"launch URL", 0, {{PurrvoAppDelegate::kLaunchOptionsURLKey, "zibbo://grid"}}, "grid"},
        {"push badge and URL", 3, {{PurrvoAppDelegate::kLaunchOptionsURLKey, "zibbo://grid"}}, "notification"},
        {"payload without badge", 0,
         {{PurrvoAppDelegate::kLaunchOptionsRemoteNotificationKey, {{"aps", {{"alert", "hi"}}}}}}, "homescreen"},
    };
    // Preparing once is enough: the launches of all the cases find the same storage.
    prepareStorage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops the previous case's event, otherwise the count of one below would fail from the
        // second case on.
        sink->clear();
        auto d = std::make_shared<PurrvoAppDelegate>();
        d->setRedirectsStandardStreams(false);
        ui::Application::shared().setDelegate(d);
        // Set before the launch, which takes the badge into account when it names the source. A
        // case with 0 also wipes the badge of the case before it.
        ui::Application::shared().setApplicationIconBadgeNumber(c.badge);
        ASSERT_TRUE(d->applicationDidFinishLaunchingWithOptions(c.options));
        auto events = launchedEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].second, json({{"launchedVia", c.via}}));
        // This flag follows the URL alone. In the case with badge 3 and a URL the event says
        // "notification", yet the screen still knows that it was started with a URL.
        EXPECT_EQ(d->getMainViewController()->didStartViaOpenURL(),
                  c.options.contains(PurrvoAppDelegate::kLaunchOptionsURLKey));
    }
}

// Posts the grid-load notification twice after a launch and separates what happens at each load
// (the screen's notice, the gallery check) from what happens once (the offers request, the premium
// load).
TEST_F(LaunchTest, SecondGridLoadStartsNoSecondAdPreparation) {
    prepareStorage();
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(json::object()));
    // The launch's grid chain ends (no host: through its failure path).
    RunLoop::main().runFor(600);
    // The launch's own grid chain may or may not have counted as a load. Which it was decides the
    // expected numbers below, so it is noted before the test posts anything.
    const bool loadedDuringLaunch = delegate->gridHasBeenLoaded();
    const int premiumLoads = KxPremiumAdManager::sharedManager().loadsRun();
    const int galleryChecks = KxMediaGalleryHelper::sharedGalleryHelper().checksRun();
    // A current gallery in the cache: each check ends at once and tells the screen.
    zbtest::writeFile(KxMediaGalleryHelper::getCachedIndexPath(), "<html></html>");
    zbtest::writeFile(KxMediaGalleryHelper::getCachedJSON(), "{}");
    foundation::UserDefaults::standard().setDouble(foundation::Clock::now(), KxMediaGalleryHelper::kContentTimestampKey);
    // With 86400 seconds in a day and 365 days, this is 31,536,000,000, about a thousand years in
    // seconds. It does not fit in 32 bits, hence the 64-bit factor at the front.
    KxAppsGrid::sharedAppsGrid().setVideoGalleryMaxAge(std::int64_t{1000} * 86400 * 365);

    int offers = 0, screenNotices = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto t1 = center.addObserver(PurrvoAppDelegate::kUpdateAppProviderOffersNotification, nullptr,
                                 [&](const foundation::Notification&) { ++offers; });
    auto t2 = center.addObserver(PurrvoAppDelegate::kGridHasBeenLoadedForScreenNotification, nullptr,
                                 [&](const foundation::Notification&) { ++screenNotices; });
    for (int i = 0; i < 2; ++i) {
        center.post(KxAppsGrid::kGridHasBeenLoadedNotification, nullptr, {{"isCached", true}});
        // Running one second past the check interval lets each post's gallery check finish before
        // the next post.
        RunLoop::main().runFor(KxMediaGalleryHelper::kCheckInterval + 1);
    }
    // With no load during the launch, two posts give one request, from the first. With a load
    // during the launch, that one had its request before the observer existed, so both posts give
    // none.
    EXPECT_EQ(offers, loadedDuringLaunch ? 0 : 1) << "only the run's first load asks for offers";
    EXPECT_EQ(screenNotices, 2);
    EXPECT_TRUE(PurrvoAppDelegate::adPreparationStarted());
    // The total is one either way: the load ran during the launch and is not repeated, or the
    // first post started it. The count taken before the posts tells the two apart.
    EXPECT_EQ(KxPremiumAdManager::sharedManager().loadsRun(), 1) << "one premium load, 5 s after the first grid";
    EXPECT_EQ(premiumLoads, loadedDuringLaunch ? 1 : 0);
    EXPECT_EQ(KxMediaGalleryHelper::sharedGalleryHelper().checksRun(), galleryChecks + 2);
    EXPECT_EQ(KxMediaPromo::sharedKxMediaPromo().delegate(), delegate->getMainViewController());
    // A lower bound, because the launch's own chain may already have told the screen before the
    // two posts did.
    EXPECT_GE(delegate->getMainViewController()->mediaGalleryReadyCalls(), 2);
}

// Checks the delay from just before to just after, then that neither a doubled request nor a later
// direct call starts another load.
TEST_F(LaunchTest, InterstitialSetUpWaitsThreeSecondsAndLoadsOnce) {
    prepareStorage();
    // The main screen without the rest of the launch, which prepares the ads.
    delegate->initMainView(std::nullopt);
    ASSERT_TRUE(delegate->getMainViewController());
    ASSERT_FALSE(PurrvoAppDelegate::adPreparationStarted());
    // The time span, the provider list and the loaded flag are all in place before precaching is
    // asked for.
    KxAppsGrid::sharedAppsGrid().setFullScreenAdsTimespan(60);
    KxAppsGrid::sharedAppsGrid().setFullScreenAdProvidersList(json::array({"one", "two"}));
    delegate->setGridHasBeenLoaded(true);
    delegate->startPrecachingAds();
    // The second call is deliberate: two requests within the delay must still end in one load.
    delegate->startPrecachingAds();
    auto& controller = KxInterstitialAdsController::sharedController();
    RunLoop::main().runFor(2.99);
    EXPECT_EQ(controller.loadsStarted(), 0);
    // 2.99 s and 0.02 s add up to 3.01 s, so the load has to start between those two points,
    // around the third second.
    RunLoop::main().runFor(0.02);
    EXPECT_EQ(controller.loadsStarted(), 1);
    EXPECT_EQ(controller.adProviders(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(controller.delegate(), delegate->getMainViewController());
    delegate->initKxInterstitialAds();
    EXPECT_EQ(controller.loadsStarted(), 1) << "the first load happens once per process";
}

// Starts without prepareStorage, so the gate finds work to do. The small archive and the single
// sound keep the real conversion short.
TEST_F(LaunchTest, FirstRunPreparesThenLaunches) {
    FixtureResources resources;
    resources.addPhoneArchive();
    resources.addSound("purr");
    // The call returns true although the launch steps are still to come. Until the preparation
    // ends there is no launch event and the window shows the first-run screen.
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(json::object()));
    auto screen = delegate->convertOnStartViewController();
    ASSERT_TRUE(screen) << "the first-run screen runs first";
    EXPECT_EQ(delegate->window()->rootViewController(), static_cast<ui::ViewController*>(screen.get()));
    EXPECT_FALSE(delegate->didLaunchTheAppAfterExtract());
    EXPECT_TRUE(launchedEvents().empty());

    // The 120 is an upper limit. The wait ends as soon as the launch after the extraction is
    // reported.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->didLaunchTheAppAfterExtract(); }, 120));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->window()->rootViewController(), static_cast<ui::ViewController*>(delegate->navController().get()));
    // One event in all: putting the launch off must neither lose it nor send it twice.
    EXPECT_EQ(launchedEvents().size(), 1u);

    // The next start finds everything prepared.
    auto next = std::make_shared<PurrvoAppDelegate>();
    next->setRedirectsStandardStreams(false);
    ui::Application::shared().setDelegate(next);
    ASSERT_TRUE(next->applicationDidFinishLaunchingWithOptions(json::object()));
    // A new delegate over the same storage makes no first-run screen and is launched by the time
    // the call returns.
    EXPECT_FALSE(next->convertOnStartViewController());
    EXPECT_TRUE(next->didLaunchTheAppAfterExtract());
}

// A preparation whose extraction fails (a full disk) shows its alert; once the user has
// answered it nothing of the preparation runs any more: the app no longer
// counts as preparing (a fast run's app time stands still only while it
// does), the failure says which job failed and why, and the extraction's
// half-filled work folder is gone.
TEST_F(LaunchTest, AFailedPreparationEndsWithItsAlertAndSaysWhy) {
    FixtureResources resources;
    resources.addPhoneArchive();
    fs::create_directories(KxSoundsConvertOperation::soundResourcesPath());  // the sounds are there
    // The disk fills up at the third frame: it cannot be put in place, and the
    // failure says so.
    std::atomic<int> renames{0};
    // The replacement holds a reference to the local counter, so it must be taken out before the
    // test returns. It answers 0 for success or an errno value, and it really renames the file in
    // every call but the third.
    foundation::setRenameFunctionForTesting([&renames](const fs::path& from, const fs::path& to) {
        if (++renames == 3) return ENOSPC;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });

    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(json::object()));
    auto screen = delegate->convertOnStartViewController();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(delegate->isPreparingFirstRun());
    // The failure is waited for through its alert, as the user would meet it, for at most 120
    // seconds.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return ui::AlertView::topAlert() != nullptr; }, 120));
    auto alert = ui::AlertView::topAlert();
    EXPECT_EQ(alert->message(), std::string(KxConvertOnStartViewController::kErrorMessage) +
                                    "\n\nAnimation extract task: can not open output file: No space left on device")
        << "the alert says the job's own reason below its text";

    // The user taps OK.
    auto ok = alert->pointForButtonTitled("OK");
    ASSERT_TRUE(ok);
    // The tap goes through the window at the button's position, so it exercises touch delivery as
    // well as the button's action.
    delegate->window()->touchDown(*ok);
    delegate->window()->touchUp(*ok);
    RunLoop::main().runFor(1.0);
    EXPECT_FALSE(ui::AlertView::topAlert());

    EXPECT_FALSE(delegate->isPreparingFirstRun()) << "nothing more comes of the failed preparation";
    // The preparation is over, but a failed one must not lead on into the launch.
    EXPECT_FALSE(delegate->didLaunchTheAppAfterExtract());
    ASSERT_TRUE(screen->failure());
    EXPECT_EQ(screen->failure()->message, "Animation extract task: can not open output file: No space left on device");
    EXPECT_FALSE(fs::exists(KxAnimationExtractOperation::workFolderPath())) << "the half-filled work folder is gone";
    // The final folder does not exist either, so the frames extracted before the failure cannot
    // pass for a complete set.
    EXPECT_FALSE(fs::exists(SoundAnimation::getAnimationsFolderFullPath()));
    // Puts the ordinary rename back, before the counter the replacement refers to goes out of
    // scope.
    foundation::setRenameFunctionForTesting(nullptr);
}

// A run ended while it exported a recording (killed, say) left the video
// under its writing name, and the sound of an MPEG-4 export; the next start
// removes them. A whole export stays as it is: a share saved before the end
// may still send it.
TEST_F(LaunchTest, ALaunchRemovesWhatACutOffExportLeft) {
    prepareStorage();
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        // Both lists are compared directly with the folder's names. The writing names begin with a
        // dot, which sorts before the capital A, so they stand first.
        Names before, after;  // sorted
    };
    const std::string mpeg4Part = ".AR_Video.mp4.part-0123456789ab";
    const std::string aviPart = ".AR_Video.avi.part-ba9876543210";
    const Case cases[] = {
        {"an MPEG-4 export cut off", {mpeg4Part, "AR_Audio.wav"}, {}},
        {"an MPEG-4 export cut off before its video", {"AR_Audio.wav"}, {}},
        {"an AVI export cut off", {aviPart}, {}},
        {"a whole MPEG-4 export", {"AR_Audio.wav", "AR_Video.mp4"}, {"AR_Audio.wav", "AR_Video.mp4"}},
        {"a whole AVI export", {"AR_Video.avi"}, {"AR_Video.avi"}},
        {"a whole MPEG-4 export and a cut-off one", {mpeg4Part, "AR_Audio.wav", "AR_Video.mp4"},
         {"AR_Audio.wav", "AR_Video.mp4"}},
    };
    const fs::path folder = AnimRecording::documentsPathAR();
    // The first case uses the fixture's delegate. The reset at the end of each round leaves this
    // pointer empty, which makes the next round build a new one.
    std::shared_ptr<PurrvoAppDelegate> launching = delegate;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& name : c.before) zbtest::writeFile(folder / name, "what the export wrote");
        // Confirms the starting state, so that a file missing afterwards was removed by the launch
        // and not left unwritten.
        ASSERT_EQ(namesIn(folder), c.before);
        if (!launching) {
            // The next start of the app over the same files.
            launching = std::make_shared<PurrvoAppDelegate>();
            launching->setRedirectsStandardStreams(false);
            ui::Application::shared().setDelegate(launching);
        }
        ASSERT_TRUE(launching->applicationDidFinishLaunchingWithOptions(json::object()));
        // The launch must have got past the gate, since an unfinished one would say nothing about
        // the clean-up.
        ASSERT_TRUE(launching->didLaunchTheAppAfterExtract());
        EXPECT_EQ(namesIn(folder), c.after);
        launching.reset();
    }
}

// The masks hold one bit per orientation. The iPad's 6 is 2 + 4 and the phone's is 2 alone; for
// the window, 30 and 26 differ by the same 4, which is the upside-down portrait that only the iPad
// accepts.
TEST_F(LaunchTest, OrientationRulesPerFamily) {
    struct Case {
        const char* device;
        unsigned supported, forWindow;
        bool upsideDown;
    };
    for (const Case& c : {Case{"ipad", 6u, 30u, true}, Case{"iphone-retina", 2u, 26u, false}}) {
        SCOPED_TRACE(c.device);
        // The delegate stays the same while the device changes, so its rules have to read the
        // current profile at each call. The last case is the device SetUp chose, which leaves the
        // selection as it was.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        EXPECT_EQ(delegate->supportedInterfaceOrientations(), c.supported);
        EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindowRule(), c.forWindow);
        EXPECT_TRUE(delegate->shouldAutorotateToInterfaceOrientationRule(ui::InterfaceOrientation::Portrait));
        EXPECT_EQ(delegate->shouldAutorotateToInterfaceOrientationRule(ui::InterfaceOrientation::PortraitUpsideDown),
                  c.upsideDown);
        // Turning to landscape is refused on both devices, although the window's mask is wider
        // than the delegate's own.
        EXPECT_FALSE(delegate->shouldAutorotateToInterfaceOrientationRule(ui::InterfaceOrientation::LandscapeLeft));
    }
}

}  // namespace
