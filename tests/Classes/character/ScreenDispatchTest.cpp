// The character screen's construction, its admission rule and its idle loop.
#include "support/ScreenFixture.h"

#include "Classes/character/ReplayAnimationMaker.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/voice/SoundProcessing.h"
#include "platform/ui/AlertView.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/ui/NamedTouchTargets.h"

#include <functional>
#include <set>
#include <utility>

namespace {

using screentest::ScreenTest;

// A screen whose set-up waits, as on a single-sign-on start.
class PostponingScreen : public MewzieViewController {
public:
    // With false, view() leaves out the animated view and the audio controller, and the test calls
    // initViews() when it wants them.
    bool willInitViewsAndStartAnimations() override { return false; }
};

TEST_F(ScreenTest, StartsPausedWithHiddenControlsAndRunsOnceItsViewsAreSetUp) {
    auto postponed = std::make_shared<PostponingScreen>();
    postponed->setAppRecordSampleRate();
    postponed->view();
    EXPECT_TRUE(postponed->animationsPaused());
    EXPECT_TRUE(postponed->basicControlsHidden());
    EXPECT_FALSE(postponed->animatedView());
    EXPECT_FALSE(postponed->audioController());

    postponed->initViews();
    ASSERT_TRUE(postponed->animatedView());
    EXPECT_FALSE(postponed->animationsPaused());
    EXPECT_FALSE(postponed->basicControlsHidden());
    ASSERT_TRUE(postponed->audioController());
    EXPECT_TRUE(postponed->audioController()->recorder()->state().running) << "listening from the start";
    EXPECT_EQ(postponed->noMicrophoneAlerts(), 0) << "a microphone is there";
    // The address is kept to show that a second initViews() leaves the same view in place instead
    // of building another.
    const auto* view = postponed->animatedView();
    postponed->initViews();
    EXPECT_EQ(postponed->animatedView(), view) << "a second set-up changes nothing";
    // The test made this screen itself, so it also stops the recorder and the loops that
    // initViews() started.
    postponed->pauseAnimations();
}

TEST_F(ScreenTest, WithoutAMicrophoneTheAlertShowsOnceAndTheScreenStillRuns) {
    // The input is taken away before the screen opens, because set-up is when the screen looks for
    // a microphone and decides whether to start the recorder.
    audio::AudioSession::shared().setInputAvailable(false);
    openScreen();
    EXPECT_EQ(screen->noMicrophoneAlerts(), 1);
    ASSERT_TRUE(ui::AlertView::topAlert());
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "Plug in your microphone...");
    EXPECT_FALSE(recorder().state().running);
    EXPECT_FALSE(screen->animationsPaused());
    ui::AlertView::pressButtonTitled("OK");
    speaker->playAll();  // the yawn's sound ends, on the player's thread
    auto* player = screen->audioController()->player();
    // Playback ends on another thread, so the test waits for the player's state, for at most 10
    // seconds, instead of trusting a fixed step of run().
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !player->isActive(); }, 10.0));
    run(0.1);
    // Nothing is called on the screen here: the change of input alone must start the recorder.
    audio::AudioSession::shared().setInputAvailable(true);
    run(0.1);
    EXPECT_TRUE(recorder().state().running) << "the recorder starts once a microphone comes";
}

TEST_F(ScreenTest, LaysOutTheButtonsOfThePhone) {
    openScreen();
    EXPECT_EQ(screen->recordVideoButton()->frame(), ui::Rect(0, 50, 60, 60));
    EXPECT_EQ(screen->btnMedia()->frame(), ui::Rect(0, 110, 60, 60)) << "below the record button";
    // The button is 40 points wide and starts 50 points from the right edge of 320, at x = 270,
    // which leaves a margin of 10.
    EXPECT_EQ(screen->aboutButton()->frame(), ui::Rect(320 - 50, 60, 40, 40)) << "in the hidden grid button's place";
    EXPECT_EQ(screen->countDownLabel()->frame(), ui::Rect(0, 50, 60, 125));
    EXPECT_TRUE(screen->countDownPlate()->isHidden());
    EXPECT_EQ(screen->resetCountDownPosHide(), 38);
    EXPECT_FALSE(screen->recordVideoButton()->isHidden());
    EXPECT_FALSE(screen->aboutButton()->isHidden());
    // The action buttons: left column glass, right column the set's buttons.
    EXPECT_EQ(screen->buttonGlass()->frame(), ui::Rect(0, 420, 60, 60));
    // The right column starts at 320 - 60 = 260. The lowest buttons of both columns end at 420 +
    // 60 = 480, and the next ones sit one button height higher, at 360.
    EXPECT_EQ(screen->buttonCymbal()->frame(), ui::Rect(260, 420, 60, 60));
    EXPECT_EQ(screen->buttonPie()->frame(), ui::Rect(260, 360, 60, 60));
    // The shop button sits 5 points above the video button (60 points high
    // without its image here); the eat button takes its vertical centre.
    EXPECT_EQ(screen->buttonMovie()->frame(), ui::Rect(0, 360, 60, 60));
    // The top edge is 360 - 5 - 60 = 295. The eat button has the same height, so sharing the
    // vertical centre at 325 gives it the same top edge.
    EXPECT_EQ(screen->buttonStoreAd()->frame(), ui::Rect(0, 295, 60, 60));
    EXPECT_EQ(screen->buttonDunmore()->frame(), ui::Rect(260, 295, 60, 60));

    // toggleControls(false) takes the action buttons away together with the info button, and
    // toggleAllControls(true) brings the action buttons back.
    screen->toggleControls(false);
    EXPECT_TRUE(screen->aboutButton()->isHidden());
    EXPECT_TRUE(screen->buttonPie()->isHidden());
    screen->toggleAllControls(true);
    EXPECT_FALSE(screen->buttonPie()->isHidden());
}

// With no app around the screen answers from a default host of its own, one
// a screen may use as it likes: never shared with another screen.
TEST_F(ScreenTest, WithoutAnInstalledHostEachScreenAnswersFromADefaultOfItsOwn) {
    // Neither screen is opened: host() has to answer before any view exists.
    auto a = std::make_shared<MewzieViewController>();
    auto b = std::make_shared<MewzieViewController>();
    PurrvoScreenHost& own = a->host();
    EXPECT_NE(&own, &b->host()) << "one default per screen";
    EXPECT_FALSE(own.isSingleSignOnStart());
    EXPECT_FALSE(own.canShowInterstitialAd());
    // The const overload must lead to the same default object, not make a second one.
    EXPECT_EQ(&own, &std::as_const(*a).host());

    auto installed = std::make_shared<PurrvoScreenHost>();
    // Both screens have already answered from their defaults. They must still switch to the
    // installed host, so host() has to look in the context again and not hold on to its first
    // answer.
    foundation::Context::current().provide<PurrvoScreenHost>(installed);
    EXPECT_EQ(&a->host(), installed.get()) << "the app's host when there is one";
    EXPECT_EQ(&b->host(), installed.get());
}

TEST_F(ScreenTest, NamesItsTouchTargetsWhileOnShow) {
    openScreen();
    auto targets = foundation::Context::current().find<ui::NamedTouchTargets>();
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->pointForTouchTarget("head"), (ui::Point{160, 70}));
    EXPECT_EQ(targets->pointForTouchTarget("left leg"), (ui::Point{125, 420}));
    // Button targets are the centres of their frames: the glass at (0, 420) with 60 by 60 points
    // gives (30, 450), the record button at (0, 50) gives (30, 80), and the switch, which is the
    // cymbal button at (260, 420), gives (290, 450).
    EXPECT_EQ(targets->pointForTouchTarget("glass"), (ui::Point{30, 450}));
    EXPECT_EQ(targets->pointForTouchTarget("record"), (ui::Point{30, 80}));
    EXPECT_EQ(targets->pointForTouchTarget("switch"), (ui::Point{290, 450}));
    EXPECT_FALSE(targets->pointForTouchTarget("video")) << "hidden";
    EXPECT_FALSE(targets->pointForTouchTarget("nose"));
    // The test still holds the targets object after the screen is closed, so the lookup must come
    // back empty and not with a point left over from the screen.
    closeScreen();
    EXPECT_FALSE(targets->pointForTouchTarget("head")) << "withdrawn with the screen";
}

TEST_F(ScreenTest, TheIdleLoopYawnsFirstThenBlinksUntilTheIdleIntervalHasPassed) {
    openScreen();
    EXPECT_EQ(current(), "yawn") << "the first idle step";
    run(1.3);  // 12 frames
    // A finished animation stays current but is paused on its rest frame. Code that wants to know
    // whether something is running must therefore look at the paused state and not just at
    // currAnimation().
    EXPECT_TRUE(screen->currAnimation()->animationPaused());
    EXPECT_EQ(shownFrame(), 0) << "the rest frame again";
    run(1.0);
    EXPECT_EQ(current(), "blink");
    // Blinks must not restart the idle clock. If they did, the interval would begin anew with
    // every blink and the next idle animation would keep moving away.
    EXPECT_FALSE(screen->shouldResetIdleAnimationTimer(screen->animBlink())) << "the blink keeps the idle clock";
    // Blinks until more than the drawn interval (10..24 s) has passed since the yawn.
    const double due = screen->idleAnimTime() + screen->idleNextInterval();
    std::set<std::string> seen;
    // (Stops a step short of the due time: the screen and this test add up
    // the times in different orders, so they may round apart right at it.)
    while (foundation::Clock::now() + 0.1 < due) {
        run(0.1);
        // Only running animations are collected, because a finished one remains current between
        // two blinks.
        if (playing(screen->currAnimation())) seen.insert(current());
    }
    EXPECT_EQ(seen, std::set<std::string>{"blink"});
    // The next idle step after that plays an idle animation.
    for (int i = 0; i < 40 && (current() == "blink" || !playing(screen->currAnimation())); ++i) run(0.1);
    // The loop above gives the step up to 40 * 0.1 = 4 seconds to arrive. Either idle animation is
    // accepted, since the test does not fix which one is picked.
    EXPECT_TRUE(current() == "yawn" || current() == "sneeze") << current();
}

TEST_F(ScreenTest, TheAdmissionRule) {
    openScreen();
    auto sound = screen->animStomach();  // has sounds and may not listen
    // Each case brings the screen into a state with arrange() and then asks about one animation.
    // The resting state before it is restored by the loop below, so arrange() holds nothing but
    // the difference.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        SoundAnimationPtr animation;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {"a tap animation while nothing plays", [] {}, screen->animLeftFoot(), true},
        {"the listening animation while nothing plays", [] {}, screen->listeningAnim(), true},
        {"the talk animation while a sound animation that may not listen plays",
         [&] { screen->playAnimation(sound); }, screen->talkAnimation(), false},
        {"the listening animation while a sound animation plays", [&] { screen->playAnimation(sound); },
         screen->listeningAnim(), false},
        {"the listening animation while a processor reset is pending",
         [&] { screen->signalClearSoundProcessingBuffer(); }, screen->listeningAnim(), false},
        {"a tap animation while the screen is paused", [&] { screen->pauseAnimations(); }, screen->animLeftFoot(),
         false},
    };
    for (const auto& c : cases) {
        // These three steps undo the previous case: a pause is lifted, the current animation
        // counts as no longer playing, and a pending processor reset is cleared. Left in place,
        // any of them could decide the next answer.
        screen->resumeAnimations();
        if (screen->currAnimation()) screen->currAnimation()->setAnimationPaused(true);
        recorder().processor().reset(true);  // no reset pending: the next buffer has done it
        c.arrange();
        EXPECT_EQ(screen->canPlayAnimation(c.animation), c.admitted) << c.what;
    }
    // A refused talk or listening animation drops the utterance.
    screen->resumeAnimations();
    screen->playAnimation(sound);
    // Clearing the reset after the sound animation has started makes sure that the pending one
    // seen below comes from the refusal.
    recorder().processor().reset(true);
    // canPlayAnimation() is more than a question: refusing the talk animation also asks the
    // processor for a reset, so callers must not use it as a harmless probe.
    EXPECT_FALSE(screen->canPlayAnimation(screen->talkAnimation()));
    EXPECT_TRUE(recorder().state().resetPending);
}

TEST_F(ScreenTest, TheReplayIsAdmittedWhilePausedAndBlocksEverythingElse) {
    class Maker : public ReplayAnimationMaker {
    public:
        // The yawn's pictures serve as the replay, since the rule depends on which animation
        // object is asked about and not on what it shows.
        SoundAnimationPtr makeReplayAnimation() override { return SoundAnimation::animationWithFolder("yawn", nullptr); }
    };
    // The maker must be in the context before the screen opens, as recAnimation() is expected
    // right afterwards.
    foundation::Context::current().provide<ReplayAnimationMaker>(std::make_shared<Maker>());
    openScreen();
    ASSERT_TRUE(screen->recAnimation());
    screen->pauseAnimations();
    // The same pause refuses the head and admits the replay, so the replay's exemption is its own
    // and not a general loosening.
    EXPECT_FALSE(screen->canPlayAnimation(screen->animHead()));
    EXPECT_TRUE(screen->canPlayAnimation(screen->recAnimation()));
    screen->resumeAnimations();
    // The screen is running again here, so it is the playing replay that refuses the head.
    screen->playAnimation(screen->recAnimation());
    EXPECT_FALSE(screen->canPlayAnimation(screen->animHead()));
}

TEST_F(ScreenTest, ViolenceOffSwapsInTheGentleAnimations) {
    openScreen();
    KxSettingsController::settingForKey<KxSettingsItemBool>("violence_enabled")->setValue(false);
    EXPECT_FALSE(screen->violenceEnabled());
    // Each pair holds the animation asked for and the one that must play. The head gets its own
    // gentle version, and the pie stays as it is.
    const std::vector<std::pair<SoundAnimationPtr, SoundAnimationPtr>> swaps = {
        {screen->animLeftFoot(), screen->animHappy()},  {screen->animRightFoot(), screen->animHappy()},
        {screen->animAngry(), screen->animHappy()},     {screen->animStomach(), screen->animHappy()},
        {screen->animHead(), screen->animHappy2()},     {screen->animPie(), screen->animPie()},
    };
    for (const auto& [asked, played] : swaps) {
        // The count is put back to 2 for every pair, so that each swap has to bring it down to 1
        // by itself.
        screen->animHead()->setPunchCount(2);
        screen->playAnimation(asked);
        EXPECT_EQ(screen->currAnimation(), played) << asked->imagesFolderName();
        EXPECT_EQ(screen->animHead()->punchCount(), 1) << "each counts one slap less (capped at 1)";
        // Two seconds pass before the next pair, to give the animation just played time to run out
        // and not stand in the way.
        run(2.0);
    }
    KxSettingsController::settingForKey<KxSettingsItemBool>("violence_enabled")->setValue(true);
    // The same request now plays the head itself: the swap is decided at each play and leaves no
    // lasting change in the screen's animations.
    screen->playAnimation(screen->animHead());
    EXPECT_EQ(screen->currAnimation(), screen->animHead());
}

TEST_F(ScreenTest, TheVoiceEngineFollowsTheLongerSilenceSetting) {
    auto longer = KxSettingsController::settingForKey<KxSettingsItemBool>("longer_silence_listen");
    ASSERT_TRUE(longer);
    // The value is set before the screen opens, so the first check covers reading it at set-up;
    // the changes after it cover following it live.
    longer->setValue(true);
    openScreen();
    SoundProcessing& processor = screen->audioController()->recorder()->processor();
    EXPECT_EQ(processor.silenceLimit(), 30) << "the setting as the screen opens";
    longer->setValue(false);
    EXPECT_EQ(processor.silenceLimit(), 5);
    longer->setValue(true);
    EXPECT_EQ(processor.silenceLimit(), 30);
    // Other settings leave it alone.
    processor.setLongerSilence(false);
    // The processor was just switched to the short limit behind the setting's back, while the
    // setting itself is still on. If a change of another setting applied it again, the limit would
    // jump from 5 to 30.
    KxSettingsController::settingForKey<KxSettingsItemBool>("violence_enabled")->setValue(false);
    EXPECT_EQ(processor.silenceLimit(), 5);
}

TEST_F(ScreenTest, TheKnockoutCannotBeInterruptedDuringItsFall) {
    openScreen();
    // Three slaps in quick succession lead to the fall. A single slap also plays from the
    // "knockout" folder, so the folder name alone does not prove a fall; the frame check below
    // does.
    for (int i = 0; i < 3; ++i) {
        screen->touchHead();
        run(0.3);
    }
    ASSERT_EQ(current(), "knockout");
    run(0.9);  // past frame 11
    ASSERT_GE(screen->animHead()->currentFrame(), MewzieViewController::kHeadFallFirstFrame);
    // From the first frame of the fall on, taps, the pie, the blink and listening are all refused.
    for (auto a : {screen->animStomach(), screen->animPie(), screen->animBlink(), screen->listeningAnim()})
        EXPECT_FALSE(screen->canPlayAnimation(a)) << a->imagesFolderName();
    // The glass goes through the touch handler, which shows that a real touch obeys the same rule
    // as the direct question.
    screen->touchGlass();
    EXPECT_EQ(current(), "knockout");
}

TEST_F(ScreenTest, TheScratchBlocksTheLegsAndTheTailButNotTheHead) {
    openScreen();
    // A first start has the milk on the glass button. The other set puts the scratch there, so the
    // sets are switched before the touch.
    screen->toggleButtonSet();
    screen->touchGlass();
    ASSERT_EQ(current(), "scratch");
    // The scratch holds off the legs and the tail, whose animation is animAngry(), while head and
    // stomach may still interrupt it.
    EXPECT_FALSE(screen->canPlayAnimation(screen->animLeftFoot()));
    EXPECT_FALSE(screen->canPlayAnimation(screen->animAngry()));
    EXPECT_TRUE(screen->canPlayAnimation(screen->animHead()));
    EXPECT_TRUE(screen->canPlayAnimation(screen->animStomach()));
}

TEST_F(ScreenTest, AnAnimationSoundIsMixedIntoThePlayerAndTheNextOneReplacesIt) {
    // The sounds last 2 seconds and the steps 0.1, so the belly's sound is still going when the
    // leg is touched. A count of 2 would then mean that both are mixed together.
    makeSound("p_belly1", 2.0);
    makeSound("p_belly2", 2.0);
    makeSound("p_foot3", 2.0);
    makeSound("p_foot4", 2.0);
    openScreen();
    screen->touchStomach();
    run(0.1);
    auto* player = screen->audioController()->player();
    EXPECT_EQ(player->extraSourceCount(), 1u);
    EXPECT_TRUE(player->isActive());
    screen->touchLeftLeg();
    run(0.1);
    EXPECT_EQ(player->extraSourceCount(), 1u) << "the first sound was removed before the second was added";
}

TEST_F(ScreenTest, TheButtonSetsAlternateFromOneStartToTheNext) {
    openScreen();
    EXPECT_EQ(screen->buttonSetIndex(), 0) << "first start: milk, fart, cymbals";
    // The handlers keep their names while their action depends on the set: in set 0 the pie button
    // plays the cymbals.
    screen->btnPie();
    EXPECT_EQ(current(), "cymbal");
    closeScreen();
    openScreen();
    EXPECT_EQ(screen->buttonSetIndex(), 1) << "second start: scratch, eat, pie";
    screen->btnDunmore();
    EXPECT_EQ(current(), "eat");
    // The cymbal button is the switch between the sets: 1 becomes 0, and the second press makes it
    // 1 again. The next start therefore still shows set 0, as the alternation wants.
    screen->btnCymbal();
    EXPECT_EQ(screen->buttonSetIndex(), 0);
    screen->btnCymbal();
    EXPECT_EQ(screen->buttonSetIndex(), 1) << "the switch twice returns to the set";
    closeScreen();
    openScreen();
    EXPECT_EQ(screen->buttonSetIndex(), 0);
}

TEST_F(ScreenTest, PausingStopsTheLoopsAndResumingStartsThemAgain) {
    openScreen();
    // The pause comes through the app's lifecycle notification, so this also covers the screen's
    // subscription to it.
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kWillResignActiveNotification);
    EXPECT_TRUE(screen->animationsPaused());
    EXPECT_FALSE(recorder().state().running);
    EXPECT_FALSE(screen->currAnimation());
    // Thirty seconds is more than the longest idle interval of 24, so an idle loop still running
    // would have played something by now.
    run(30);
    EXPECT_FALSE(screen->currAnimation()) << "no idle step while paused";
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    EXPECT_FALSE(screen->animationsPaused());
    EXPECT_TRUE(recorder().state().running);
}

TEST_F(ScreenTest, NoNotificationReachesAScreenThatIsGone) {
    openScreen();
    // A weak pointer does not keep the screen alive. Its expiry after closeScreen() shows that no
    // timer, observer or animation still owns the screen.
    std::weak_ptr<MewzieViewController> weak = screen;
    closeScreen();
    EXPECT_TRUE(weak.expired());
    // There is nothing left to check but that these posts, and a second of the clock for delayed
    // calls, pass without running a handler on the destroyed screen.
    foundation::NotificationCenter::defaultCenter().post("playbackQueueStarted");
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kWillResignActiveNotification);
    run(1.0);
}

}  // namespace
