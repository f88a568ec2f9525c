// The prompts of the character screen: the microphone explanation and
// warning before the view set-up, the first-start child-mode question, the
// parental gate behind its YES, and the info button's bubble in child mode.
// Everything is touched by its caption or name, as a touch script would.
#include <algorithm>

#include "Classes/character/PurrvoChildModeUi.h"
#include "Classes/character/prompts/KxMicFixItPopup.h"
#include "Classes/character/prompts/KxMicWarningPopup.h"
#include "Classes/character/prompts/KxParentalGateView.h"
#include "Classes/shell/TouchScript.h"
#include "support/SkinTestSupport.h"
#include "support/ScreenFixture.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/services/AnalyticsService.h"

namespace {

using screentest::ScreenTest;

// The app around the screen: the microphone dialogs.
class TestHost : public PurrvoScreenHost {
public:
    // Read from a public flag that starts false, so by default the microphone dialogs take part. A
    // test that is not about them sets it before `openScreen()`.
    bool dontShowMicFixItDialog() const override { return dontShowMic; }
    bool dontShowMic = false;
};

// Notes the bubble and the instruction alert instead of showing them.
class TestChildModeUi : public PurrvoChildModeUi {
public:
    std::shared_ptr<ui::Button> showAboutChildModeBubble(const std::shared_ptr<ui::ViewController>& controller,
                                                         const ui::Rect&) override {
        // The button covers the controller's whole view, as a blocking button has to, and is
        // returned for the screen to keep and remove.
        auto button = std::make_shared<ui::Button>(controller->view()->bounds());
        controller->view()->addSubview(button);
        ++bubbles;
        return button;
    }
    void showInfoInstructionAlert(ui::View&) override { ++instructionAlerts; }
    int bubbles = 0;
    int instructionAlerts = 0;
};

class EventSink : public services::AnalyticsSink {
public:
    // Keeps only the "ChildMode" events, in order of arrival. An event without a "switch" value is
    // noted as an empty string, so it still shows up in a comparison.
    void deliver(const services::AnalyticsEvent& event, const std::string&) override {
        if (event.name == "ChildMode") switches.push_back(event.parameters.value("switch", ""));
    }
    std::vector<std::string> switches;
};

class PromptsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        skintest::copySkinsInto(resources.path());
        // The question is put only while this key is unset, so it is cleared here; tests that do
        // not want the question set it to true before they open the screen.
        foundation::UserDefaults::standard().removeObjectForKey(PurrvoViewController::kDidAskForChildModeKey);
        foundation::Context::current().provide<PurrvoScreenHost>(host);
        foundation::Context::current().provide<PurrvoChildModeUi>(childUi);
        services::AnalyticsService::shared().setSink(events);
    }
    void TearDown() override {
        // The analytics service is shared by the whole process, so the sink is taken out before
        // the rest of the fixture goes.
        services::AnalyticsService::shared().setSink(nullptr);
        skintest::clearOverlays();
        ScreenTest::TearDown();
    }
    // A scripted touch on a named target; false when it is not on show or
    // takes no touches yet.
    bool touch(const std::string& name) {
        // Both conditions matter: a target can be found while its view is still sliding in and
        // refuses touches. The caller gets false and no touch is sent.
        auto target = TouchScriptPlayer::findTarget(name);
        if (!target || !TouchScriptPlayer::takesTouches(*target)) return false;
        tap(target->point);
        return true;
    }
    // Takes a point in window coordinates. The 0.1 s afterwards lets whatever the touch has
    // started run before the test looks.
    void tap(ui::Point p) {
        window->touchDown(p);
        window->touchUp(p);
        run(0.1);
    }
    // The about button is the sign used here: it is null until the screen's views have been set
    // up.
    bool viewsSetUp() const { return screen->aboutButton() != nullptr; }
    audio::RecordPermission permission() const { return audio::AudioSession::shared().recordPermission(); }
    // Answers the first-start question YES and the gate rightly or wrongly.
    void answerYesAndGate(bool solve) {
        ASSERT_TRUE(touch("YES"));
        run(1.0);
        ASSERT_NE(screen->gw(), nullptr);
        // The gate asks for several words, so one touch is needed for each. The target is looked
        // up anew every time, as its place may change from word to word.
        for (int k = 0; k < KxParentalGateView::kWordCount; ++k) ASSERT_TRUE(touch(solve ? "gate solve" : "gate wrong"));
        run(0.5);
    }

    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::shared_ptr<TestChildModeUi> childUi = std::make_shared<TestChildModeUi>();
    std::shared_ptr<EventSink> events = std::make_shared<EventSink>();
};

TEST_F(PromptsTest, FirstStartExplainsTheMicrophoneThenAsksThenSetsUpThenAsksAboutChildMode) {
    openScreen();
    run(1.0);
    ASSERT_NE(screen->micPopup(), nullptr) << "the explanation comes first";
    EXPECT_EQ(screen->micPopupState(), KxMicWarningPopup::kStateFirstStart);
    // Undetermined means that the system has not been asked yet, which fixes the order:
    // explanation first, system question second.
    EXPECT_EQ(permission(), audio::RecordPermission::Undetermined) << "no system question before the explanation";
    EXPECT_FALSE(viewsSetUp());
    EXPECT_EQ(screen->childModeAlert(), nullptr);

    ASSERT_TRUE(touch("OK"));
    run(1.0);
    EXPECT_EQ(screen->micPopup(), nullptr);
    EXPECT_EQ(permission(), audio::RecordPermission::Granted);
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(PurrvoViewController::kRecPermPromptKey));
    EXPECT_FALSE(screen->isShowingMicPopup());
    EXPECT_TRUE(viewsSetUp());
    EXPECT_FALSE(screen->audioRecordingDisabled());
    ASSERT_NE(screen->childModeAlert(), nullptr) << "the question follows the views";
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(PurrvoViewController::kDidAskForChildModeKey));
    EXPECT_TRUE(screen->inInitialChildModeScene());
    // Asks for a resume on purpose: the call must have no effect while the child-mode question is
    // open.
    screen->resumeAnimations();
    EXPECT_TRUE(screen->animationsPaused()) << "the screen stays paused while the question is open";
}

TEST_F(PromptsTest, ARefusedLaterStartWarnsAndSetsUpTheViewsWithoutListening) {
    // The key marks the explanation as already given, which makes this a later start; the line
    // below lets the system answer no.
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kRecPermPromptKey);
    audio::AudioSession::shared().setRecordPermissionAnswer(false);
    openScreen();
    ASSERT_NE(screen->micPopup(), nullptr);
    EXPECT_EQ(screen->micPopupState(), KxMicWarningPopup::kStateDenied);
    EXPECT_TRUE(screen->audioRecordingDisabled());
    EXPECT_FALSE(viewsSetUp());

    auto* warning = dynamic_cast<KxMicWarningPopup*>(screen->micPopup()->subviews().front().get());
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->button()->currentTitle(), "FIX IT");
    // Relies on `touch()` returning false for a view that is still moving. After one animation
    // length the same touch is accepted.
    EXPECT_FALSE(touch("FIX IT")) << "no touches while the popup slides in";
    run(KxVeilpane::kAnimationDuration);
    ASSERT_TRUE(touch("FIX IT"));
    ASSERT_NE(screen->micPopup(), nullptr) << "the fix-it picture shows on the same overlay";
    EXPECT_FALSE(viewsSetUp());
    // The picture is added to the overlay after the warning, so it is looked for at the back of
    // the subviews, while the warning was found at the front.
    auto* fix = dynamic_cast<KxMicFixItPopup*>(screen->micPopup()->subviews().back().get());
    ASSERT_NE(fix, nullptr);
    // A touch anywhere on the picture closes it.
    tap(fix->convertPointToView(fix->bounds().center(), nullptr));
    EXPECT_EQ(screen->micPopup(), nullptr);
    EXPECT_TRUE(viewsSetUp());
    EXPECT_TRUE(screen->audioRecordingDisabled());
    run(3.0);
    // Not listening can take several forms: no controller, no recorder, or a recorder that is not
    // running. Each passes, and the order of the checks avoids following a null pointer.
    auto* controller = screen->audioController();
    EXPECT_TRUE(!controller || !controller->recorder() || !controller->recorder()->state().running)
        << "the character does not listen";
}

TEST_F(PromptsTest, TheWarningClosesItselfAfterThreeSecondsAndTheViewsFollow) {
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kRecPermPromptKey);
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    audio::AudioSession::shared().setRecordPermissionAnswer(false);
    openScreen();
    // The two checks lie on either side of the three seconds: at 2.5 s the views are still
    // missing, at 3.5 s the warning is gone and they are there.
    run(2.5);
    EXPECT_FALSE(viewsSetUp());
    run(1.0);
    EXPECT_EQ(screen->micPopup(), nullptr);
    EXPECT_TRUE(viewsSetUp());
}

TEST_F(PromptsTest, AGrantedLaterStartSetsUpTheViewsWithoutAPopup) {
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kRecPermPromptKey);
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    openScreen();
    run(0.5);
    EXPECT_EQ(screen->micPopup(), nullptr);
    EXPECT_TRUE(viewsSetUp());
    EXPECT_FALSE(screen->audioRecordingDisabled());
}

TEST_F(PromptsTest, WithoutTheMicrophoneDialogNothingIsAskedAndTheViewsComeAtOnce) {
    host->dontShowMic = true;
    openScreen();
    EXPECT_TRUE(viewsSetUp());
    EXPECT_EQ(screen->micPopup(), nullptr);
    // Leaving out the dialog leaves out the system question as well, so the permission stays
    // undetermined.
    EXPECT_EQ(permission(), audio::RecordPermission::Undetermined);
    EXPECT_NE(screen->childModeAlert(), nullptr);
}

TEST_F(PromptsTest, TheMicrophoneCheckRunsOncePerProcess) {
    host->dontShowMic = true;
    openScreen();
    // The first screen has opened with the dialogs off, and now they are allowed again. If the
    // check ran once per screen, the second one would show a popup; its absence shows that the
    // first start has used the check up.
    host->dontShowMic = false;
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    // The app builds its main screen anew (a switch of app ID).
    app->initMainView(std::nullopt);
    screen = std::dynamic_pointer_cast<MewzieViewController>(app->getMainViewController());
    ASSERT_TRUE(screen);
    run(1.0);
    EXPECT_TRUE(viewsSetUp());
    EXPECT_EQ(screen->micPopup(), nullptr);
}

TEST_F(PromptsTest, NoResumesAndIsNeverAskedAgain) {
    host->dontShowMic = true;
    openScreen();
    run(1.0);
    ASSERT_TRUE(touch("NO"));
    EXPECT_EQ(screen->childModeAlert(), nullptr);
    EXPECT_FALSE(screen->inInitialChildModeScene());
    EXPECT_FALSE(screen->animationsPaused());
    EXPECT_EQ(screen->gw(), nullptr);
    EXPECT_FALSE(childMode->on);

    // A second start on the same user defaults: the stored "did ask" key is what keeps the
    // question away.
    closeScreen();
    openScreen();
    run(1.0);
    EXPECT_EQ(screen->childModeAlert(), nullptr);
    EXPECT_FALSE(screen->animationsPaused());
}

TEST_F(PromptsTest, TheQuestionIsNotPutInChildModeButStillCountsAsAsked) {
    host->dontShowMic = true;
    childMode->on = true;
    openScreen();
    EXPECT_EQ(screen->childModeAlert(), nullptr);
    // Child mode answers the question in advance, so the key is stored even though no alert was
    // shown.
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(PurrvoViewController::kDidAskForChildModeKey));
}

TEST_F(PromptsTest, YesAndAPassedGateTurnChildModeOn) {
    host->dontShowMic = true;
    openScreen();
    run(1.0);
    // Checked first so that the hidden button further down is known to come from the switch to
    // child mode.
    ASSERT_FALSE(screen->recordVideoButton()->isHidden());
    answerYesAndGate(true);
    EXPECT_TRUE(childMode->on);
    EXPECT_EQ(screen->gw(), nullptr);
    EXPECT_TRUE(screen->recordVideoButton()->isHidden());
    // The hidden button must also disappear as a target for scripted touches, or a script could
    // still press it.
    EXPECT_FALSE(screen->touchTargetPoint("record"));
    EXPECT_EQ(childUi->instructionAlerts, 1);
    EXPECT_FALSE(screen->animationsPaused());
}

TEST_F(PromptsTest, AFailedGateLeavesChildModeOff) {
    host->dontShowMic = true;
    openScreen();
    run(1.0);
    answerYesAndGate(false);
    EXPECT_FALSE(childMode->on);
    EXPECT_EQ(screen->gw(), nullptr);
    EXPECT_FALSE(screen->recordVideoButton()->isHidden());
    EXPECT_EQ(childUi->instructionAlerts, 0);
    EXPECT_FALSE(screen->animationsPaused());
    EXPECT_FALSE(TouchScriptPlayer::findTarget("gate solve")) << "the gate's targets go with it";
}

TEST_F(PromptsTest, InChildModeTheInfoButtonTogglesTheBubbleAndLeavingSendsOff) {
    host->dontShowMic = true;
    childMode->on = true;
    openScreen();
    run(1.0);
    screen->showAbout();
    ASSERT_NE(screen->childModeBubbleBlockingButton(), nullptr);
    EXPECT_TRUE(screen->wasChildModeActive());
    screen->showAbout();
    EXPECT_EQ(screen->childModeBubbleBlockingButton(), nullptr);
    EXPECT_TRUE(events->switches.empty()) << "nothing changed";

    // The third call opens a second bubble, since the second call closed the first; hence the
    // count of 2 below. Child mode is then switched off while the bubble is up, and closing it
    // compares the mode with the one noted at opening. The change is reported once, as "off", and
    // the record button returns.
    screen->showAbout();
    childMode->on = false;  // the bubble's switch, behind its gate
    screen->closeAboutBubble();
    EXPECT_EQ(childUi->bubbles, 2);
    EXPECT_EQ(events->switches, std::vector<std::string>{"off"});
    EXPECT_FALSE(screen->recordVideoButton()->isHidden());
}

TEST_F(PromptsTest, OutsideChildModeTheInfoButtonShowsNoBubble) {
    host->dontShowMic = true;
    // Keeps the first-start question away, so that the info button meets a screen with nothing
    // else open.
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    openScreen();
    screen->showAbout();
    EXPECT_EQ(screen->childModeBubbleBlockingButton(), nullptr);
    EXPECT_EQ(childUi->bubbles, 0);
}

}  // namespace
