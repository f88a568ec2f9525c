// Animations over run-loop time on the manual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"
#include "UiTestSupport.h"

using namespace ui;
using foundation::RunLoop;

namespace {

// Moves run-loop time forward by hand and compares the two sets of values a view has: the model
// values, which change as soon as the animation block runs, and the presentation values, which
// show what is on screen at that moment. Completion handlers run as the loop turns; they get true
// when the animation reached its end and false when it was cut short or its view was freed. Since
// time moves just when a test says so, the tests can ask for exact values part of the way through.
class AnimationTest : public uitest::UiTest {};

// Constant speed makes the expected values simple fractions. The second field decides whether a
// view takes touches while it is animated; here it does not.
AnimationOptions linear() { return AnimationOptions{AnimationCurve::Linear, false}; }

TEST_F(AnimationTest, LinearInBetweenValuesAreExact) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    v->setBackgroundColor(Color::rgb(1, 0, 0));
    bool done = false, finished = false;
    View::animate(
        2.0, 0, linear(),
        [&] {
            v->setCenter(Point{150, 250});
            v->setAlpha(0.0);
            v->setBounds(Rect(0, 0, 200, 50));
            v->setBackgroundColor(Color::rgb(0, 0, 1));
        },
        [&](bool f) {
            done = true;
            finished = f;
        });
    // Model values change at once.
    EXPECT_EQ(v->center(), (Point{150, 250}));
    EXPECT_EQ(v->alpha(), 0.0);
    // On screen: the start.
    EXPECT_EQ(v->presentationCenter(), (Point{50, 50}));
    EXPECT_EQ(v->presentationAlpha(), 1.0);

    // 0.5 of 2 seconds is a quarter of the way: the center goes from (50, 50) to (75, 100), the
    // width from 100 to 125 and the height from 100 to 87.5.
    RunLoop::main().runFor(0.5);
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 75);
    EXPECT_DOUBLE_EQ(v->presentationCenter().y, 100);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.75);
    EXPECT_DOUBLE_EQ(v->presentationBounds().width(), 125);
    EXPECT_DOUBLE_EQ(v->presentationBounds().height(), 87.5);
    Color c = v->presentationBackgroundColor();
    EXPECT_DOUBLE_EQ(c.r, 0.75);
    EXPECT_DOUBLE_EQ(c.b, 0.25);
    EXPECT_TRUE(v->isAnimating());
    EXPECT_FALSE(done);

    // Now 1.5 of 2 seconds have passed, three quarters of the way: x is 50 + 0.75 * 100 = 125 and
    // alpha is 0.25.
    RunLoop::main().runFor(1.0);
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 125);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.25);
    EXPECT_FALSE(done);

    RunLoop::main().runFor(0.5);
    EXPECT_TRUE(done);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(v->presentationCenter(), (Point{150, 250}));
    EXPECT_EQ(v->presentationFrame(), v->frame());
}

TEST_F(AnimationTest, TimingCurvesShapeTheProgress) {
    // The curves' known points: symmetric ease-in-out, slow start, slow end.
    EXPECT_DOUBLE_EQ(evaluateCurve(AnimationCurve::Linear, 0.3), 0.3);
    EXPECT_NEAR(evaluateCurve(AnimationCurve::EaseInOut, 0.5), 0.5, 1e-9);
    // The curve is symmetric about its middle, so the values at a quarter and at three quarters
    // add up to 1.
    EXPECT_NEAR(evaluateCurve(AnimationCurve::EaseInOut, 0.25) + evaluateCurve(AnimationCurve::EaseInOut, 0.75), 1.0,
                1e-9);
    EXPECT_LT(evaluateCurve(AnimationCurve::EaseIn, 0.5), 0.5);
    EXPECT_GT(evaluateCurve(AnimationCurve::EaseOut, 0.5), 0.5);
    // Ease-in and ease-out mirror each other: what one lacks at the half, the other is ahead by.
    EXPECT_NEAR(evaluateCurve(AnimationCurve::EaseIn, 0.5) + evaluateCurve(AnimationCurve::EaseOut, 0.5), 1.0, 1e-9);
    for (auto curve : {AnimationCurve::EaseIn, AnimationCurve::EaseOut, AnimationCurve::EaseInOut}) {
        // Checks in 100 steps that a curve never runs backwards and that it ends at 1, so an
        // animation lands on its target.
        double prev = 0;
        for (int i = 1; i <= 100; ++i) {
            double y = evaluateCurve(curve, i / 100.0);
            EXPECT_GE(y, prev);
            prev = y;
        }
        EXPECT_DOUBLE_EQ(prev, 1.0);
    }

    // A default (ease in, ease out) animation shows the curve's value.
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    View::animate(1.0, [&] { v->setAlpha(0.0); });
    RunLoop::main().runFor(0.25);
    EXPECT_NEAR(v->presentationAlpha(), 1.0 - evaluateCurve(AnimationCurve::EaseInOut, 0.25), 1e-12);
}

TEST_F(AnimationTest, DelayHoldsTheStartValue) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    bool done = false;
    View::animate(1.0, 0.5, linear(), [&] { v->setAlpha(0.0); }, [&](bool) { done = true; });
    // At 0.4 the delay of 0.5 is still running, so the start value stays on screen although the
    // model value has already changed.
    RunLoop::main().runFor(0.4);
    EXPECT_EQ(v->presentationAlpha(), 1.0);
    RunLoop::main().runFor(0.35);  // 0.25 s into the animation
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.75);
    // The total is now 1.45, just short of the end at 0.5 + 1.0 = 1.5. The next step goes to 1.55
    // and past it.
    RunLoop::main().runFor(0.7);
    EXPECT_FALSE(done);
    RunLoop::main().runFor(0.1);
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, TransformsTurnAndScaleThroughTheMiddle) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    // Angle and scale are blended separately. Blending the matrices entry by entry would give a =
    // 0.5 and b = 1.5 half way, where the turn at double scale gives about 1.414 for both.
    View::animate(1.0, 0, linear(), [&] { v->setTransform(Transform::rotation(M_PI / 2).concat(Transform::scale(3, 3))); });
    RunLoop::main().runFor(0.5);
    Transform t = v->presentationTransform();
    // Half way: a turn of 45 degrees at scale 2 (not a shrunken matrix blend).
    EXPECT_NEAR(t.a, 2 * std::cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(t.b, 2 * std::sin(M_PI / 4), 1e-9);
    EXPECT_NEAR(t.c, -2 * std::sin(M_PI / 4), 1e-9);
    EXPECT_NEAR(t.d, 2 * std::cos(M_PI / 4), 1e-9);
}

TEST_F(AnimationTest, ANewAnimationOfTheSamePropertyCutsTheOldOneShort) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<std::string> log;
    View::animate(1.0, 0, linear(), [&] { v->setCenter(Point{105, 5}); },
                  [&](bool f) { log.push_back(f ? "first:finished" : "first:cut"); });
    RunLoop::main().runFor(0.5);
    // Half way from 5 to 105.
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 55);
    // The same property is animated again, so the first animation is cut and its handler gets
    // false. The second runs from the value on screen, 55, and not from the first one's target,
    // 105.
    View::animate(1.0, 0, linear(), [&] { v->setCenter(Point{5, 5}); },
                  [&](bool f) { log.push_back(f ? "second:finished" : "second:cut"); });
    // The new one starts from what is on screen.
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 55);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"first:cut"}));
    RunLoop::main().runFor(0.5);
    // Half way from 55 back to 5 is 30.
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 30);
    RunLoop::main().runFor(0.5);
    // The first animation has not reported again, although its own end time has passed by now.
    EXPECT_EQ(log, (std::vector<std::string>{"first:cut", "second:finished"}));
}

TEST_F(AnimationTest, PlainSetStopsTheRunningAnimation) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    int calls = 0;
    bool finished = true;
    View::animate(1.0, 0, linear(), [&] { v->setAlpha(0.0); }, [&](bool f) {
        ++calls;
        finished = f;
    });
    RunLoop::main().runFor(0.3);
    // Setting the value outside an animation block ends the animation, and the new value is on
    // screen at once.
    v->setAlpha(0.5);
    EXPECT_EQ(v->presentationAlpha(), 0.5);
    // Runs well past the planned end, so a second call of the handler would be counted.
    RunLoop::main().runFor(2.0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(finished);
}

TEST_F(AnimationTest, NothingToAnimateCompletesOnTheNextTurn) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    bool done = false, finished = false;
    // Alpha is already 1, so there is nothing to animate. The handler does not wait for the 5
    // seconds, yet it does not run inside the call either; it comes with the next turn and counts
    // as finished.
    View::animate(5.0, [&] { v->setAlpha(1.0); }, [&](bool f) {
        done = true;
        finished = f;
    });
    EXPECT_FALSE(done);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(finished);
}

TEST_F(AnimationTest, DisabledAnimationsApplyAtOnce) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    // The outer call wins over the animation nested in it: the value is applied directly and the
    // view never counts as animating.
    View::performWithoutAnimation([&] { View::animate(1.0, [&] { v->setAlpha(0.2); }); });
    EXPECT_EQ(v->presentationAlpha(), 0.2);
    EXPECT_FALSE(v->isAnimating());
}

TEST_F(AnimationTest, CompletionMayStartTheNextAnimation) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    bool second = false;
    // The second animation is started from within the first one's handler, so the loop has to cope
    // with a new animation while it reports a finished one.
    View::animate(1.0, 0, linear(), [&] { v->setAlpha(0.0); }, [&](bool) {
        View::animate(1.0, 0, linear(), [&] { v->setAlpha(1.0); }, [&](bool f) { second = f; });
    });
    RunLoop::main().runFor(1.5);
    // The first took 1 second and the second has run for 0.5, so alpha is half way back from 0 to
    // 1.
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.5);
    RunLoop::main().runFor(0.5);
    EXPECT_TRUE(second);
}

TEST_F(AnimationTest, AnimatedViewsTakeNoTouchesUnlessAllowed) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto v = std::make_shared<View>(Rect(0, 0, 50, 50));
    root->addSubview(v);
    View::animate(1.0, [&] { v->setAlpha(0.5); });
    // While the view is animated, the hit test passes over it and finds the parent behind it.
    EXPECT_EQ(root->hitTest(Point{10, 10}, nullptr), root.get());
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(root->hitTest(Point{10, 10}, nullptr), v.get());
    // The flag set to true keeps the view reachable: the same point now finds it in the middle of
    // the animation.
    View::animate(1.0, 0, AnimationOptions{AnimationCurve::Linear, true}, [&] { v->setAlpha(1.0); });
    EXPECT_EQ(root->hitTest(Point{10, 10}, nullptr), v.get());
}

TEST_F(AnimationTest, AViewFreedMidAnimationStillCompletes) {
    bool done = false, finished = true;
    {
        // The view's one owner goes away at the end of this block, and the running animation does
        // not keep the view alive. The handler is still called, with false, so code that waits for
        // it is not left hanging.
        auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
        View::animate(1.0, [&] { v->setAlpha(0.0); }, [&](bool f) {
            done = true;
            finished = f;
        });
    }
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(done);
    EXPECT_FALSE(finished);
}

}  // namespace
