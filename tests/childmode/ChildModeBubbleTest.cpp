// The child-mode bubble and the info utilities on a screen that is the
// bubble's delegate, with the application delegate holding the setting:
// layout, a switch change through a passed or failed gate, one gate at a
// time, the blocking button, the instruction alert, and snapshots (written
// to ZB_UI_SNAPSHOT_DIR when it names a folder).
#include <gtest/gtest.h>

#include "Classes/app/ZibboApp.h"
#include "Classes/character/prompts/KxParentalGateView.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItem.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/childmode/KxAboutUtils.h"
#include "Classes/childmode/KxChildModeBubble.h"
#include "KxMarketing/UI/KxTapAlertView.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "KxMarketingUI/SkinTestSupport.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "support/StartedApp.h"
#include "tools/skins/Skins.h"  // the resources: SkinTestSupport draws the skins

namespace {

using Calls = std::vector<std::string>;
using ui::Rect;

// Replaces the gate's digit source so that its task is the same in every run.
class FixedDigits : public KxParentalGateView::DigitSource {
public:
    // Goes round the three digits: 3, 0, 5, and the fourth call answers 3 again.
    int nextDigit() override { return digits_[i_++ % 3]; }

private:
    int digits_[3] = {3, 0, 5};
    size_t i_ = 0;
};

// The character screen as the bubble sees it: it closes the bubble by
// taking the blocking button away.
class Screen : public ui::ViewController, public KxChildModeBubbleDelegate {
public:
    // The bubble is a subview of the blocking button, so removing the button takes both off the
    // screen. If the button is already gone, only the call is noted.
    void closeAboutBubble() override {
        calls.push_back("close");
        if (auto b = blocker.lock()) b->removeFromSuperview();
    }
    void pauseAnimations() override { calls.push_back("pause"); }
    void resumeAnimations() override { calls.push_back("resume"); }
    Calls calls;
    // Weak, so that the screen does not keep the button and its bubble alive; the test of a
    // vanishing bubble depends on that.
    std::weak_ptr<ui::Button> blocker;
};

// Starts the real app for its delegate, which holds the child-mode setting, but shows a small
// recording screen in a window of its own. A test opens the bubble, flips the switch by touch,
// answers the gate and compares the recorded calls.
class ChildModeBubbleTest : public skintest::SkinTest {
protected:
    void SetUp() override {
        skintest::SkinTest::SetUp();
        ui::Image::clearNamedCache();
        foundation::Context::current().provide<KxParentalGateView::DigitSource>(std::make_shared<FixedDigits>());
        zibbo_ = std::make_unique<ZibboApp>(zbtest::appOptions());
        ASSERT_FALSE(zibbo_->start());
        app_ = zibbo_->delegate();
        app_->setChildMode(true);
        // Observed only after the fixture has turned child mode on, so changes_ counts just what
        // the test itself causes.
        settingChanges_ = foundation::NotificationCenter::defaultCenter().addObserver(
            kKxSettingChangedNotification, nullptr, [this](const foundation::Notification&) { ++changes_; });
        showScreen();
    }
    // The overlays and window of the base fixture go first, then the delegate, and last the app
    // that made it.
    void TearDown() override {
        skintest::SkinTest::TearDown();
        app_.reset();
        zibbo_.reset();
    }

    // The screen at the root of the app's navigation controller, as the
    // application delegate shows it.
    void showScreen() {
        // Tests that change the device call this again, so the window, controller and screen are
        // replaced by ones of the new size.
        makeWindow(false);
        screen_ = std::make_shared<Screen>();
        nav_ = std::make_shared<KxUINavigationController>(screen_);
        nav_->setNavigationBarHidden(true);
        window_->setRootViewController(nav_);
    }
    // The bubble at an info button under the grid button's place.
    std::shared_ptr<KxChildModeBubble> openBubble(const Rect& infoButton = Rect(270, 110, 40, 40)) {
        // The call answers the blocking button, and the bubble is its last subview. Without a
        // button the check fails and the caller gets null.
        auto blocker = KxAboutUtils::showAboutChildModeBubbleOnController(screen_, infoButton);
        screen_->blocker = blocker;
        EXPECT_TRUE(blocker);
        return blocker ? std::dynamic_pointer_cast<KxChildModeBubble>(blocker->subviews().back()) : nullptr;
    }
    // A null target view means window coordinates, which the touches below need.
    static ui::Point centreInWindow(const ui::View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }
    void tap(ui::Point p) {
        window_->touchDown(p);
        window_->touchUp(p);
    }
    // Moves the switch with a tap; the gate's slide-up is then over.
    void flip(KxChildModeBubble& bubble) {
        // The tap goes through the window like a user's touch. The wait outlasts the slide-up by
        // 0.05 s, since the gate's touch points are still moving until then.
        tap(centreInWindow(*bubble.childFriendlyModeSwitch()));
        foundation::RunLoop::main().runFor(KxVeilpane::kAnimationDuration + 0.05);
    }
    // Looks up each point just before its tap, so "gate solve" given three times follows the gate
    // from one digit to the next.
    void touchGate(const std::vector<std::string>& targets) {
        auto gate = KxParentalGateView::gateOnShow();
        ASSERT_TRUE(gate);
        for (const auto& t : targets) tap(*gate->pointForTouchTarget(t));
    }

    std::unique_ptr<ZibboApp> zibbo_;
    std::shared_ptr<PurrvoAppDelegate> app_;
    std::shared_ptr<Screen> screen_;
    std::shared_ptr<KxUINavigationController> nav_;
    int changes_ = 0;
    // As the last member it is destroyed first, before the counter that its callback writes to.
    foundation::ObserverToken settingChanges_;
};

TEST_F(ChildModeBubbleTest, LayoutPerDeviceAndSystem) {
    struct Case {
        const char* device;
        const char* system;
        Rect bubble, sw, label;
        double fontSize;
        ui::Size shadow;
    };
    // The switch and label keep a margin of 10 on the phone and 30 on the tablet. At width 264 the
    // switch ends at 203 + 51 = 254, and the label ends at 10 + 183 = 193, 10 before the switch.
    // Halves are rounded down: (60 - 31) / 2 = 14.5 gives 14.
    const Case cases[] = {
        {"iphone-retina", "7.1", Rect(0, 0, 264, 60), Rect(203, 14, 51, 31), Rect(10, 7, 183, 46), 17, {1, 1}},
        {"iphone-retina", "4.3", Rect(0, 0, 274, 60), Rect(213, 14, 51, 31), Rect(10, 7, 193, 46), 17, {1, 1}},
        {"ipad-retina", "7.1", Rect(0, 0, 660, 96), Rect(579, 32, 51, 31), Rect(30, 14, 519, 68), 28, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.system);
        skintest::selectDevice(c.device, c.system);
        // Images are cached by name, so one drawn for the previous device could otherwise turn up
        // in this round.
        ui::Image::clearNamedCache();
        // Made without a blocking button or window, as only its own layout is checked.
        auto bubble = KxChildModeBubble::initWithDelegate(screen_);
        EXPECT_EQ(bubble->frame(), c.bubble);
        EXPECT_EQ(bubble->pictureView()->frame(), c.bubble);
        EXPECT_EQ(bubble->childFriendlyModeSwitch()->frame(), c.sw);
        EXPECT_TRUE(bubble->childFriendlyModeSwitch()->isOn()) << "child mode is on";
        EXPECT_EQ(bubble->label()->frame(), c.label);
        EXPECT_EQ(bubble->label()->text(), "Child Mode");
        EXPECT_EQ(bubble->label()->font(), ui::Font::boldSystemFont(c.fontSize));
        EXPECT_EQ(bubble->label()->shadowOffset(), c.shadow);
        EXPECT_EQ(bubble->label()->textAlignment(), ui::TextAlignment::Left);
    }
}

TEST_F(ChildModeBubbleTest, SwitchedOffThroughAPassedGate) {
    auto bubble = openBubble();
    flip(*bubble);
    EXPECT_EQ(screen_->calls, Calls{"pause"});
    ASSERT_TRUE(bubble->popUp());
    EXPECT_EQ(bubble->popUp()->superview(), window_.get());
    // This flag is up while the gate is open and is what holds back a second one.
    EXPECT_TRUE(bubble->doNotShowParental());
    EXPECT_TRUE(app_->childMode()) << "nothing changes before the gate answered";

    // Another switch change while the gate is open opens no second gate.
    bubble->childFriendlyModeSwitch()->setOn(true);
    // The handler is called directly, once for each position of the switch, which ends off again
    // as the open gate expects.
    bubble->childModeChanged();
    bubble->childFriendlyModeSwitch()->setOn(false);
    bubble->childModeChanged();
    EXPECT_EQ(KxVeilpane::allActiveWindowViews().size(), 1u);
    EXPECT_EQ(screen_->calls, Calls{"pause"});

    // Keeps the gate alive past its passing, so that its close button can still be pressed below.
    auto gate = KxParentalGateView::gateOnShow();
    touchGate({"gate solve", "gate solve", "gate solve"});
    EXPECT_FALSE(app_->childMode());
    EXPECT_EQ(changes_, 1);
    // The order matters: the character resumes before the screen is asked to take the bubble away.
    EXPECT_EQ(screen_->calls, (Calls{"pause", "resume", "close"}));
    EXPECT_FALSE(bubble->popUp()->superview());
    EXPECT_FALSE(bubble->superview()) << "the screen took the bubble away";

    // The passed gate's close button fails nothing afterwards.
    gate->closePressed();
    EXPECT_FALSE(app_->childMode());
    EXPECT_EQ(screen_->calls, (Calls{"pause", "resume", "close"}));
}

TEST_F(ChildModeBubbleTest, AFailedGatePutsTheSwitchBack) {
    struct Case {
        const char* label;
        std::vector<std::string> touches;
    };
    // The gate can fail through a wrong digit after two right ones, or by being closed without an
    // answer; both must end the same way.
    const Case cases[] = {
        {"a wrong third digit", {"gate solve", "gate solve", "gate wrong"}},
        {"the close button", {"gate close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The screen stays the same for all rounds, so the calls of the round before are dropped.
        screen_->calls.clear();
        auto bubble = openBubble();
        flip(*bubble);
        EXPECT_FALSE(bubble->childFriendlyModeSwitch()->isOn());
        touchGate(c.touches);
        EXPECT_TRUE(bubble->childFriendlyModeSwitch()->isOn()) << "back on";
        EXPECT_TRUE(app_->childMode());
        // The setting was never touched, so putting the switch back must not announce a change
        // either.
        EXPECT_EQ(changes_, 0);
        EXPECT_EQ(screen_->calls, (Calls{"pause", "resume"}));
        EXPECT_TRUE(bubble->superview()) << "the bubble stays";
        EXPECT_FALSE(bubble->doNotShowParental());
        EXPECT_FALSE(KxParentalGateView::gateOnShow());

        // The next change opens a gate again.
        flip(*bubble);
        EXPECT_TRUE(KxParentalGateView::gateOnShow());
        // A failed gate leaves the bubble up, and the second gate is still open; both are cleared
        // by hand so the next round starts with an empty screen.
        clearOverlays();
        bubble->removeFromSuperview();
        if (auto blocker = screen_->blocker.lock()) blocker->removeFromSuperview();
    }
}

TEST_F(ChildModeBubbleTest, TheGateGoesWithTheBubble) {
    auto bubble = openBubble();
    flip(*bubble);
    // Held weakly, so that the test does not itself keep the overlay alive.
    std::weak_ptr<KxVeilpane> overlay = bubble->popUp();
    ASSERT_TRUE(KxParentalGateView::gateOnShow());
    // Two holds on the bubble have to go: the view tree's, through the button, and the test's own
    // pointer. Only then can the bubble end and take its gate along.
    screen_->blocker.lock()->removeFromSuperview();
    bubble.reset();
    EXPECT_FALSE(KxParentalGateView::gateOnShow()) << "no gate left that answers nobody";
    auto left = overlay.lock();
    // Either outcome will do: the overlay is destroyed, or something still holds it but it is out
    // of the window.
    EXPECT_TRUE(!left || !left->window()) << "the overlay left the window";
    EXPECT_TRUE(app_->childMode());
}

TEST_F(ChildModeBubbleTest, WithoutTheApplicationDelegateNothingChanges) {
    // Has to come before the bubble opens: with no delegate to ask for the setting, the switch
    // starts off although the fixture turned child mode on.
    ui::Application::shared().setDelegate({});
    auto bubble = openBubble();
    EXPECT_FALSE(bubble->childFriendlyModeSwitch()->isOn());
    // The tap would turn the switch on; it has to fall back to off without a gate, and without
    // pausing the character.
    flip(*bubble);
    EXPECT_FALSE(KxParentalGateView::gateOnShow());
    EXPECT_FALSE(bubble->childFriendlyModeSwitch()->isOn());
    EXPECT_TRUE(screen_->calls.empty());
}

TEST_F(ChildModeBubbleTest, TheBlockingButtonClosesTheBubbleOnATouchOutsideIt) {
    const Rect info(270, 110, 40, 40);
    auto bubble = openBubble(info);
    auto blocker = screen_->blocker.lock();
    EXPECT_EQ(blocker->frame(), screen_->view()->frame());
    EXPECT_EQ(blocker->superview(), screen_->view());
    EXPECT_EQ(bubble->superview(), blocker.get());
    // The bubble is centred on the info button's height: 110 + (40 - 60) / 2 = 100, so both have
    // their middle at 130. Its right edge at 264 stays 6 short of the button.
    EXPECT_EQ(bubble->frame(), Rect(0, std::floor(110 + (40 - 60) / 2.0), 264, 60));

    // The bubble's own parts take their touches.
    tap(centreInWindow(*bubble->label()));
    EXPECT_TRUE(screen_->calls.empty());
    EXPECT_EQ(blocker->superview(), screen_->view());

    // The bubble ends at y = 160, so this point lies on the blocking button alone. No touch up
    // follows, because the button must react to the touch down.
    window_->touchDown(ui::Point{160, 400});
    EXPECT_EQ(screen_->calls, Calls{"close"});
    EXPECT_FALSE(blocker->superview());
}

TEST_F(ChildModeBubbleTest, InstructionAlertFadesInAndClosesOnATap) {
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        ui::Image::clearNamedCache();
        showScreen();
        ui::View& view = *screen_->view();
        KxAboutUtils::showInfoInstructionAlertOnView(view);
        auto alert = std::dynamic_pointer_cast<KxTapAlertView>(view.subviews().back());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->messageLabel()->text(), "To switch Child Mode to OFF, press the button \u2139 in the app.");
        EXPECT_EQ(alert->frame(), view.frame());
        const bool tablet = std::string(device) == "ipad-retina";
        EXPECT_EQ(alert->backgroundView()->frame().size, tablet ? (ui::Size{520, 220}) : (ui::Size{260, 110}));
        // The alpha that is set jumps to 1 at once, while the presented one shows the running
        // fade: near 0 now, above 0.2 after 0.25 s, and 1 after 0.55 s in all.
        EXPECT_EQ(alert->alpha(), 1.0);
        EXPECT_LT(alert->presentationAlpha(), 0.01) << "fades in from 0";
        foundation::RunLoop::main().runFor(0.25);
        EXPECT_GT(alert->presentationAlpha(), 0.2);
        foundation::RunLoop::main().runFor(0.3);
        EXPECT_EQ(alert->presentationAlpha(), 1.0);
        saveSnapshot(*window_, std::string("child-mode-instruction-") + device + ".png");
        tap(centreInWindow(*alert));
        EXPECT_FALSE(alert->superview());
    }
}

// Besides writing pictures, this opens the bubble and its gate once on each device.
TEST_F(ChildModeBubbleTest, Snapshots) {
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        ui::Image::clearNamedCache();
        showScreen();
        const double W = ui::Screen::bounds().width();
        const bool tablet = std::string(device) == "ipad-retina";
        // The info button under the grid button, as the screen places it.
        Rect info = tablet ? Rect(W - 100, 215, 80, 80) : Rect(W - 50, 110, 40, 40);
        // Stands in for the screen's info button, so that the picture shows how the bubble lies
        // beside it.
        auto marker = std::make_shared<ui::ImageView>(ui::Image::named(tablet ? "info_ipad.png" : "info.png"));
        marker->setFrame(info);
        marker->setBackgroundColor(ui::Color::rgb255(40, 110, 220));
        screen_->view()->addSubview(marker);
        auto bubble = openBubble(info);
        ASSERT_TRUE(bubble);
        saveSnapshot(*window_, std::string("child-mode-bubble-") + device + ".png");
        flip(*bubble);
        saveSnapshot(*window_, std::string("child-mode-bubble-gate-") + device + ".png");
        // Closes the gate before the next device is selected, so its overlay does not carry over
        // into that round.
        touchGate({"gate close"});
    }
}

}  // namespace
