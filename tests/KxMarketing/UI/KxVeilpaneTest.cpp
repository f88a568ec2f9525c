// The window overlay: frame and turn, hierarchy checks, registry,
// presentation and removal animations; and the library facade's switches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "support/SkinTestSupport.h"
#include "platform/ui/Button.h"

using ui::InterfaceOrientation;
using ui::Rect;
namespace orient = ui::orientation;

namespace {

// The tests use window_, root_, makeWindow and clearOverlays from the base fixture. A test that
// never calls makeWindow runs without a key window.
class KxVeilpaneTest : public skintest::SkinTest {};

// Writes a frame with %g, which keeps six significant digits, so a side of 459.9999999 left over
// from a rotation prints as 460 and still matches.
std::string describe(const Rect& r) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", r.x(), r.y(), r.width(), r.height());
    return buf;
}

// Each row sets up a device, a status bar and a mask, then checks the turn, the frame in window
// coordinates and the size in the overlay's own turned coordinates. The window is 320 by 480
// points and the bar takes 20 of them.
TEST_F(KxVeilpaneTest, FrameAndTurnFollowStatusBarAndMask) {
    struct Case {
        const char* name;
        const char* systemVersion;
        InterfaceOrientation statusBar;
        unsigned mask;
        bool newerSwitch;
        // In radians. A quarter turn swaps the sides of bounds against those of frame, as in
        // landscape left on 7.1, where a 300 by 480 frame holds 480 by 300 bounds.
        double angle;
        Rect frame;
        ui::Size bounds;
    };
    const double pi = M_PI;
    // A mask of 30 is the one a new overlay starts with. On 7.1 the window stays upright, so the
    // strip left for the bar moves with the orientation: left edge for landscape left, right edge
    // for landscape right, bottom for upside down. On 8.0 the window itself is 480 by 320 in
    // landscape and the strip stays on top. With the switch on, the angle is then relative to the
    // bar: a portrait-only overlay under a landscape left bar turns by 0 - (-pi/2) = pi/2.
    const std::vector<Case> cases = {
        {"portrait, older system", "7.1", InterfaceOrientation::Portrait, 30, false, 0, {0, 20, 320, 460}, {320, 460}},
        {"portrait, newer system", "8.0", InterfaceOrientation::Portrait, 30, false, 0, {0, 20, 320, 460}, {320, 460}},
        {"upside down, older system", "7.1", InterfaceOrientation::PortraitUpsideDown, 30, false, pi,
         {0, 0, 320, 460}, {320, 460}},
        {"landscape-only mask, portrait bar", "7.1", InterfaceOrientation::Portrait, orient::kLandscape, false,
         -pi / 2, {0, 20, 320, 460}, {460, 320}},
        {"landscape left, older system", "7.1", InterfaceOrientation::LandscapeLeft, 30, false, -pi / 2,
         {20, 0, 300, 480}, {480, 300}},
        {"landscape right, older system", "7.1", InterfaceOrientation::LandscapeRight, 30, false, pi / 2,
         {0, 0, 300, 480}, {480, 300}},
        {"landscape right only, portrait bar", "7.1", InterfaceOrientation::Portrait, orient::kLandscapeRight, false,
         pi / 2, {0, 20, 320, 460}, {460, 320}},
        {"upside down only", "7.1", InterfaceOrientation::Portrait, orient::kPortraitUpsideDown, false, pi,
         {0, 20, 320, 460}, {320, 460}},
        {"empty mask", "7.1", InterfaceOrientation::Portrait, 0, false, pi, {0, 20, 320, 460}, {320, 460}},
        {"landscape left, newer system, switch on", "8.0", InterfaceOrientation::LandscapeLeft, 30, true, 0,
         {0, 20, 480, 300}, {480, 300}},
        {"landscape left, newer system, switch off", "8.0", InterfaceOrientation::LandscapeLeft, 30, false, -pi / 2,
         {0, 20, 480, 300}, {300, 480}},
        {"portrait-only mask, landscape left bar, newer system, switch on", "8.0",
         InterfaceOrientation::LandscapeLeft, orient::kPortrait, true, pi / 2, {0, 20, 480, 300}, {300, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Device, application, bar and switch are set before the window and the overlay exist, so
        // the overlay's first layout already sees the values of this row.
        skintest::selectDevice("iphone-retina", c.systemVersion);
        zbtest::ScopedAppContext fresh;  // the application object and the overlays as at launch
        ui::Application::shared().setStatusBarOrientation(c.statusBar);
        // The switch belongs to the class and outlives a single overlay, so each row sets it
        // again.
        KxVeilpane::enableiOS8Orientation(c.newerSwitch);
        makeWindow();
        auto overlay = KxVeilpane::initAndAddToKeyWindow();
        // The overlay entered the window with its default mask, so the setter itself has to lay it
        // out again. Without that, the landscape-only row would still show an angle of 0.
        overlay->setSupportedInterfaceOrientations(c.mask);
        EXPECT_EQ(overlay->transform(), ui::Transform::rotation(c.angle));
        EXPECT_EQ(describe(overlay->frame()), describe(c.frame));
        EXPECT_EQ(overlay->bounds().size, c.bounds);
        // The class operation gives the same frame.
        EXPECT_EQ(KxVeilpane::rectInWindowBounds(window_->bounds(), c.statusBar, KxVeilpane::getStatusBarHeight()),
                  c.frame);
        // Runs while this row's application context still exists, because fresh is destroyed at
        // the end of the iteration.
        clearOverlays();
    }
}

// Nothing is called on the overlay after it enters the window; it has to follow the application's
// status bar changes by itself.
TEST_F(KxVeilpaneTest, TurnsAgainWhenTheStatusBarTurns) {
    makeWindow();
    auto overlay = KxVeilpane::initAndAddToKeyWindow();
    EXPECT_EQ(overlay->frame(), Rect(0, 20, 320, 460));
    ui::Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(overlay->transform(), ui::Transform::rotation(M_PI / 2));
    // Under a landscape right bar the free strip is at the right edge: x runs from 0 to 300 of
    // 320, and the full height of 480 is used.
    EXPECT_EQ(overlay->frame(), Rect(0, 0, 300, 480));
    ui::Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(overlay->frame(), Rect(0, 0, 320, 480));
    // Hiding the bar gives back the 20 points but leaves the quarter turn, so the 320 by 480 frame
    // still has 480 by 320 bounds.
    EXPECT_EQ(overlay->bounds().size, (ui::Size{480, 320}));
}

// The bar's own orientation wins if the mask allows it. Otherwise portrait comes first, landscape
// left goes before upside down, and upside down is taken when it alone is allowed.
TEST_F(KxVeilpaneTest, DesiredOrientationOrder) {
    auto overlay = std::make_shared<KxVeilpane>();
    EXPECT_EQ(overlay->supportedInterfaceOrientations(), 30u);
    // Set before the rows, as it is the orientation tried first. Only the first row's mask
    // contains it; the other three have to fall back.
    ui::Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    struct Case {
        unsigned mask;
        InterfaceOrientation expected;
    };
    const std::vector<Case> cases = {
        {30, InterfaceOrientation::LandscapeRight},
        {orient::kPortrait | orient::kLandscapeLeft, InterfaceOrientation::Portrait},
        {orient::kLandscapeLeft | orient::kPortraitUpsideDown, InterfaceOrientation::LandscapeLeft},
        {orient::kPortraitUpsideDown, InterfaceOrientation::PortraitUpsideDown},
    };
    for (const auto& c : cases) {
        overlay->setSupportedInterfaceOrientations(c.mask);  // not in a window: no layout
        EXPECT_EQ(overlay->desiredOrientation(), c.expected) << c.mask;
    }
    // An overlay outside a window keeps its zero frame, however often its mask changes.
    EXPECT_EQ(overlay->frame(), Rect());
}

// Each rule is checked by the full text of its std::logic_error. ADD_FAILURE after the call
// catches the case where nothing is thrown, which would otherwise pass unnoticed.
TEST_F(KxVeilpaneTest, PlacementRulesRaiseWithTheirTexts) {
    // The window's first subview.
    makeWindow(false);
    try {
        KxVeilpane::initAndAddToKeyWindow();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "KxVeilpane is not meant to be first subview on window since UIWindow automatically rotates "
                     "the first view for you.");
    }
    // An overlay that breaks a rule must not be left in the registry, even though it has already
    // become a subview.
    EXPECT_TRUE(KxVeilpane::allActiveWindowViews().empty());
    // The exception comes after the view was inserted, so the rejected overlay is still the
    // window's first subview and has to be taken out by hand.
    window_->subviews().front()->removeFromSuperview();

    // Not directly on the window.
    makeWindow();
    auto holder = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
    // The holder itself is allowed on the window; only the overlay one level further down breaks
    // the rule.
    window_->addSubview(holder);
    try {
        holder->addSubview(std::make_shared<KxVeilpane>());
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "KxVeilpane should only be added directly on UIWindow");
    }
    EXPECT_TRUE(KxVeilpane::allActiveWindowViews().empty());
    holder->removeFromSuperview();

    // A view to keep in place must be in a hierarchy already.
    auto overlay = KxVeilpane::initAndAddToKeyWindow();
    try {
        // This view has no superview, so there is no coordinate system from which its position
        // could be converted.
        overlay->addSubViewAndKeepSamePosition(std::make_shared<ui::View>(Rect(0, 0, 10, 10)));
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "When calling -[KxVeilpane addSubViewAndKeepSamePosition:] we are expecting the view to be "
                     "moved is already in a view hierarchy.");
    }
    // The view moves from the controller's view to the overlay and must stay where it is on
    // screen: y becomes 30 - 20 = 10, while x and the size do not change.
    auto placed = std::make_shared<ui::View>(Rect(10, 30, 50, 40));
    root_->view()->addSubview(placed);
    overlay->addSubViewAndKeepSamePosition(placed);
    EXPECT_EQ(placed->superview(), overlay.get());
    EXPECT_EQ(placed->frame(), Rect(10, 10, 50, 40));  // the overlay starts 20 pt down
}

// Without a key window the call still returns an overlay and does not throw. The overlay has no
// superview and is not registered.
TEST_F(KxVeilpaneTest, NoKeyWindowMeansNoPlace) {
    auto overlay = KxVeilpane::initAndAddToKeyWindow();
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_TRUE(KxVeilpane::allActiveWindowViews().empty());
}

TEST_F(KxVeilpaneTest, RegistryListsOverlaysInTheOrderTheyEntered) {
    makeWindow();
    int entered = 0, left = 0;
    auto first = std::make_shared<KxVeilpane>();
    first->setOnDidMoveToWindow([&] { ++entered; });
    first->setOnDidMoveOutOfWindow([&] { ++left; });
    // Adding an overlay by hand registers it just as initAndAddToKeyWindow does, because entering
    // the window is what counts.
    window_->addSubview(first);
    auto second = KxVeilpane::initAndAddToKeyWindow();
    // Still 1 after the second overlay came in: the callback belongs to one overlay and does not
    // report others.
    EXPECT_EQ(entered, 1);
    ASSERT_EQ(KxVeilpane::allActiveWindowViews().size(), 2u);
    EXPECT_EQ(KxVeilpane::allActiveWindowViews()[0], first);
    // Being in front depends on the order of the window's subviews, where the overlay added last
    // lies on top.
    EXPECT_TRUE(second->isInFront());
    EXPECT_FALSE(first->isInFront());

    // Every overlay passes: the last one wins unless the test stops early.
    EXPECT_EQ(KxVeilpane::firstActiveWindowViewPassingTest([](KxVeilpane&, bool&) { return true; }), second);
    // Setting stop ends the search after the current overlay, so the earliest one to enter is
    // returned instead of the last match.
    EXPECT_EQ(KxVeilpane::firstActiveWindowViewPassingTest([](KxVeilpane&, bool& stop) {
                  stop = true;
                  return true;
              }),
              first);
    EXPECT_EQ(KxVeilpane::firstActiveWindowViewPassingTest([](KxVeilpane&, bool&) { return false; }), nullptr);

    // By controller, or by a view inside.
    auto screen = std::make_shared<ui::ViewController>();
    // The controller's view is not inside the overlay here, so the match can only come from the
    // controller that was set.
    first->setController(screen);
    EXPECT_EQ(KxVeilpane::activeWindowViewForController(screen.get()), first);
    auto other = std::make_shared<ui::ViewController>();
    // The reverse case: no controller is set on the second overlay, and it is found because the
    // controller's view lies inside it.
    second->addSubview(other->viewPtr());
    EXPECT_EQ(KxVeilpane::activeWindowViewForController(other.get()), second);
    EXPECT_EQ(KxVeilpane::activeWindowViewContainingView(other->view()), second);
    // The root controller's view is in the window but inside no overlay, which gives null and not
    // a nearby overlay.
    EXPECT_EQ(KxVeilpane::activeWindowViewForController(root_.get()), nullptr);

    first->bringToFront();
    EXPECT_TRUE(first->isInFront());

    // Leaving the window: unregistered at once, alive until the pass ends.
    std::weak_ptr<KxVeilpane> weak = first;
    first->removeFromSuperview();
    // Drops the test's own strong reference, so the checks below show whether the overlay keeps
    // itself alive until the run loop has gone round.
    first.reset();
    // The callback has already run here, before the run loop gets a turn.
    EXPECT_EQ(left, 1);
    ASSERT_EQ(KxVeilpane::allActiveWindowViews().size(), 1u);
    EXPECT_EQ(KxVeilpane::allActiveWindowViews()[0], second);
    EXPECT_FALSE(weak.expired());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(KxVeilpaneTest, SubviewsHearOfLayoutAndOfTouchesOnTheBackground) {
    makeWindow();
    // A button beneath the overlay must not see the touch.
    auto beneath = std::make_shared<ui::Button>(Rect(0, 0, 320, 480));
    int beneathTouches = 0;
    beneath->addTarget(ui::ControlEvent::AllTouchEvents, [&](ui::Control&) { ++beneathTouches; });
    root_->view()->addSubview(beneath);

    auto overlay = KxVeilpane::initAndAddToKeyWindow();
    int changed = 0, touched = 0;
    auto listener = std::make_shared<ui::View>(Rect(100, 100, 50, 50));
    // The overlay reaches its subviews through operations looked up by name, so these strings must
    // match the names it calls.
    listener->setOperation("parentFrameChanged", [&] { ++changed; });
    listener->setOperation("parentFrameTouchBegan", [&] { ++touched; });
    overlay->addSubview(listener);
    // Shows that a subview without these operations is passed over without an error.
    overlay->addSubview(std::make_shared<ui::View>(Rect(0, 0, 10, 10)));  // answers neither

    // A frame notice without any change still reaches the subview.
    Rect before = overlay->frame();
    foundation::NotificationCenter::defaultCenter().post(ui::Application::kDidChangeStatusBarFrame,
                                                         &ui::Application::shared());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(overlay->frame(), before);
    // One change of the bar must bring exactly one more notice, taking the count from 1 to 2.
    ui::Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(overlay->frame(), Rect(0, 0, 320, 480));

    // The point (20, 300) lies outside the listener, which spans 100 to 150 both ways, and outside
    // the 10 by 10 view, so the overlay's background itself is hit.
    window_->tap(ui::Point{20, 300});
    EXPECT_EQ(touched, 1);
    EXPECT_EQ(beneathTouches, 0);
}

// Samples the animation by moving the run loop on. Presentation values show what is on screen at
// that moment, while the popup is still on its way.
TEST_F(KxVeilpaneTest, PopupSlidesUpFromOneOverlayHeightBelow) {
    makeWindow();
    // Hiding the bar gives the overlay the full 480 points, so the popup's centre travels from 240
    // + 480 = 720 to 240.
    ui::Application::shared().setStatusBarHidden(true);
    auto overlay = KxVeilpane::initAndAddToKeyWindow();
    ASSERT_EQ(overlay->bounds(), Rect(0, 0, 320, 480));
    auto popup = std::make_shared<ui::View>(Rect(0, 0, 200, 101));
    int done = 0;
    overlay->addSubviewAndCenterIt(popup, [&] { ++done; });
    EXPECT_EQ(popup->presentationCenter(), (ui::Point{160, 240 + 480}));
    EXPECT_EQ(overlay->presentationBackgroundColor().a, 0);
    auto& loop = foundation::RunLoop::main();
    // At 0.2 seconds the slide must be under way, and at 0.45 seconds in all it must be over, so
    // its length has to lie between the two.
    loop.runFor(0.2);
    EXPECT_GT(popup->presentationCenter().y, 240);
    EXPECT_LT(popup->presentationCenter().y, 720);
    EXPECT_EQ(done, 0);
    loop.runFor(0.25);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(popup->presentationCenter(), (ui::Point{160, 240}));
    // Edges on whole points: the 101-pt height becomes 102.
    Rect f = popup->frame();
    EXPECT_EQ(f, f.integral());
    // Centred, the popup would reach from 189.5 to 290.5. Widening to whole points gives 189 to
    // 291, a height of 102, and the centre stays at 189 + 51 = 240.
    EXPECT_EQ(f, Rect(60, 189, 200, 102));
    EXPECT_EQ(overlay->backgroundColor(), ui::Color::black(0.8));
    EXPECT_TRUE(overlay->isOpaque());
}

// With the bar visible the overlay is 460 points high, and that is the distance the sheet travels
// both ways. The sheet is made without a frame and takes its size from the overlay.
TEST_F(KxVeilpaneTest, FullSizeSlideUpAndTheTwoRemovals) {
    makeWindow();
    auto& loop = foundation::RunLoop::main();
    auto overlay = KxVeilpane::initAndAddToKeyWindow();
    auto sheet = std::make_shared<ui::View>();
    // Passing nullptr as the completion asks for no callback; the slide still runs.
    overlay->addSubviewAndFillBounds(sheet, nullptr);
    EXPECT_EQ(sheet->presentationFrame(), Rect(0, 460, 320, 460));
    loop.runFor(0.45);
    EXPECT_EQ(sheet->presentationFrame(), Rect(0, 0, 320, 460));

    // Slide-down: subviews move down one height while the background clears.
    int done = 0;
    overlay->slideDownSubviewsAndRemoveFromSuperview([&] { ++done; });
    // Read straight after the call: the background starts to clear from its full 0.8 and does not
    // jump.
    EXPECT_EQ(overlay->presentationBackgroundColor(), ui::Color::black(0.8));
    loop.runFor(0.35);
    EXPECT_EQ(done, 0);
    // The overlay has to stay in the window until the animation ends, since only then is it
    // removed and the callback made.
    EXPECT_EQ(overlay->superview(), window_.get());
    loop.runFor(0.1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(overlay->superview(), nullptr);
    // The sheet keeps the place where the slide left it, one overlay height down.
    EXPECT_EQ(sheet->frame(), Rect(0, 460, 320, 460));
    EXPECT_FALSE(overlay->isOpaque());
    EXPECT_TRUE(KxVeilpane::allActiveWindowViews().empty());

    // Fade-out.
    auto faded = KxVeilpane::initAndAddToKeyWindow();
    faded->addSubviewAndFillBounds(std::make_shared<ui::View>());
    // Uses the same counter as the slide-down, so the finished fade brings it to 2.
    faded->fadeOutAndRemoveFromSuperview([&] { ++done; });
    loop.runFor(0.2);
    EXPECT_GT(faded->presentationAlpha(), 0);
    EXPECT_LT(faded->presentationAlpha(), 1);
    loop.runFor(0.25);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(faded->superview(), nullptr);
}

// The getter joins the switch with the system version of the device selected at the time of the
// call, so choosing another device changes the answer without setting the switch again.
TEST_F(KxVeilpaneTest, StatusBarZeroSizeSwitch) {
    EXPECT_FALSE(KxBaseViewController::statusBarZeroSizeOniOS7());
    // While the switch is off, no system version may turn it on.
    for (const char* version : {"5.1", "7.1", "8.0"}) {
        skintest::selectDevice("iphone-retina", version);
        EXPECT_FALSE(KxBaseViewController::statusBarZeroSizeOniOS7()) << version;
    }
    // Set, it holds from system version 7 on, and the overlay leaves no
    // room for the status bar then.
    KxBaseViewController::setStatusBarZeroSizeOniOS7(true);
    skintest::selectDevice("iphone-low");
    EXPECT_FALSE(KxBaseViewController::statusBarZeroSizeOniOS7());
    EXPECT_EQ(KxVeilpane::getStatusBarHeight(), 20);
    skintest::selectDevice("iphone-retina");
    EXPECT_TRUE(KxBaseViewController::statusBarZeroSizeOniOS7());
    EXPECT_EQ(KxVeilpane::getStatusBarHeight(), 0);
    // The switch is static and would otherwise stay on for later tests in the same process, taking
    // away the 20 points they expect.
    KxBaseViewController::setStatusBarZeroSizeOniOS7(false);
}

}  // namespace
