// Touches on the character: taps at lift or at the 0.2 s check, strokes once
// a finger moves, the zones in their order and with their edges, purring.
#include "support/ScreenFixture.h"

namespace {

using screentest::ScreenTest;

// Notes the taps the screen decides on, with their points and times.
class TapNotingScreen : public MewzieViewController {
public:
    struct Tap {
        ui::Point p;
        double at;
    };
    std::vector<Tap> taps;
    int strokes = 0;
    // Notes the point first and then hands it to the base class, so the character still answers
    // the tap and the screen behaves as it does without the notes.
    void processCharacterTouchWithPoint(ui::Point p) override {
        taps.push_back({p, foundation::Clock::now()});
        MewzieViewController::processCharacterTouchWithPoint(p);
    }
    // Counted only when the screen itself takes a move for a stroke, which makes a count of 0
    // proof that an early move was held back.
    void touchesInCharacterMoved(const ui::Touch& t, const TouchSPtr& ts, ui::Point p) override {
        ++strokes;
        MewzieViewController::touchesInCharacterMoved(t, ts, p);
    }
};

class TouchTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        noting = std::make_shared<TapNotingScreen>();
        // A fatal failure inside openScreen() returns from that helper alone; the wrapper ends
        // SetUp too, before the lines below use a screen that did not open.
        ASSERT_NO_FATAL_FAILURE(openScreen(noting));
        run(3.0);  // past the first yawn
        t0 = foundation::Clock::now();
    }
    double since() const { return foundation::Clock::now() - t0; }
    std::shared_ptr<TapNotingScreen> noting;
    double t0 = 0;
    const ui::Point empty{60, 200};  // on the character's view, in no zone
};

TEST_F(TouchTest, AQuickTapFiresOnceAtTheLiftPoint) {
    window->touchDown(empty);
    run(0.05);
    // The lift comes at 0.05 s, before the 0.2 s check, and 2 and 1 points away from the
    // touch-down, so the noted point shows which of the two places was used.
    window->touchUp({62, 201});
    ASSERT_EQ(noting->taps.size(), 1u);
    EXPECT_EQ(noting->taps[0].p, (ui::Point{62, 201}));
    run(0.5);
    EXPECT_EQ(noting->taps.size(), 1u) << "the check finds nothing more";
}

TEST_F(TouchTest, AHeldPressFiresOnceAtTheTouchDownPointAfterPointTwoSeconds) {
    window->touchDown(empty);
    // The two runs enclose the check: nothing has fired at 0.19 s, and one tap has at 0.21 s.
    run(0.19);
    EXPECT_TRUE(noting->taps.empty());
    run(0.02);
    ASSERT_EQ(noting->taps.size(), 1u);
    EXPECT_EQ(noting->taps[0].p, empty);
    run(1.0);
    window->touchUp(empty);
    EXPECT_EQ(noting->taps.size(), 1u) << "lifting later fires nothing";
}

TEST_F(TouchTest, TwoHeldFingersFireAtTheCheckTheLaterListedFirst) {
    // The number after the point tells the fingers apart and pairs each touch-down with its lift
    // at the end.
    window->touchDown({60, 200}, 1);
    window->touchDown({70, 210}, 2);
    run(0.25);
    ASSERT_EQ(noting->taps.size(), 2u);
    EXPECT_EQ(noting->taps[0].p, (ui::Point{70, 210}));
    EXPECT_EQ(noting->taps[1].p, (ui::Point{60, 200}));
    window->touchUp({60, 200}, 1);
    window->touchUp({70, 210}, 2);
}

TEST_F(TouchTest, ASecondFingerIsTakenByTheFirstFingersCheck) {
    window->touchDown({60, 200}, 1);
    run(0.1);
    window->touchDown({70, 210}, 2);
    // Now 0.205 s after the first touch-down but only 0.105 s after the second. A check for the
    // second finger alone would not be due until 0.3 s, so both taps come from the first finger's
    // check.
    run(0.105);
    EXPECT_EQ(noting->taps.size(), 2u) << "0.1 s after the second finger's touch-down";
    window->touchUp({60, 200}, 1);
    window->touchUp({70, 210}, 2);
}

TEST_F(TouchTest, AnEarlyMoveIsNotYetAMoveAndAMovingFingerNeverTaps) {
    // More than 5 points within 0.1 s, lifted at once: a tap at the lift point.
    window->touchDown(empty);
    run(0.05);
    window->touchMove({70, 200});
    window->touchUp({70, 200});
    ASSERT_EQ(noting->taps.size(), 1u);
    EXPECT_EQ(noting->taps[0].p, (ui::Point{70, 200}));
    EXPECT_EQ(noting->strokes, 0);

    // Moving after 0.1 s: a stroke; never a tap afterwards.
    window->touchDown(empty);
    // Past the 0.1 s during which a move does not count. The 6 points from 60 to 66 are then
    // enough for a stroke, while the 10 points at 0.05 s above were not.
    run(0.12);
    window->touchMove({66, 200});
    EXPECT_EQ(noting->strokes, 1);
    run(1.0);
    window->touchUp({66, 200});
    // Still the one tap from the first half, since the list is not cleared in between.
    EXPECT_EQ(noting->taps.size(), 1u);
}

TEST_F(TouchTest, ACancelledFingerAndAPausedScreenGiveNoTap) {
    window->touchDown(empty);
    window->touchCancel();
    run(0.5);
    EXPECT_TRUE(noting->taps.empty());
    window->touchDown(empty);
    // The pause comes while the finger is down and its check is still to come. No lift follows:
    // the pause itself has to forget the touch, as the empty array shows.
    screen->pauseAnimations();
    run(0.5);
    EXPECT_TRUE(noting->taps.empty());
    EXPECT_TRUE(screen->touchesArray().empty());
}

TEST_F(TouchTest, ZonesAreTestedInOrderWithoutTheirRightAndBottomEdges) {
    const ui::Rect head = screen->zoneFrame(MewzieViewController::ZoneHead);
    // The points below are worked out from this frame: the right edge is 100 + 120 = 220 and the
    // bottom edge 20 + 100 = 120, so 219.9 and 119.9 are inside while 220 and 120 are not. A
    // change to the zone file has to be carried over to them.
    ASSERT_EQ(head, ui::Rect(100, 20, 120, 100)) << "from the touch-zone file";
    struct Case {
        ui::Point p;
        const char* plays;
    };
    const std::vector<Case> cases = {
        {{100, 20}, "knockout"},        // the head's top left corner
        {{219.9, 119.9}, "knockout"},
        {{220, 60}, ""},                // the head's right edge
        {{160, 120}, ""},               // the head's bottom edge
        {{160, 250}, "stomach"},
        {{120, 420}, "foot-right"},     // the left leg plays the folder "foot-right"
        {{190, 420}, "foot-left"},
        {{240, 300}, "angry-tail"},
        {{30, 450}, "drink"},           // the glass, set 0
    };
    for (const auto& c : cases) {
        // Puts the animation of the case before to rest. Otherwise the knockout from the second
        // case could still be playing and pass for an answer to the edge points, which must give
        // none.
        screen->pauseAnimations();
        screen->resumeAnimations();
        if (screen->currAnimation()) screen->currAnimation()->setAnimationPaused(true);
        // Two head cases follow each other; with the count back at 0 each is a first punch and
        // they do not add up towards the knockout.
        screen->animHead()->setPunchCount(0);
        screen->processTouchWithPoint(c.p);
        const bool played = playing(screen->currAnimation());
        EXPECT_EQ(played ? current() : std::string(), c.plays) << c.p.x << "," << c.p.y;
    }
}

TEST_F(TouchTest, ThreeHeadTapsGiveSlapSlapKnockout) {
    const ui::Point head{160, 70};
    std::vector<int> counts;
    for (int i = 0; i < 3; ++i) {
        window->tap(head);
        ASSERT_EQ(current(), "knockout");
        counts.push_back(screen->animHead()->punchCount());
        // All three taps play the folder "knockout", so the punch count is what tells them apart.
        // It has to survive the 0.9 s between taps.
        run(0.9);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    run(1.5);
    EXPECT_TRUE(screen->animHead()->didFall()) << "the third is the knockout";
}

TEST_F(TouchTest, StrokingTheStomachPurrsAndAPurrAlreadyOnIsLeftAlone) {
    window->touchDown({160, 250});
    run(0.12);
    window->touchMove({167, 250});
    EXPECT_EQ(current(), "happy-simple");
    const int frameBefore = screen->animHappy()->currentFrame();
    run(0.12);
    // Two more moves of 8 points each during the purr. The folder name would read the same after a
    // restart, so the frame number is compared as well.
    window->touchMove({175, 250});
    window->touchMove({183, 250});
    EXPECT_EQ(current(), "happy-simple");
    EXPECT_GE(screen->animHappy()->currentFrame(), frameBefore) << "not restarted";
    window->touchUp({183, 250});
    run(2.0);
    // Over the head: the other purr.
    window->touchDown({160, 70});
    run(0.12);
    window->touchMove({170, 70});
    EXPECT_EQ(current(), "happy");
    window->touchUp({170, 70});
}

TEST_F(TouchTest, TheTailIsIgnoredWhileTheAngryAnimationPlays) {
    screen->touchTail();
    ASSERT_EQ(current(), "angry-tail");
    // Lets the animation move on, so that a restart would show as a smaller frame number.
    run(0.3);
    const int frame = screen->animAngry()->currentFrame();
    screen->touchTail();
    EXPECT_GE(screen->animAngry()->currentFrame(), frame) << "not restarted";
}

TEST_F(TouchTest, TheToyCuesFollowTheFrames) {
    screen->touchStomach();
    run(0.05);
    ASSERT_FALSE(screen->sentToyCodes().empty());
    EXPECT_EQ(screen->sentToyCodes().back(), 1);
    screen->playAnimation(screen->animBlink());
    run(0.05);
    EXPECT_EQ(screen->sentToyCodes().back(), 218);
}

}  // namespace
