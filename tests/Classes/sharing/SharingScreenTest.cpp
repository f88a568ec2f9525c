/*
 * Runs the real sharing screen and its views with scripted flows, and checks layout per device,
 * which buttons appear, slides, publishing progress, closing and the data kept between runs. A
 * test starts a device, prepares flows, preferences and files, and only then opens the screen,
 * because a resume is decided while it opens. Taps begin changes that finish as the test lets the
 * main run loop run. Tests that loop over cases call TearDown after each pass so that the next one
 * gets a new device and screen.
 */
#include <filesystem>
#include <tuple>

#include "Classes/promo/KxAgeScreeningView.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/sharing/screen/KxSharingMainState.h"
#include "Classes/sharing/screen/KxSharingPublishingState.h"
#include "Classes/sharing/screen/KxUiStateManager.h"
#include "Classes/sharing/views/KxSharingButtonFactory.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "support/SharingViewsFixture.h"
#include "support/TestSupport.h"

namespace sharingviews {
namespace {

using foundation::RunLoop;

TEST_F(SharingViewsTest, PlayIsStretchedFromItsImageAndUpperCase) {
    // The button is not a fixed multiple of its image: 100 points become 184 on the phone, 84
    // more, while 200 become 302 on the tablet, 102 more.
    for (auto [device, image, width] : {std::tuple{"iphone-retina", 100.0, 184.0}, std::tuple{"ipad", 200.0, 302.0}}) {
        SCOPED_TRACE(device);
        startDevice(device);
        auto play = KxSharingButtonFactory::playButtonWithText("Play", "share_button_play_icon.png");
        // The expected width holds only for an image of this size, so a replaced asset stops the
        // test here and is not mistaken for a stretching error.
        ASSERT_EQ(ui::Image::named(foundation::DeviceProfile::current().isTablet() ? "sharing_play_button_ipad.png"
                                                                                   : "sharing_play_button.png")
                      ->size()
                      .width,
                  image);
        EXPECT_EQ(play->frame().width(), width);
        EXPECT_EQ(play->currentTitle(), "PLAY");
    }
}

TEST_F(SharingViewsTest, ThePanelAndCloseButtonFollowTheDeviceFamily) {
    struct Case {
        const char* device;
        bool panelIsScreen;
        double closeOffset;
    };
    // One device for each layout: a centred panel on the phone, a panel that fills the screen on
    // the taller phone, and a centred panel with the close button pushed 10 points out past its
    // top right corner on the tablet.
    for (auto c : {Case{"iphone-retina", false, 0}, Case{"iphone5", true, 0}, Case{"ipad", false, 10}}) {
        SCOPED_TRACE(c.device);
        startDevice(c.device);
        open({flow("PHOTOS")});
        auto& main = *screen_->mainView();
        ui::Rect panel = main.panelFrame(), screen = main.bounds();
        if (c.panelIsScreen) { EXPECT_EQ(panel, screen); }
        else EXPECT_EQ(panel.center(), screen.center());
        ui::Rect close = main.closeButton()->frame();
        EXPECT_EQ(close.maxX(), panel.maxX() + c.closeOffset);
        EXPECT_EQ(close.minY(), panel.minY() - c.closeOffset);
        // gtest calls TearDown once more after the body, so it has to stand being run several
        // times in one test.
        TearDown();
    }
}

TEST_F(SharingViewsTest, SevenButtonsOnAPhoneSitTwoPointsApartSixteenHigher) {
    startDevice("iphone-retina");
    std::vector<KxSharingFlowPtr> flows;
    for (const char* id : {"PHOTOS", "MAIL", "FB", "TW", "YT", "RR", "SW"}) flows.push_back(flow(id));
    open(flows);
    auto& main = *screen_->mainView();
    ASSERT_EQ(main.buttons().size(), 7u);
    // The title normally starts 67 points below the panel's top. Moved up by 16 for seven buttons,
    // it starts 51 below, cut to a whole point.
    double base = main.panelFrame().minY() + 67;
    EXPECT_EQ(main.titleLabel()->frame().minY(), std::trunc(base - 16));
    // Measures from the bottom of one button to the top of the next, so the check does not depend
    // on button height. It starts at 1 because the first button has none above it.
    for (size_t i = 1; i < 7; ++i)
        EXPECT_EQ(main.buttons()[i]->frame().minY() - main.buttons()[i - 1]->frame().maxY(), 2);
    EXPECT_EQ(main.playButton(), nullptr) << "no replay, no Play";
    snapshot("main-7-phone");
}

TEST_F(SharingViewsTest, AnUnavailableFlowGetsNoButtonAndTheOthersKeepTheirIndexes) {
    startDevice("iphone-retina");
    auto mail = flow("MAIL");
    mail->available = false;
    open({flow("PHOTOS"), mail, flow("YT")});
    auto& main = *screen_->mainView();
    ASSERT_EQ(main.buttons().size(), 2u);
    // A tag is the flow's index in the list given to open(), not the button's place in buttons().
    // With MAIL left out, the second button carries tag 2, so a flow must be looked up by tag and
    // not by position.
    EXPECT_EQ(main.buttons()[0]->tag(), 0);
    EXPECT_EQ(main.buttons()[1]->tag(), 2);
}

TEST_F(SharingViewsTest, AgeThirteenShowsOnlyPhotosCentredFourteenAll) {
    for (int age : {13, 14}) {
        SCOPED_TRACE(age);
        startDevice("iphone-retina");
        foundation::UserDefaults::standard().setInteger(age, KxAgeScreeningView::kUserSelectedAgeKey);
        open({flow("MAIL"), flow("PHOTOS"), flow("YT")});
        auto& main = *screen_->mainView();
        int onScreen = 0;
        // buttons() also holds buttons that are not on the screen, so the size of the list says
        // nothing here. Only those whose superview is the main view count, and PHOTOS stays at
        // index 1 for both ages.
        for (auto& b : main.buttons()) onScreen += b->superview() == &main;
        EXPECT_EQ(onScreen, age == 13 ? 1 : 3);
        auto& photos = *main.buttons()[1];
        EXPECT_EQ(photos.superview(), &main);
        if (age == 13) { EXPECT_EQ(photos.center().x, main.bounds().width() / 2); }
        TearDown();
    }
}

TEST_F(SharingViewsTest, OfflineInternetFlowsAlertWhilePhotosAndMailStart) {
    startDevice("iphone-retina");
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    auto yt = flow("YT"), mail = flow("MAIL");
    mail->cancelsPublishing = false;
    mail->showsPublishing = false;
    open({yt, mail});
    auto& main = *screen_->mainView();
    tap(*main.buttons()[0]);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "No internet connection");
    EXPECT_EQ(alert->message(),
              "This video cannot be uploaded because you are currently not connected to the internet. Please make sure "
              "you have an internet connection and try again.");
    alert->pressButton(0);
    EXPECT_EQ(yt->publishes, 0);
    tap(*main.buttons()[1]);
    // One second is longer than the half-second slide, so any view change started by the tap is
    // over before the count is read.
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(mail->publishes, 1);
}

TEST_F(SharingViewsTest, ScriptedTouchesFindTheButtonsOnShow) {
    startDevice("iphone-retina");
    auto yt = flow("YT");
    // With editing on, the tap on YouTube leads to the edit view, which is why OK can be found at
    // the end and Photos no longer can.
    yt->edits = true;
    open({flow("PHOTOS"), yt});
    auto& main = *screen_->mainView();
    auto photos = screen_->pointForTouchTarget("Photos");
    ASSERT_TRUE(photos);
    // The point comes back converted out of the button's own coordinates, so it can be handed
    // straight to the window's tap.
    EXPECT_EQ(*photos, main.buttons()[0]->convertPointToView(main.buttons()[0]->bounds().center(), nullptr));
    // A target can be named by the flow's id or by its button title.
    EXPECT_EQ(screen_->pointForTouchTarget("YT"), screen_->pointForTouchTarget("YouTube"));
    EXPECT_FALSE(screen_->pointForTouchTarget("Play")) << "no replay";
    EXPECT_FALSE(screen_->pointForTouchTarget("OK")) << "not on show";
    window_->tap(*screen_->pointForTouchTarget("YouTube"));
    RunLoop::main().runFor(1.0);
    ASSERT_TRUE(screen_->pointForTouchTarget("OK"));
    EXPECT_FALSE(screen_->pointForTouchTarget("Photos"));
}

TEST_F(SharingViewsTest, ACancellablePublishHidesCloseAtFullProgressAndShowsItBelow) {
    startDevice("iphone-retina");
    auto yt = flow("YT");
    open({yt});
    tap(*screen_->mainView()->buttons()[0]);
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(screen_->currentView(), screen_->publishingView().get());
    ASSERT_TRUE(yt->pubFeedback);
    // Publishing stays open until the flow reports an end, so the test can send progress values in
    // any order through the feedback it was given.
    auto progress = yt->pubFeedback;
    ASSERT_TRUE(progress->answersProgressChange());
    progress->onProgressChange(0.5f);
    EXPECT_FALSE(screen_->publishingView()->closeButton()->isHidden());
    snapshot("progress-phone");
    progress->onProgressChange(1.0f);
    EXPECT_TRUE(screen_->publishingView()->closeButton()->isHidden());
    // The button follows the current value, not the highest one reached: hidden at 1.0, it must
    // return when progress drops to 0.7, or the user could no longer cancel.
    progress->onProgressChange(0.7f);
    EXPECT_FALSE(screen_->publishingView()->closeButton()->isHidden());
}

TEST_F(SharingViewsTest, ViewsSlideHalfASecondForwardAndBack) {
    startDevice("iphone-retina");
    auto yt = flow("YT");
    yt->edits = true;
    open({yt});
    auto main = screen_->mainView();
    EXPECT_EQ(screen_->currentView(), main.get()) << "the first view shows without a slide";
    tap(*main->buttons()[0]);
    // Halfway through the slide. Until it ends, currentView() still names the old view, even
    // though both views are already moving.
    RunLoop::main().runFor(0.25);
    auto edit = screen_->editMessageView();
    EXPECT_EQ(screen_->currentView(), main.get());
    // presentationFrame() gives the position during the slide. A value strictly between 0 and the
    // phone's width of 320 shows that the view is really travelling and has not jumped to its
    // place.
    EXPECT_LT(edit->presentationFrame().minX(), 320);
    EXPECT_GT(edit->presentationFrame().minX(), 0);
    EXPECT_LT(main->presentationFrame().minX(), 0) << "forward: both move left";
    // 0.25 and 0.26 make 0.51 seconds, just past the half second, so the slide has ended and the
    // old view has been taken out.
    RunLoop::main().runFor(0.26);
    EXPECT_EQ(screen_->currentView(), edit.get());
    EXPECT_EQ(main->superview(), nullptr);
    EXPECT_EQ(main->frame().minX(), 0) << "back at its home frame";
    tap(*edit->closeButton());
    RunLoop::main().runFor(0.25);
    EXPECT_GT(edit->presentationFrame().minX(), 0) << "backward: both move right";
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(screen_->currentView(), main.get());
}

TEST_F(SharingViewsTest, CloseRunsTheCloseBlockOnceAndDeletesOnlyAFinishedExport) {
    for (bool processed : {false, true}) {
        SCOPED_TRACE(processed);
        startDevice("iphone-retina");
        auto recording = AnimRecording::sharedRecording();
        std::filesystem::create_directories(recording->videoRecordingPath().parent_path());
        zbtest::writeFile(recording->videoRecordingPath(), "video");
        // This flag decides the outcome: an export marked as processed is deleted on close, while
        // one that is not processed stays on disk.
        recording->setIsVideoProcessed(processed);
        open({flow("PHOTOS")});
        tap(*screen_->mainView()->closeButton());
        EXPECT_EQ(closes_, 1);
        EXPECT_EQ(std::filesystem::exists(recording->videoRecordingPath()), !processed);
        // The recording is shared by all tests in the process, so the flag must not leak into the
        // next one. The counter goes back to 0 because the second pass again expects exactly one
        // close.
        recording->setIsVideoProcessed(false);
        closes_ = 0;
        TearDown();
    }
}

// --- saved flow data and the Facebook return ---

class ScreenSavedDataTest : public SharingViewsTest {
protected:
    // The device is started here and not in the tests, since they write files and store class
    // names before they open a screen.
    void SetUp() override {
        startDevice("iphone-retina");
        sso_ = std::make_shared<KxFacebookSsoManager>();
    }
    // The export of the earlier run.
    static void leaveExport() {
        // Without a file at this path a sign-on start is not resumed; the test for refused resumes
        // relies on that by removing it.
        auto path = AnimRecording::sharedRecording()->videoRecordingPath();
        std::filesystem::create_directories(path.parent_path());
        zbtest::writeFile(path, "video");
    }
    // `sso` marks the start as a return from signing on. By itself it resumes nothing: a stored
    // class name and the export are needed as well.
    std::shared_ptr<KxSharingViewController> openWith(std::vector<KxSharingFlowPtr> flows, bool sso) {
        KxSharingViewController::VideoSharing setup;
        setup.flows = std::move(flows);
        setup.facebookSsoManager = sso_;
        setup.singleSignOnStart = sso;
        return open(std::move(setup));
    }
    std::shared_ptr<KxFacebookSsoManager> sso_;
};

TEST_F(ScreenSavedDataTest, SavingMergesIntoTheFileAndKeepsKeysOfOtherFlows) {
    auto path = KxSharingViewController::dataFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Another flow class already has a key in the file. Writing only the data of the open flows
    // would lose it, so saving has to start from what is there.
    ASSERT_TRUE(foundation::PropertyList::writeFile({{"OtherFlow.message", "kept"}}, path).hasValue());
    auto yt = flow("YT");
    yt->setMessage(std::string("hello"));
    openWith({yt}, false);
    screen_->saveFlowsData();
    auto saved = foundation::PropertyList::readFile(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["OtherFlow.message"], "kept");
    EXPECT_EQ((*saved)["ScriptedFlow.message"], "hello");
    EXPECT_EQ((*saved)["ScriptedFlow.id"], "YT");
    // A side file used while writing must be gone by the time saveFlowsData() returns, leaving the
    // data at its final path alone.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(ScreenSavedDataTest, AFacebookReturnResumesPublishingWithTheSavedData) {
    leaveExport();
    auto path = KxSharingViewController::dataFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(foundation::PropertyList::writeFile({{"ScriptedFlow.message", "from before"}}, path).hasValue());
    // The flow to resume is found by class name, the same name that prefixes its saved keys.
    sso_->saveLastFlowClass(std::string("ScriptedFlow"));
    auto yt = flow("YT");
    openWith({yt}, true);
    EXPECT_EQ(yt->message(), "from before");
    // Nothing was tapped: opening the screen restored the message and started publishing, past the
    // main view.
    EXPECT_EQ(yt->publishes, 1);
    EXPECT_EQ(screen_->stateManager().currentState(), screen_->publishingState());
    EXPECT_TRUE(AnimRecording::sharedRecording()->isVideoProcessed());
    EXPECT_FALSE(sso_->lastFlowClass()) << "cleared once resumed";
    // The resume set this flag on the shared recording. Left on, it would make a later test's
    // close delete its export.
    AnimRecording::sharedRecording()->setIsVideoProcessed(false);
}

TEST_F(ScreenSavedDataTest, NoResumeOutsideASignOnStartOrWithoutTheExport) {
    for (bool sso : {false, true}) {
        SCOPED_TRACE(sso);
        // Each pass lacks exactly one condition: the first has the export but is no sign-on start,
        // the second is a sign-on start without the export. The class name is stored both times,
        // so its absence cannot be the reason for the refusal.
        if (!sso) leaveExport();
        else std::filesystem::remove(AnimRecording::sharedRecording()->videoRecordingPath());
        sso_->saveLastFlowClass(std::string("ScriptedFlow"));
        auto yt = flow("YT");
        openWith({yt}, sso);
        EXPECT_EQ(yt->publishes, 0);
        EXPECT_EQ(screen_->stateManager().currentState(), screen_->mainState());
        EXPECT_EQ(screen_->currentView(), screen_->mainView().get());
        EXPECT_FALSE(AnimRecording::sharedRecording()->isVideoProcessed());
        TearDown();
        // SetUp started the device for the first pass only, so the next pass needs a new one after
        // TearDown.
        startDevice("iphone-retina");
    }
}

// Claims success for each request and keeps the flows in the order they came. It ignores the
// completion, so the screen is never told that the link screen was closed.
class LinkOpener : public KxSharingViewControllerDelegate {
public:
    bool openLinkSharingForFlow(const KxSharingFlowPtr& flow, KxSharingViewController&,
                                std::function<void()>) override {
        opened.push_back(flow);
        return true;
    }
    std::vector<KxSharingFlowPtr> opened;
};

TEST_F(ScreenSavedDataTest, TheLinkScreenReopensOnceAfterAReturnAndNotForAnOldUpload) {
    leaveExport();
    auto opener = std::make_shared<LinkOpener>();
    // This class matches no flow in the list, so there is no publishing to resume and the stored
    // link class alone decides what happens.
    sso_->saveLastFlowClass(std::string("SomeFacebookFlow"));
    sso_->saveLastLinkFlowClass(std::string("ScriptedFlow"));
    KxSharingViewController::VideoSharing setup;
    auto yt = flow("YT");
    setup.flows = {yt};
    setup.facebookSsoManager = sso_;
    setup.singleSignOnStart = true;
    setup.delegate = opener;
    open(std::move(setup));
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], yt);
    EXPECT_FALSE(sso_->lastLinkFlowClass());
    // The first opening cleared the stored link class, so a second appearance finds nothing left
    // to open.
    screen_->viewDidAppear(false);
    EXPECT_EQ(opener->opened.size(), 1u) << "not again when the screen reappears";

    // A video flow leaving to log in forgets the link screen of an older upload.
    sso_->saveLastLinkFlowClass(std::string("ScriptedFlow"));
    // Makes this an ordinary start again, so that the saving below is not treated as part of the
    // return tested above.
    screen_->setSingleSignOnStart(false);
    screen_->saveFlowsData();
    EXPECT_FALSE(sso_->lastLinkFlowClass());
    // Looks past the getter at the preference itself: the key has to be removed, not merely read
    // as empty, or it could come back on the next start.
    EXPECT_FALSE(foundation::UserDefaults::standard().hasObjectForKey(KxFacebookSsoManager::kLastLinkFlowClassKey));
}

}  // namespace
}  // namespace sharingviews
