/*
 * Drives the sharing views as a user would, by tapping buttons, typing into fields and pressing
 * alert buttons, and checks what the screen then shows. A fixture starts a device and opens a
 * screen over scripted flows, whose flags choose the stages they pass through and whose feedback
 * objects let a test report an outcome. Transitions and the keyboard move on the main run loop, so
 * a test runs the loop for a while before it reads the result. The device has to be started before
 * any view is built.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "Classes/recording/AnimRecording.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/device/KxPhotosVideoSharingFlow.h"
#include "Classes/sharing/views/KxSharingAuthorizingView.h"
#include "Classes/sharing/views/KxSharingEditTitleAndMessageView.h"
#include "Classes/sharing/views/KxSharingPublishingView.h"
#include "platform/foundation/Context.h"
#include "platform/net/ExternalURL.h"
#include "platform/ui/Keyboard.h"
#include "support/SharingViewsFixture.h"
#include "support/TestSupport.h"

namespace sharingviews {
namespace {

using foundation::RunLoop;

// --- the edit view's limits ---

class EditLimitsTest : public SharingViewsTest {
protected:
    void SetUp() override { startDevice("iphone-retina"); }
    // Opens a screen with one editing flow and taps its button to reach the edit view. The title
    // and message are set on the flow before the screen opens, so the view has them to show. The
    // reference returned belongs to screen_ and is good only until the fixture is torn down.
    KxSharingEditTitleAndMessageView& editFor(const std::string& id, const std::string& title,
                                              const std::string& message = "") {
        auto f = flow(id);
        f->edits = true;
        f->setVideoTitle(title);
        f->setMessage(message);
        open({f});
        tap(*screen_->mainView()->buttons()[0]);
        // Lets the change of view finish, or currentView would not yet be the edit view.
        RunLoop::main().runFor(1.0);
        auto* edit = dynamic_cast<KxSharingEditTitleAndMessageView*>(screen_->editMessageView().get());
        EXPECT_EQ(screen_->currentView(), edit);
        return *edit;
    }
    static std::string repeat(const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }
};

TEST_F(EditLimitsTest, YouTubeTitlesStopAtOneHundredBytes) {
    struct Case {
        const char* what;
        std::string title;
        std::string typed;
        bool accepted;
    };
    // The limit counts UTF-8 bytes, not characters. Fifty two-byte letters already fill 100 bytes,
    // so one more ASCII letter is refused. Forty-nine of them take 98 bytes, so another two-byte
    // letter brings the title to exactly 100 and is accepted. The bracket cases are far below the
    // limit and are refused for the character itself.
    const Case cases[] = {
        {"99 ASCII + 1", repeat("a", 99), "b", true},
        {"100 ASCII + 1", repeat("a", 100), "b", false},
        {"50 two-byte + 1", repeat("\xC3\xA9", 50), "a", false},
        {"49 two-byte + two-byte", repeat("\xC3\xA9", 49), "\xC3\xA9", true},
        {"angle bracket", "Cat", "<", false},
        {"closing bracket", "Cat", ">", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& edit = editFor("YT", c.title);
        edit.titleField()->becomeFirstResponder();
        edit.titleField()->insertText(c.typed);
        EXPECT_EQ(edit.titleField()->text(), c.accepted ? c.title + c.typed : c.title);
        edit.titleField()->deleteBackward();
        // Only asks for a shorter text, since deleting one character can remove one byte or two.
        EXPECT_LT(edit.titleField()->text().size(), (c.accepted ? c.title + c.typed : c.title).size())
            << "deleting always works";
        // Gives each case a fresh device and screen. Ending on SetUp leaves the fixture ready for
        // the TearDown that the test framework runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(EditLimitsTest, AnOverLongPrefilledTitleCanShrinkAndKeepsOkDisabledUntilItFits) {
    // The limit stops growth, not what is already there: 105 bytes are shown, one deletion leaves
    // 104, the typed letter is refused, and four more deletions reach 100, where OK comes on.
    auto& edit = editFor("YT", repeat("a", 105));
    EXPECT_EQ(edit.titleField()->text().size(), 105u) << "shown as given";
    EXPECT_FALSE(edit.okButton()->isEnabled());
    edit.titleField()->becomeFirstResponder();
    edit.titleField()->deleteBackward();
    EXPECT_EQ(edit.titleField()->text().size(), 104u);
    edit.titleField()->insertText("b");
    EXPECT_EQ(edit.titleField()->text().size(), 104u) << "growing past the limit is still refused";
    for (int i = 0; i < 4; ++i) edit.titleField()->deleteBackward();
    EXPECT_TRUE(edit.okButton()->isEnabled());
}

TEST_F(EditLimitsTest, OkFollowsTheTitleAndYouTubeRules) {
    auto& edit = editFor("YT", "   ", "has <b> in it");
    EXPECT_FALSE(edit.okButton()->isEnabled()) << "blank title";
    edit.titleField()->becomeFirstResponder();
    // The title is no longer blank after this, so the description alone keeps OK disabled.
    edit.titleField()->insertText("x");
    EXPECT_FALSE(edit.okButton()->isEnabled()) << "the description holds '<'";
    edit.messageView()->setText("clean");
    // Types into the title again after the description is replaced. The button is read only after
    // this keystroke, so the test does not show whether setText alone would enable it.
    edit.titleField()->insertText("y");
    EXPECT_TRUE(edit.okButton()->isEnabled());
}

TEST_F(EditLimitsTest, FacebookHasNoLimitAndTakesAngleBrackets) {
    // A title of 300 letters is three times what YouTube takes, and the bracket makes it 301, so
    // both YouTube rules are shown to be off for this target.
    auto& edit = editFor("FB", repeat("a", 300));
    edit.titleField()->becomeFirstResponder();
    edit.titleField()->insertText("<");
    EXPECT_EQ(edit.titleField()->text().size(), 301u);
    EXPECT_TRUE(edit.okButton()->isEnabled());
    EXPECT_EQ(edit.okButton()->currentTitle(), "Upload to Facebook");
    EXPECT_EQ(edit.messageLabel()->text(), "Description:");
}

TEST_F(EditLimitsTest, OkWithTheKeyboardUpWaitsForItToSlideAwayThenFillsTheFlowOnce) {
    auto& edit = editFor("YT", "Title");
    // Keeps its own pointer to the flow so that its publish count and texts can be read after the
    // edit view has been left.
    auto f = std::static_pointer_cast<ScriptedFlow>(screen_->mainView()->flows()[0]);
    edit.messageView()->becomeFirstResponder();
    RunLoop::main().runFor(0.5);
    EXPECT_TRUE(edit.viewMovedByKeyboard());
    EXPECT_LT(edit.frame().minY(), 0) << "the OK button stays above the keyboard";
    snapshot("edit-keyboard-phone");
    edit.messageView()->insertText("my words");
    tap(*edit.okButton());
    EXPECT_FALSE(window_->isKeyboardVisible());
    EXPECT_FALSE(edit.okButton()->isEnabled()) << "disabled until the keyboard is gone";
    EXPECT_EQ(f->publishes, 0);
    // The flow must still be unpublished 0.39 s after the tap, while the keyboard slides away. The
    // longer run after it also shows that the flow is published once and not a second time.
    RunLoop::main().runFor(0.39);
    EXPECT_EQ(f->publishes, 0);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(f->publishes, 1);
    EXPECT_EQ(f->message(), "my words");
    EXPECT_EQ(f->videoTitle(), "Title");
    // The view was shifted above the top edge for the keyboard and must be back in place, or it
    // would open displaced next time.
    EXPECT_EQ(edit.frame().minY(), 0);
}

// --- the progress views' alerts ---

class AlertsTest : public SharingViewsTest {
protected:
    void SetUp() override { startDevice("iphone-retina"); }
};

TEST_F(AlertsTest, AReadOnlyPicturesFolderGivesCannotSaveToPhotosAndDisablesTheButton) {
    zbtest::TempDir pictures;
    // Read and execute without write lets the folder be found and listed but makes saving a file
    // into it fail.
    std::filesystem::permissions(pictures.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    setenv("XDG_PICTURES_DIR", pictures.path().c_str(), 1);
    auto recording = AnimRecording::sharedRecording();
    std::filesystem::create_directories(recording->videoRecordingPath().parent_path());
    // The flow needs a finished video to save, so a file is put at the recording's path and the
    // recording is marked as processed. Without them the failure would not have to come from the
    // folder.
    zbtest::writeFile(recording->videoRecordingPath(), "video");
    recording->setIsVideoProcessed(true);
    auto photos = std::make_shared<KxPhotosVideoSharingFlow>();
    photos->setId(std::string("PHOTOS"));
    open({photos});
    tap(*screen_->mainView()->buttons()[0]);
    RunLoop::main().runFor(1.0);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Cannot Save to Photos");
    EXPECT_EQ(alert->message(), "Go to Settings -> Privacy -> Photos and enable Photos for this app.\n\nError: "
                                "PhotoAlbumErrorDomain (-3311)");
    snapshot("error-alert-phone");
    alert->pressButton(0);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(screen_->currentView(), screen_->mainView().get());
    EXPECT_FALSE(screen_->mainView()->buttons()[0]->isEnabled());
    // The environment variable and the shared recording outlive this test, so both are put back
    // for the tests that follow. The folder gets its write permission back so that it can be
    // cleaned up.
    unsetenv("XDG_PICTURES_DIR");
    std::filesystem::permissions(pictures.path(), std::filesystem::perms::owner_all);
    recording->setIsVideoProcessed(false);
}

TEST_F(AlertsTest, ErrorTextsAreShownAsTheyAreNeverAsFormats) {
    auto test = flow("TEST", 0);
    // Domain, code and message, with format marks in both texts. The alert shows the message first
    // and then the domain with the code in brackets, so text passed through a formatter at either
    // place would come out changed.
    foundation::Error error{"50% %s %n", 7, "went %d wrong"};
    EXPECT_EQ(KxSharingPublishingView::findErrorMessageForError(error, *test), "Error 7: went %d wrong");
    auto view = std::make_shared<KxSharingPublishingView>();
    view->loadViewWithFrame(window_->bounds());
    window_->addSubview(view);
    view->showError(error, test);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Error 7: went %d wrong\n\nError: 50% %s %n (7)");
    EXPECT_TRUE(view->closeButton()->isHidden());
}

TEST_F(AlertsTest, AYouTubeAccountWithoutAChannelOffersToLinkItFirst) {
    std::vector<std::string> opened;
    // Records the address and reports success, so the test can check which page the alert's button
    // asked for.
    foundation::Context::current().provide<net::ExternalURL::Handler>(net::ExternalURL::handler([&](const std::string& u) {
        opened.push_back(u);
        return true;
    }));
    auto yt = flow("YT");
    yt->authorizes = true;
    open({yt});
    tap(*screen_->mainView()->buttons()[0]);
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(screen_->currentView(), screen_->authorizingView().get());
    // This code in the YouTube domain is what earns the alert its second button.
    yt->authFeedback->onError({KxSharingAuthorizingView::kYouTubeErrorDomain, 2001, ""});
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Link my account");
    alert->pressButton(1);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(opened, std::vector<std::string>{KxSharingAuthorizingView::kCreateChannelUrl});
    // The tap led straight to the authorizing view with no edit view between, so stepping back
    // lands on the main view.
    EXPECT_EQ(screen_->currentView(), screen_->mainView().get()) << "action 6 stepped back";
}

TEST_F(AlertsTest, ProgressTypesSwitchBarAndIndicator) {
    auto view = std::make_shared<KxSharingPublishingView>();
    view->loadViewWithFrame(window_->bounds());
    view->setProgressType(1);
    auto barFrame = view->progressBar()->frame();
    // Setting the same type twice must not move the bar again.
    view->setProgressType(1);
    EXPECT_EQ(view->progressBar()->frame(), barFrame);
    EXPECT_EQ(view->progressBar()->superview(), view->backgroundView());
    // Type 0 takes the bar out of the view tree and centres the label in the space it leaves. Type
    // 3 is not a known type and throws.
    view->setProgressType(0);
    EXPECT_EQ(view->progressBar()->superview(), nullptr);
    EXPECT_EQ(view->progressLabel()->center(), view->backgroundView()->bounds().center());
    EXPECT_THROW(view->setProgressType(3), KxInvalidArgumentException);
}

TEST_F(SharingViewsTest, SevenButtonsAndPlayStayOnThePanelOnEveryDevice) {
    for (const char* device : {"iphone-retina", "iphone5", "ipad"}) {
        SCOPED_TRACE(device);
        // Comes before the views are built because the screen bounds and the tablet check depend
        // on the device.
        startDevice(device);
        std::vector<KxSharingFlowPtr> flows;
        for (const char* id : {"PHOTOS", "MAIL", "FB", "TW", "YT", "RR", "SW"}) flows.push_back(flow(id));
        auto main = std::make_shared<KxSharingMainView>(flows);
        main->setPlayButtonVisible(true);
        const ui::Rect screen = ui::Screen::bounds();
        main->loadViewWithFrame(screen);
        ASSERT_NE(main->playButton(), nullptr);
        ASSERT_EQ(main->buttons().size(), 7u);
        const ui::Rect panel = main->panelFrame();
        const bool tablet = foundation::DeviceProfile::current().isTablet();
        const double inset = tablet ? KxSharingMainView::kPanelInsetTablet : KxSharingMainView::kPanelInset;
        EXPECT_GE(main->playButton()->frame().minY(), main->closeButton()->frame().maxY()) << "below the close button";
        EXPECT_EQ(main->titleLabel()->frame().minY(), main->playButton()->frame().maxY() + 2);
        // Starts at 1 because each row is measured against the one above it. Seven rows have six
        // gaps of exactly 2.
        for (size_t i = 1; i < 7; ++i)
            EXPECT_EQ(main->buttons()[i]->frame().minY() - main->buttons()[i - 1]->frame().maxY(), 2) << i;
        EXPECT_LE(main->buttons().back()->frame().maxY(), panel.maxY() - inset) << "the last row is on the panel";
        // The framework calls TearDown once more after the last device, so it has to stand being
        // run twice in a row.
        TearDown();
    }
}

}  // namespace
}  // namespace sharingviews
