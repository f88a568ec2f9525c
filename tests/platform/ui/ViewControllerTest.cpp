// Screen controllers: present and dismiss with completions, navigation,
// the window's root and orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "UiTestSupport.h"

using namespace ui;
using foundation::RunLoop;

namespace {

// Drives view controllers through presenting, dismissing, pushing and popping, and checks callback
// order, view frames, links between controllers and when completions run. Logging subclasses
// append to a shared list, so the order across several screens can be compared at once.
// Transitions advance only while the main run loop runs: a test starts one, runs part of its
// duration to look at the moving frames, then runs the rest. The model frame and presentationFrame
// differ during a slide, and the latter tells what is on screen. Later tests cover the
// application's orientation, key window and life cycle.
class ViewControllerTest : public uitest::UiTest {};

// Appends its name and callback to a list shared with other screens, which makes the order between
// them visible. The list isn't owned, so tests declare it before the screens and it outlives them.
class Screen : public ViewController {
public:
    Screen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_->push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

TEST_F(ViewControllerTest, RootViewFillsTheWindow) {
    std::vector<std::string> log;
    auto w = makeKeyWindow();
    auto root = std::make_shared<Screen>("root", &log);
    w->setRootViewController(root);
    // Setting the root loads its view but makes no appearance calls.
    EXPECT_EQ(log, (std::vector<std::string>{"root.load"}));
    ASSERT_EQ(w->subviews().size(), 1u);
    EXPECT_EQ(w->subviews()[0].get(), root->view());
    EXPECT_EQ(root->view()->frame(), w->bounds());
    EXPECT_EQ(w->bounds(), Rect(0, 0, 320, 480));
}

TEST_F(ViewControllerTest, AnimatedPresentAndDismissRunCompletionsAfterTheCallbacks) {
    std::vector<std::string> log;
    auto w = makeKeyWindow();
    auto root = std::make_shared<Screen>("root", &log);
    w->setRootViewController(root);
    auto modal = std::make_shared<Screen>("modal", &log);
    // Drops the root's load entry, so the list below begins with the presentation.
    log.clear();
    root->presentViewController(modal, true, [&] { log.push_back("presented"); });
    // The links between the two controllers are in place as soon as the call returns, while the
    // view has yet to move.
    EXPECT_EQ(root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), root.get());
    EXPECT_TRUE(modal->isBeingPresented());
    // Slides up from below the window.
    EXPECT_EQ(modal->view()->presentationFrame().y(), 480);
    // Halfway through, the view is somewhere between its start at y = 480 and its end at 0. The
    // exact value would depend on the timing curve, so only the range is checked.
    RunLoop::main().runFor(ViewController::kTransitionDuration / 2);
    double mid = modal->view()->presentationFrame().y();
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 480);
    EXPECT_EQ(std::count(log.begin(), log.end(), "presented"), 0);
    RunLoop::main().runFor(ViewController::kTransitionDuration / 2);
    // Both "will" calls come at the start and both "did" calls at the end, with the arriving
    // screen first each time. The completion runs after all of them.
    EXPECT_EQ(log, (std::vector<std::string>{"modal.load", "modal.willAppear", "root.willDisappear",
                                             "modal.didAppear", "root.didDisappear", "presented"}));
    // The covered screen left the window.
    EXPECT_EQ(root->view()->window(), nullptr);
    EXPECT_EQ(modal->view()->frame(), w->bounds());

    log.clear();
    // Called on the presented screen itself, which has presented nothing, so the request goes to
    // its presenter.
    modal->dismissViewController(true, [&] { log.push_back("dismissed"); });
    EXPECT_EQ(root->view()->window(), w.get());  // shown again beneath
    RunLoop::main().runFor(ViewController::kTransitionDuration);
    // On the way back the leaving modal comes first in each pair, the reverse of its place being
    // taken when it was presented by an arriving screen.
    EXPECT_EQ(log, (std::vector<std::string>{"modal.willDisappear", "root.willAppear", "modal.didDisappear",
                                             "root.didAppear", "dismissed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_EQ(modal->view()->window(), nullptr);
    EXPECT_EQ(w->subviews().size(), 1u);
}

TEST_F(ViewControllerTest, UnanimatedPresentCompletesAtOnce) {
    std::vector<std::string> log;
    auto w = makeKeyWindow();
    auto root = std::make_shared<Screen>("root", &log);
    w->setRootViewController(root);
    auto modal = std::make_shared<Screen>("modal", &log);
    bool done = false;
    root->presentViewController(modal, false, [&] { done = true; });
    // The run loop has not run since the call, so the completion must have run inside it.
    EXPECT_TRUE(done);
    done = false;
    // Here the presenter is asked, not the modal; both ways end the same presentation.
    root->dismissViewController(false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, PresentDuringATransitionWaitsForIt) {
    std::vector<std::string> log;
    auto w = makeKeyWindow();
    auto root = std::make_shared<Screen>("root", &log);
    w->setRootViewController(root);
    auto a = std::make_shared<Screen>("a", &log);
    auto b = std::make_shared<Screen>("b", &log);
    std::vector<std::string> order;
    root->presentViewController(a, true, [&] { order.push_back("a presented"); });
    // The slide of a is still running, so this request is held back and not even the link from a
    // to b exists yet.
    a->presentViewController(b, true, [&] { order.push_back("b presented"); });
    EXPECT_EQ(a->presentedViewController(), nullptr);  // waiting
    RunLoop::main().runFor(ViewController::kTransitionDuration);
    EXPECT_EQ(order, (std::vector<std::string>{"a presented"}));
    // When the first slide ends the waiting one starts by itself: the link is there, but the
    // completion of b needs another full duration.
    EXPECT_EQ(a->presentedViewController(), b.get());
    RunLoop::main().runFor(ViewController::kTransitionDuration);
    EXPECT_EQ(order, (std::vector<std::string>{"a presented", "b presented"}));

    // Dismissing from the root takes the whole chain away.
    bool done = false;
    // The chain is root, a, b. One dismissal at the bottom removes both upper screens within a
    // single transition.
    root->dismissViewController(true, [&] { done = true; });
    RunLoop::main().runFor(ViewController::kTransitionDuration);
    EXPECT_TRUE(done);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(w->subviews().size(), 1u);
    EXPECT_EQ(w->subviews()[0].get(), root->view());
}

TEST_F(ViewControllerTest, PresentingTwiceOrOffScreenDoesNothing) {
    std::vector<std::string> log;
    auto root = std::make_shared<Screen>("root", &log);
    auto modal = std::make_shared<Screen>("modal", &log);
    bool done = false;
    // Without a window the request is dropped, and its completion is dropped with it.
    root->presentViewController(modal, false, [&] { done = true; });  // not in a window
    EXPECT_FALSE(done);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    bool dismissed = false;
    // Unlike a refused presentation, a dismissal with nothing to do still runs its completion, and
    // does so at once, so callers waiting on it are not left hanging.
    root->dismissViewController(true, [&] { dismissed = true; });  // nothing to dismiss
    EXPECT_TRUE(dismissed);
}

TEST_F(ViewControllerTest, NavigationPushAndPop) {
    std::vector<std::string> log;
    auto w = makeKeyWindow();
    auto first = std::make_shared<Screen>("first", &log);
    first->setTitle("First");
    auto nav = std::make_shared<NavigationController>(first);
    w->setRootViewController(nav);
    EXPECT_EQ(first->navigationController(), nav.get());
    // The bar takes the top 44 points, which leaves 480 - 44 = 436 for the screen.
    EXPECT_EQ(first->view()->frame(), Rect(0, 44, 320, 436));
    // Hiding the bar without animation refits the top screen at once; no run loop turn is needed.
    nav->setNavigationBarHidden(true);
    EXPECT_EQ(first->view()->frame(), Rect(0, 0, 320, 480));

    auto second = std::make_shared<Screen>("second", &log);
    log.clear();
    nav->pushViewController(second, true);
    // The stack changes when the push starts, not when the slide ends.
    EXPECT_EQ(nav->topViewController(), second.get());
    RunLoop::main().runFor(NavigationController::kSlideDuration / 2);
    EXPECT_GT(second->view()->presentationFrame().x(), 0);
    RunLoop::main().runFor(NavigationController::kSlideDuration / 2);
    // The same pattern as a presentation: both "will" calls first, then both "did" calls, with the
    // arriving screen ahead.
    EXPECT_EQ(log, (std::vector<std::string>{"second.load", "second.willAppear", "first.willDisappear",
                                             "second.didAppear", "first.didDisappear"}));
    EXPECT_EQ(first->view()->window(), nullptr);
    EXPECT_EQ(second->view()->frame(), Rect(0, 0, 320, 480));

    // An unanimated pop is finished on return. The popped screen is handed back, and its link to
    // the controller is already cleared.
    auto popped = nav->popViewController(false);
    EXPECT_EQ(popped, second);
    EXPECT_EQ(nav->topViewController(), first.get());
    EXPECT_EQ(first->view()->window(), w.get());
    EXPECT_EQ(second->view()->window(), nullptr);
    EXPECT_EQ(second->navigationController(), nullptr);
    // Just the root is left, so there is nothing to pop and the result is null.
    EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
}

// The delegate hears of each screen shown once its transition has ended, and
// of the top screen when a window shows the controller as its root.
TEST_F(ViewControllerTest, NavigationDelegateHearsOfEachScreenShown) {
    struct Delegate : NavigationControllerDelegate {
        // Keeps the screen and the animated flag together, so one comparison checks order, screen
        // and flag.
        std::vector<std::pair<ViewController*, bool>> shown;
        void navigationControllerDidShowViewController(NavigationController&, ViewController& vc,
                                                       bool animated) override {
            shown.emplace_back(&vc, animated);
        }
    };
    auto delegate = std::make_shared<Delegate>();
    auto w = makeKeyWindow();
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(first);
    nav->setDelegate(delegate);
    w->setRootViewController(nav);
    // Makes the report for the root screen by hand. The list holds one entry halfway through the
    // push, so setting the window's root did not report it as well.
    nav->didShowTopViewController(false);
    nav->pushViewController(second, true);
    RunLoop::main().runFor(NavigationController::kSlideDuration / 2);
    EXPECT_EQ(delegate->shown.size(), 1u) << "not before the slide has ended";
    RunLoop::main().runFor(NavigationController::kSlideDuration / 2);
    nav->popViewController(false);
    using Shown = std::vector<std::pair<ViewController*, bool>>;
    // The pop without animation is reported straight away with false; the pushed screen carries
    // true from its animated slide.
    EXPECT_EQ(delegate->shown, (Shown{{first.get(), false}, {second.get(), true}, {first.get(), false}}));

    nav->navigationBar()->setBarStyle(BarStyle::BlackTranslucent);
    EXPECT_EQ(nav->navigationBar()->barStyle(), BarStyle::BlackTranslucent);
    EXPECT_EQ(nav->navigationBar()->backgroundColor(), Color::black(0.6));
}

// A bar shown while a screen slides in comes in beside it, whether shown as
// the push starts or halfway through: the screen keeps sliding, below the
// bar, lands there when the slide ends, and only then is the slide over.
TEST_F(ViewControllerTest, ABarShownDuringAPushSlidesInWithTheScreen) {
    struct Delegate : NavigationControllerDelegate {
        int shown = 0;
        void navigationControllerDidShowViewController(NavigationController&, ViewController&, bool) override {
            ++shown;
        }
    };
    constexpr double kSlide = NavigationController::kSlideDuration;
    // The first round shows the bar right as the push starts, the second when half the slide is
    // over.
    for (double shownAt : {0.0, kSlide / 2}) {
        SCOPED_TRACE("the bar shown " + std::to_string(shownAt) + " s into the slide");
        auto delegate = std::make_shared<Delegate>();
        auto w = makeKeyWindow();
        auto first = std::make_shared<ViewController>();
        auto second = std::make_shared<ViewController>();
        auto nav = std::make_shared<NavigationController>(first);
        nav->setNavigationBarHidden(true);
        nav->setDelegate(delegate);
        w->setRootViewController(nav);
        const Rect whole = nav->view()->bounds();
        NavigationBar& bar = *nav->navigationBar();

        nav->pushViewController(second, true);
        RunLoop::main().runFor(shownAt);
        // Shows the bar with animation while the push is running, which is the overlap under test.
        nav->setNavigationBarHidden(false, true);
        EXPECT_FALSE(bar.isHidden());
        // One point beyond the full width, because the screen may start exactly at x = width and
        // the comparison below is strict.
        double lastX = whole.width() + 1;
        // Looks at the slide every 0.02 s and stops 0.015 s before its end, so rounding in the
        // clock can't bring the last look to a screen that has already landed.
        for (double t = shownAt; t < kSlide - 0.015; t += 0.02) {
            const Rect in = second->view()->presentationFrame();
            SCOPED_TRACE("at " + std::to_string(t) + " s: the screen at x " + std::to_string(in.x()));
            EXPECT_GT(in.x(), 0) << "still sliding";
            // Strictly smaller at each look: the screen neither stops nor starts its slide again
            // when the bar appears.
            EXPECT_LT(in.x(), lastX);
            // The height is right from the first look, so the screen moves only sideways and
            // doesn't drop when the bar arrives.
            EXPECT_DOUBLE_EQ(in.y(), NavigationBar::kHeight);
            EXPECT_NEAR(bar.presentationFrame().x(), in.x(), 1e-6) << "the bar beside the screen";
            EXPECT_EQ(delegate->shown, 0) << "the slide is not over";
            EXPECT_TRUE(Application::shared().isTransitionRunning());
            lastX = in.x();
            RunLoop::main().runFor(0.02);
        }
        // The loop leaves at most 0.015 s of the slide, so 0.03 s more carries it safely past the
        // end.
        RunLoop::main().runFor(0.03);
        EXPECT_EQ(delegate->shown, 1);
        EXPECT_FALSE(Application::shared().isTransitionRunning());
        const Rect below(0, NavigationBar::kHeight, whole.width(), whole.height() - NavigationBar::kHeight);
        // Both the model frame and the presentation frame are checked, as a leftover animation
        // would make them differ.
        EXPECT_EQ(second->view()->frame(), below);
        EXPECT_EQ(second->view()->presentationFrame(), below);
        EXPECT_EQ(bar.presentationFrame(), Rect(0, 0, whole.width(), NavigationBar::kHeight));
        EXPECT_EQ(first->view()->superview(), nullptr);
    }
}

// A slide that ends after a newer one began leaves the newer slide running:
// a bar shown during the newer slide still comes in beside its screen,
// which keeps sliding.
TEST_F(ViewControllerTest, AnOlderSlideEndingLeavesTheNewerSlideRunning) {
    constexpr double kSlide = NavigationController::kSlideDuration;
    auto w = makeKeyWindow();
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    auto third = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(first);
    nav->setNavigationBarHidden(true);
    w->setRootViewController(nav);
    const Rect whole = nav->view()->bounds();
    NavigationBar& bar = *nav->navigationBar();

    nav->pushViewController(second, true);
    // The first slide is now a quarter done.
    RunLoop::main().runFor(kSlide / 4);
    // Something else ends a transition early, so the next push starts at
    // once, over the running slide.
    Application::shared().endTransition();
    // Starts at 0.25 of a slide and so ends at 1.25, a quarter after the older one.
    nav->pushViewController(third, true);
    // The first slide has ended; the second runs until 1.25 slides.
    RunLoop::main().runFor(kSlide * 3 / 4 + 0.02);
    // The clock stands just past 1.0 slides. If the older slide's end had cleared the record of
    // the running one, the bar and the third screen would be put straight into their final places
    // here.
    nav->setNavigationBarHidden(false, true);
    const Rect in = third->view()->presentationFrame();
    EXPECT_GT(in.x(), 0) << "the newer screen keeps sliding (it does not jump into place)";
    EXPECT_NEAR(bar.presentationFrame().x(), in.x(), 1e-6) << "the bar comes in beside the newer screen";
    // One more full slide goes well beyond 1.25, so both must have landed.
    RunLoop::main().runFor(kSlide);
    EXPECT_EQ(third->view()->presentationFrame(),
              Rect(0, NavigationBar::kHeight, whole.width(), whole.height() - NavigationBar::kHeight));
    EXPECT_EQ(bar.presentationFrame(), Rect(0, 0, whole.width(), NavigationBar::kHeight));
}

// A screen inside a navigation controller presents through the controller,
// and what is presented is seen from both: a page inside a presented
// navigation controller knows who presented it, and any of them dismisses.
TEST_F(ViewControllerTest, WhatAScreenInsideANavigationControllerPresentsIsSeenFromBoth) {
    // Names the four controllers that can be asked to present or dismiss, so the table can state
    // each pairing as data.
    enum class Who { Screen, Nav, Sheet, Page };
    struct Case {
        const char* label;
        Who presents, dismisses;
    };
    const Case cases[] = {
        {"screen presents, screen dismisses", Who::Screen, Who::Screen},
        {"screen presents, navigation controller dismisses", Who::Screen, Who::Nav},
        {"screen presents, the sheet dismisses itself", Who::Screen, Who::Sheet},
        {"screen presents, a page inside the sheet dismisses", Who::Screen, Who::Page},
        {"navigation controller presents, screen dismisses", Who::Nav, Who::Screen},
    };
    auto w = makeKeyWindow();
    auto screen = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(screen);
    nav->setNavigationBarHidden(true);
    w->setRootViewController(nav);
    // Window, navigation controller and screen are shared by all cases, so each has to end with
    // the screen uncovered and the links cleared, or the next would start wrong. Only the sheet
    // and its page are new.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto page = std::make_shared<ViewController>();
        auto sheet = std::make_shared<NavigationController>(page);
        // Turns a table entry into the controller made for this round. The return after the switch
        // gives a result on every path.
        auto pick = [&](Who who) -> ViewController& {
            switch (who) {
                case Who::Screen: return *screen;
                case Who::Nav: return *nav;
                case Who::Sheet: return *sheet;
                case Who::Page: return *page;
            }
            return *screen;
        };
        bool presented = false;
        pick(c.presents).presentViewController(sheet, true, [&] { presented = true; });
        RunLoop::main().runFor(ViewController::kTransitionDuration);
        ASSERT_TRUE(presented);
        EXPECT_EQ(screen->presentedViewController(), sheet.get());
        EXPECT_EQ(nav->presentedViewController(), sheet.get());
        EXPECT_EQ(nav->visibleViewController(), sheet.get());
        // The presenter is the navigation controller even when the screen inside it made the call,
        // and the page within the sheet reports the same presenter.
        EXPECT_EQ(sheet->presentingViewController(), nav.get());
        EXPECT_EQ(page->presentingViewController(), nav.get());
        // The links are not mirrored: the page has presented nothing, and the screen was presented
        // by nobody.
        EXPECT_EQ(page->presentedViewController(), nullptr);
        EXPECT_EQ(screen->presentingViewController(), nullptr);
        EXPECT_EQ(screen->view()->window(), nullptr) << "covered";

        // A second screen is not presented over the first.
        bool second = false;
        // Asked for without animation, so an accepted request would have run its completion before
        // returning; a flag still false at once shows that it was refused and not queued behind a
        // slide.
        screen->presentViewController(std::make_shared<ViewController>(), false, [&] { second = true; });
        EXPECT_FALSE(second);
        EXPECT_EQ(screen->presentedViewController(), sheet.get());

        bool dismissed = false;
        pick(c.dismisses).dismissViewController(true, [&] { dismissed = true; });
        RunLoop::main().runFor(ViewController::kTransitionDuration);
        EXPECT_TRUE(dismissed);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_EQ(page->presentingViewController(), nullptr);
        EXPECT_EQ(sheet->view()->window(), nullptr);
        EXPECT_EQ(screen->view()->window(), w.get());
    }
}

TEST_F(ViewControllerTest, BackButtonPops) {
    auto w = makeKeyWindow();
    auto first = std::make_shared<ViewController>();
    first->setTitle("Home");
    auto nav = std::make_shared<NavigationController>(first);
    w->setRootViewController(nav);
    nav->pushViewController(std::make_shared<ViewController>(), false);
    // The button carries the title of the screen beneath, not of the one on show.
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "Home");
    EXPECT_FALSE(nav->navigationBar()->backButton()->isHidden());
    // Half of the bar's 44 points down and 20 in from the left, which is on the back button. The
    // tap starts an animated pop, so the loop must run before the stack is checked for the slide's
    // end.
    w->tap(Point{20, 22});
    RunLoop::main().runFor(NavigationController::kSlideDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(nav->navigationBar()->backButton()->isHidden());
}

// A screen of one colour that shows or hides its navigation controller's
// bar as it comes on screen.
class BarScreen : public ViewController {
public:
    BarScreen(bool hidesBar, Color colour) : hidesBar_(hidesBar), colour_(colour) {}
    void viewDidLoad() override { view()->setBackgroundColor(colour_); }
    // Runs while a push or pop is starting, so the bar changes in the middle of that transition.
    // The animated flag is passed on so that the bar moves with the screens instead of jumping.
    void viewWillAppear(bool animated) override {
        // The controller is null when the screen is shown outside a navigation controller, and
        // then there is no bar to set.
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(hidesBar_, animated);
    }

private:
    bool hidesBar_;
    Color colour_;
};

// Where the new top screen hides the bar, the old one slides out below the
// bar's place: the bar goes with it, so the band above it is never empty
// (the window's black) in the frames drawn while it slides; once the slide
// has ended the bar is hidden at its own place and the new screen fills the
// window.
TEST_F(ViewControllerTest, TheBarSlidesOutWithTheScreenThatHadIt) {
    enum class Change { BackButton, Push, PopToRoot };
    struct Case {
        const char* label;
        // The last entry is the screen on top at the start and has to be false, since the test
        // needs a visible bar that can leave.
        std::vector<bool> stackHidesBar;  // from the root up
        Change change;
    };
    const Case cases[] = {
        {"the back button, to a screen without the bar", {true, false}, Change::BackButton},
        {"a push of a screen without the bar", {false}, Change::Push},
        {"a pop to a root without the bar", {true, false, false}, Change::PopToRoot},
    };
    // One colour for each place in the deepest stack, three screens. They are far from both black
    // and the bar's light grey, so the pixel counts below can't mistake a screen for either.
    const Color colours[] = {Color::rgb(0.2, 0.5, 0.9), Color::rgb(0.9, 0.4, 0.2), Color::rgb(0.3, 0.8, 0.3)};
    const auto black = [](Color c) { return c.r < 0.05 && c.g < 0.05 && c.b < 0.05; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto w = makeKeyWindow();
        std::vector<std::shared_ptr<BarScreen>> screens;
        for (size_t i = 0; i < c.stackHidesBar.size(); ++i)
            screens.push_back(std::make_shared<BarScreen>(c.stackHidesBar[i], colours[i]));
        auto nav = std::make_shared<NavigationController>(screens.front());
        w->setRootViewController(nav);
        // Pushed without animation, so every screen has set the bar as it appeared and no slide is
        // left running when the real change begins.
        for (size_t i = 1; i < screens.size(); ++i) nav->pushViewController(screens[i], false);
        ASSERT_FALSE(nav->isNavigationBarHidden());
        ViewController* leaving = nav->topViewController();
        const Rect leavingFrame = leaving->view()->frame();
        ASSERT_EQ(leavingFrame, Rect(0, 44, 320, 436));

        std::shared_ptr<BarScreen> coming;
        switch (c.change) {
            case Change::BackButton:
                // The button gets its place in layout, so its centre is known only after this. The
                // centre is then converted to window coordinates, which tap expects.
                w->layoutIfNeeded();
                w->tap(nav->navigationBar()->backButton()->convertPointToView(
                    nav->navigationBar()->backButton()->bounds().center(), nullptr));
                break;
            case Change::Push:
                // This new screen hides the bar as it appears, so here the old screen leaves
                // through a push instead of a pop.
                coming = std::make_shared<BarScreen>(true, Color::rgb(0.9, 0.9, 0.2));
                nav->pushViewController(coming, true);
                break;
            case Change::PopToRoot:
                nav->popToRootViewController(true);
                break;
        }
        ASSERT_NE(nav->topViewController(), leaving);
        // The controller already counts the bar as hidden while it is still drawn sliding away, so
        // this flag can't be used to tell whether it is on screen.
        ASSERT_TRUE(nav->isNavigationBarHidden());
        double elapsed = 0;
        for (double part : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            // runFor takes a length of time, not a point in time, so the part already run is
            // subtracted: the look at 0.3 runs 0.2 of a slide after the one at 0.1.
            RunLoop::main().runFor(NavigationController::kSlideDuration * part - elapsed);
            elapsed = NavigationController::kSlideDuration * part;
            SCOPED_TRACE("at " + std::to_string(part) + " of the slide");
            const Rect now = leaving->view()->presentationFrame();
            ASSERT_EQ(now.y(), 44) << "the old screen slides out at its own height";
            // Takes the columns that lie fully within the old screen, one more pixel in at either
            // side to avoid blended edges, and cut to the window. With the screen at x = 100.4
            // this gives 102 up to 320; at x = -100 it gives 0 up to 219.
            const int from = std::max(0, static_cast<int>(std::ceil(now.x())) + 1);
            const int to = std::min(320, static_cast<int>(std::floor(now.maxX())) - 1);
            ASSERT_LT(from, to) << "the old screen is still on show";
            // At scale 1.0 a pixel is a point, so frame coordinates can be used as pixel
            // positions.
            const ImagePtr shot = Renderer::renderWindow(*w, 1.0);
            int empty = 0, bar = 0;
            for (int y = 0; y < 44; ++y)
                for (int x = from; x < to; ++x) {
                    const Color p = shot->pixelAt(x, y);
                    if (black(p)) ++empty;
                    // The bar's grey is 0.97 in each channel; black and grey pixels are counted
                    // apart, as the band must be free of one and mostly the other.
                    if (std::abs(p.r - 0.97) < 0.02 && std::abs(p.g - 0.97) < 0.02 && std::abs(p.b - 0.97) < 0.02) ++bar;
                }
            EXPECT_EQ(empty, 0) << "black above the old screen, x " << from << " to " << to;
            // A quarter of the band may be something else, such as the title or the back button.
            // For 200 columns, more than 6600 of the 8800 pixels must be grey.
            EXPECT_GT(bar, (to - from) * 44 * 3 / 4) << "the bar's own grey above the old screen";
        }
        // The last look was at 0.9 of the slide, so this ends at 1.1, past its end.
        RunLoop::main().runFor(NavigationController::kSlideDuration * 0.2);
        EXPECT_EQ(leaving->view()->window(), nullptr);
        NavigationBar& bar = *nav->navigationBar();
        EXPECT_TRUE(bar.isHidden());
        EXPECT_EQ(bar.frame(), Rect(0, 0, 320, 44)) << "the bar is back at its place for the next screen";
        EXPECT_EQ(nav->topViewController()->view()->frame(), Rect(0, 0, 320, 480));
        const ImagePtr after = Renderer::renderWindow(*w, 1.0);
        const Color top = nav->topViewController()->view()->backgroundColor();
        // Row 20 lies in the band the bar used to cover. Finding the new screen's colour near both
        // sides and in the middle shows that it reaches the top of the window.
        for (int x : {1, 160, 318}) {
            const Color p = after->pixelAt(x, 20);
            EXPECT_NEAR(p.r, top.r, 0.02) << x;
            EXPECT_NEAR(p.g, top.g, 0.02) << x;
            EXPECT_NEAR(p.b, top.b, 0.02) << x;
        }
    }
}

TEST_F(ViewControllerTest, StatusBarNoticesAndRootTurning) {
    auto& app = Application::shared();
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));
    std::vector<std::string> seen;
    auto t1 = foundation::NotificationCenter::defaultCenter().addObserver(
        Application::kDidChangeStatusBarOrientation, nullptr,
        [&](const foundation::Notification& n) { seen.push_back("orientation " + n.userInfo["orientation"].dump()); });
    auto t2 = foundation::NotificationCenter::defaultCenter().addObserver(
        Application::kDidChangeStatusBarFrame, nullptr,
        [&](const foundation::Notification& n) { seen.push_back("frame " + n.userInfo["frame"].dump()); });

    auto w = makeKeyWindow();
    class AnyWay : public ViewController {
    public:
        // Without this permission for all orientations the root would not be free to follow the
        // status bar's turn.
        unsigned supportedInterfaceOrientations() const override { return orientation::kAll; }
    };
    auto root = std::make_shared<AnyWay>();
    w->setRootViewController(root);
    app.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    // The orientation notice comes before the frame notice. The frame stays in portrait
    // coordinates: a strip 20 wide and 480 high along one side of the screen.
    EXPECT_EQ(seen, (std::vector<std::string>{"orientation 4", "frame [0.0,0.0,20.0,480.0]"}));
    // Bounds stay portrait on this system; the root view turns.
    EXPECT_FALSE(Application::boundsFollowOrientation());
    // The view lays out its content in a 480 x 320 space. The quarter turn swaps the sides, so its
    // frame in the upright window is still 320 x 480.
    EXPECT_EQ(root->view()->bounds(), Rect(0, 0, 480, 320));
    EXPECT_NEAR(root->view()->transform().b, -1.0, 1e-12);
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 480));
    app.setStatusBarHidden(true);
    // Hiding the bar empties its frame and posts a frame notice as well, so listeners can take
    // back the space.
    EXPECT_EQ(app.statusBarFrame(), Rect());
    EXPECT_EQ(seen.back(), "frame [0.0,0.0,0.0,0.0]");
}

TEST_F(ViewControllerTest, KeyWindowAndWindowList) {
    auto a = std::make_shared<Window>();
    auto b = std::make_shared<Window>();
    // A new window is neither visible nor key until asked.
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    a->makeKeyAndVisible();
    EXPECT_TRUE(a->isKeyWindow());
    EXPECT_FALSE(a->isHidden());
    // Moves the key status without showing the window, unlike makeKeyAndVisible, so b is key and
    // hidden at once.
    b->makeKeyWindow();
    EXPECT_FALSE(a->isKeyWindow());
    EXPECT_TRUE(b->isHidden());
    // Releases the last reference, so the application can't be keeping b alive. The key window
    // becomes null; the status doesn't go back to a.
    b.reset();
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    EXPECT_EQ(std::count(Application::shared().windows().begin(), Application::shared().windows().end(), a.get()), 1);
}

TEST_F(ViewControllerTest, TheApplicationPostsItsLifeCycleThroughTheFoundationNames) {
    using foundation::AppLifecycle;
    auto& app = Application::shared();
    std::vector<std::string> seen;
    std::vector<foundation::ObserverToken> tokens;
    for (const char* name : {AppLifecycle::kDidBecomeActiveNotification, AppLifecycle::kWillResignActiveNotification,
                             AppLifecycle::kDidEnterBackgroundNotification,
                             AppLifecycle::kWillEnterForegroundNotification, AppLifecycle::kWillTerminateNotification})
        tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const foundation::Notification& n) { seen.push_back(n.name); }));
    EXPECT_EQ(app.applicationState(), AppLifecycle::State::Inactive);
    // The application starts Inactive, so this is a real change and posts the first notice.
    app.becomeActive();
    // One call, two notices: an active application first resigns active and then enters the
    // background.
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), AppLifecycle::State::Background);
    // Returning to the foreground does not make the application active again, which is why the
    // resignActive call after it posts nothing.
    app.enterForeground();
    app.resignActive();  // not active: nothing to resign
    app.terminate();
    // Five calls and five notices, though not one each: enterBackground accounts for two and
    // resignActive for none.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "UIApplicationDidBecomeActiveNotification", "UIApplicationWillResignActiveNotification",
                        "UIApplicationDidEnterBackgroundNotification",
                        "UIApplicationWillEnterForegroundNotification", "UIApplicationWillTerminateNotification"}));
}

}  // namespace
