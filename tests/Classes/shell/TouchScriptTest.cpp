#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "Classes/shell/TouchScript.h"
#include "ShellTestSupport.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

using shelltest::TouchLog;

namespace {

// The script of a text that must parse.
TouchScript parsed(const std::string& text) {
    auto script = TouchScript::parse(text);
    if (!script) {
        ADD_FAILURE() << script.error().message;
        return {};
    }
    return script.releaseValue();
}

}  // namespace

void shelltest::TouchLog::note(char phase, const ui::TouchSet& touches) {
    for (const auto& t : touches) seen.push_back({phase, t->locationInWindow(), foundation::RunLoop::main().now()});
}

namespace {

TEST(TouchScriptTest, ReadsEveryKindOfLineInTimeOrder) {
    const TouchScript script = parsed("# a demo\n"
                                    "\n"
                                    "12.5 stroke 10 20 30 40 1.5   # slow\n"
                                    "  8 tap head\n"
                                    "9 tap 160 240\n"
                                    "10 tap left leg\n"
                                    "11 stroke 1 2 3 4\n");
    const auto& t = script.touches();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].line, 4);
    EXPECT_EQ(t[0].name, "head");
    EXPECT_EQ(t[1].from, (ui::Point{160, 240}));
    EXPECT_TRUE(t[1].name.empty());
    EXPECT_EQ(t[2].name, "left leg");
    EXPECT_EQ(t[3].kind, ScriptedTouch::Kind::Stroke);
    EXPECT_DOUBLE_EQ(t[3].duration, TouchScript::kDefaultStrokeSeconds);
    EXPECT_EQ(t[4].line, 3);
    EXPECT_EQ(t[4].to, (ui::Point{30, 40}));
    EXPECT_DOUBLE_EQ(t[4].duration, 1.5);
}

TEST(TouchScriptTest, AMalformedLineIsAnErrorWithItsNumber) {
    struct Case {
        const char* text;
        const char* says;
    };
    for (const Case& c : {Case{"1 tap 1 2\nsoon tap 1 2\n", "line 2: \"soon\" is not a time"},
                          Case{"-1 tap 1 2\n", "line 1: \"-1\" is not a time"},
                          Case{"+-1 tap 1 2\n", "line 1: \"+-1\" is not a time"},
                          Case{"++1 tap 1 2\n", "line 1: \"++1\" is not a time"},
                          Case{"+ tap 1 2\n", "line 1: \"+\" is not a time"},
                          Case{"nan tap 1 2\n", "line 1: \"nan\" is not a time"},
                          Case{"1\n", "line 1: a time wants \"tap\", \"stroke\" or \"wait\""},
                          Case{"\n\n3 poke 1 2\n", "line 3: \"poke\" is not \"tap\""},
                          Case{"1 wait\n", "line 1: \"wait\" wants a name"},
                          Case{"1 wait 160 200\n", "line 1: \"wait\" wants a name"},
                          Case{"1 tap\n", "line 1: \"tap\" wants X Y or a name"},
                          Case{"1 tap 5\n", "line 1: \"tap\" wants two coordinates"},
                          Case{"1 tap 1 2 3\n", "line 1: \"tap\" wants two coordinates"},
                          Case{"1 tap 1e9 2\n", "line 1: \"tap\" wants coordinates from -100000 to 100000"},
                          Case{"1 tap 1e308 1e308\n", "line 1: \"tap\" wants coordinates from -100000 to 100000"},
                          Case{"1 tap 5 -100001\n", "line 1: \"tap\" wants coordinates from -100000 to 100000"},
                          Case{"1 stroke 1 2 3 4e5\n", "line 1: \"stroke\" wants coordinates from -100000 to 100000"},
                          Case{"1 stroke 1 2 3\n", "line 1: \"stroke\" wants X1 Y1 X2 Y2"},
                          Case{"1 stroke 1 2 3 4 head\n", "line 1: \"stroke\" wants X1 Y1 X2 Y2"},
                          Case{"1 stroke 1 2 3 4 0\n", "line 1: a stroke lasts more than 0"},
                          Case{"1 stroke 1 2 3 4 5 6\n", "line 1: \"stroke\" wants X1 Y1 X2 Y2"}}) {
        auto script = TouchScript::parse(c.text);
        ASSERT_FALSE(script) << c.text;
        const foundation::Error& err = script.error();
        EXPECT_EQ(err.domain, TouchScript::kErrorDomain);
        EXPECT_NE(err.message.find(c.says), std::string::npos) << err.message;
    }
    auto script = TouchScript::load("/nonexistent/touches.txt");
    ASSERT_FALSE(script);
    EXPECT_NE(script.error().message.find("cannot read"), std::string::npos);
}

// A script file that cannot be read is told with the system's reason and
// code; one past the size limit is refused before it is parsed.
TEST(TouchScriptTest, AScriptThatCannotBeReadSaysWhy) {
    zbtest::TempDir dir;
    zbtest::writeFile(dir.path() / "huge.txt", std::string((1 << 20) + 1, '\n'));
    struct Case {
        std::string path;
        int code;
        std::string says;
    };
    for (const Case& c : {Case{"/nonexistent/touches.txt", ENOENT, std::strerror(ENOENT)},
                          Case{dir.path().string(), EISDIR, std::strerror(EISDIR)},
                          Case{(dir.path() / "huge.txt").string(), EFBIG, "is larger than 1 MB"}}) {
        SCOPED_TRACE(c.path);
        auto script = TouchScript::load(c.path);
        ASSERT_FALSE(script);
        EXPECT_EQ(script.error().code, c.code);
        EXPECT_NE(script.error().message.find(c.path), std::string::npos) << script.error().message;
        EXPECT_NE(script.error().message.find(c.says), std::string::npos) << script.error().message;
    }
}

// Named places of the screen on show, as the app context answers them.
class Targets : public ui::NamedTouchTargets {
public:
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override {
        if (name == "head") return ui::Point{100, 50};
        if (name == "left leg") return ui::Point{60, 400};
        return std::nullopt;
    }
};

class TouchScriptPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        log_ = std::make_shared<TouchLog>(window_->bounds());
        window_->addSubview(log_);
    }
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<TouchLog> log_;
};

TEST_F(TouchScriptPlayerTest, TouchesArriveAtTheirAppTimes) {
    const TouchScript script = parsed("2 tap 160 240\n3 stroke 10 100 70 100 0.5\n");
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    TouchScriptPlayer player(script);
    player.start();
    loop.runFor(1.99);
    EXPECT_TRUE(log_->seen.empty());
    loop.runFor(0.02);
    ASSERT_EQ(log_->phases(), "b");
    EXPECT_EQ(log_->seen[0].at, (ui::Point{160, 240}));
    EXPECT_NEAR(log_->seen[0].time - start, 2.0, 1e-9);
    loop.runFor(TouchScript::kTapSeconds);
    EXPECT_EQ(log_->phases(), "be");
    loop.runFor(2);
    // The stroke: down at the start, moves along the line, lift at the end.
    const std::string phases = log_->phases();
    ASSERT_EQ(phases.substr(0, 3), "beb");
    EXPECT_EQ(phases.back(), 'e');
    EXPECT_EQ(std::count(phases.begin(), phases.end(), 'm'), 15);
    EXPECT_NEAR(log_->seen[2].time - start, 3.0, 1e-9);
    EXPECT_EQ(log_->seen[2].at, (ui::Point{10, 100}));
    EXPECT_EQ(log_->seen.back().at, (ui::Point{70, 100}));
    EXPECT_NEAR(log_->seen.back().time - start, 3.5, 1e-9);
    EXPECT_NEAR(log_->seen[3].at.x, 14, 1e-9);
    EXPECT_EQ(player.touchesSent(), 2);
    EXPECT_TRUE(player.warnings().empty());
}

TEST_F(TouchScriptPlayerTest, NamesAreLookedUpWhenTheirTouchIsDue) {
    const TouchScript script = parsed("1 tap head\n2 tap left leg\n3 tap OK\n4 tap tail\n5 tap head\n");
    auto& loop = foundation::RunLoop::main();
    TouchScriptPlayer player(script);
    player.start();
    // The screen names its places only from 0.5 s on.
    loop.runFor(0.5);
    foundation::Context::current().provide<ui::NamedTouchTargets>(std::make_shared<Targets>());
    loop.runFor(1.1);
    ASSERT_EQ(log_->phases(), "be");
    EXPECT_EQ(log_->seen[0].at, (ui::Point{100, 50}));
    loop.runFor(1.5);
    ASSERT_EQ(log_->phases(), "bebe");
    EXPECT_EQ(log_->seen[2].at, (ui::Point{60, 400}));
    EXPECT_TRUE(player.warnings().empty()) << "a name not on show is waited for";

    // An alert on show: its button takes the name, through a real touch.
    int pressed = -1;
    struct Delegate : ui::AlertViewDelegate {
        int* pressed;
        void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override { *pressed = index; }
    };
    auto delegate = std::make_shared<Delegate>();
    delegate->pressed = &pressed;
    auto alert = std::make_shared<ui::AlertView>("Error", "Something", delegate, "Cancel", std::vector<std::string>{"OK"});
    alert->show();
    loop.runFor(1);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(player.touchesSent(), 3);

    // The name never came: a warning once the wait is over, with the time
    // the touch was due; the touch behind it, which waited, plays then.
    loop.runFor(TouchScriptPlayer::kNameWaitSeconds - 0.2);
    EXPECT_TRUE(player.warnings().empty());
    EXPECT_EQ(log_->phases(), "bebe");
    loop.runFor(0.2);
    ASSERT_EQ(player.warnings().size(), 1u);
    EXPECT_EQ(player.warnings()[0], "line 4: at 4.00 s nothing on show is called \"tail\"");
    EXPECT_EQ(log_->phases(), "bebebe");
    EXPECT_EQ(player.touchesSent(), 4);
    foundation::Context::current().remove<ui::NamedTouchTargets>();
}

// The places of a screen whose view a touch there must reach.
class ScreenTargets : public Targets {
public:
    explicit ScreenTargets(const ui::View* view) : view_(view) {}
    const ui::View* touchTargetsView() const override { return view_; }

private:
    const ui::View* view_;
};

// A place the screen names is touched once a touch there reaches the
// screen: not while a dialog's overlay, which takes touches, lies over it
// (as it does for a moment after the dialog's button was touched).
TEST_F(TouchScriptPlayerTest, AScreensPlaceWaitsWhileADialogsOverlayLiesOverIt) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    foundation::Context::current().provide<ui::NamedTouchTargets>(std::make_shared<ScreenTargets>(log_.get()));
    auto overlay = std::make_shared<TouchLog>(window_->bounds());
    window_->addSubview(overlay);
    loop.performAfter(this, "close", 0.5, [&] { overlay->removeFromSuperview(); });
    TouchScriptPlayer player(parsed("0.1 tap head\n"));
    player.start();
    loop.runFor(1);
    EXPECT_TRUE(overlay->seen.empty()) << "nothing landed on the overlay";
    ASSERT_EQ(log_->phases(), "be");
    EXPECT_EQ(log_->seen[0].at, (ui::Point{100, 50}));
    EXPECT_GE(log_->seen[0].time - start, 0.5 - 1e-9);
    EXPECT_TRUE(player.warnings().empty());
    foundation::Context::current().remove<ui::NamedTouchTargets>();
    loop.cancelAll(this);
}

// A view on show that names its own places, and notes the touches it gets.
class NamingLog : public TouchLog, public ui::NamedTouchTargets {
public:
    using TouchLog::TouchLog;
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override {
        if (name != "key") return std::nullopt;
        return convertPointToView(bounds().center(), nullptr);
    }
};

std::shared_ptr<ui::Button> captionedButton(const std::string& caption, const ui::Rect& frame, int& presses) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(caption);
    button->addTarget(ui::ControlEvent::TouchUpInside, [&presses](ui::Control&) { ++presses; });
    return button;
}

TEST_F(TouchScriptPlayerTest, APopupsButtonIsTouchedByItsCaptionOnceItHasSlidIn) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    // Behind: a button of the screen with the same caption. In front: a
    // popup that slides in from 0.3 s to 0.7 s (taking no touches while it
    // moves), with its button and a view naming its key.
    int behind = 0, front = 0;
    window_->addSubview(captionedButton("OK", ui::Rect(0, 0, 100, 40), behind));
    auto popup = std::make_shared<ui::View>(ui::Rect(20, 600, 280, 200));
    popup->addSubview(captionedButton("OK", ui::Rect(180, 150, 100, 50), front));
    auto keypad = std::make_shared<NamingLog>(ui::Rect(0, 0, 100, 100));
    popup->addSubview(keypad);
    window_->addSubview(popup);
    loop.performAfter(this, "slide", 0.3, [&] { ui::View::animate(0.4, [&] { popup->setFrame({20, 140, 280, 200}); }); });

    const TouchScript script = parsed("0.5 tap OK\n0.6 tap key\n");
    TouchScriptPlayer player(script);
    player.start();
    loop.runFor(0.69);
    EXPECT_EQ(front, 0);
    EXPECT_TRUE(log_->seen.empty()) << "nothing landed under the moving popup";
    EXPECT_TRUE(keypad->seen.empty());
    loop.runFor(0.2);
    EXPECT_EQ(front, 1) << "the front-most button of that caption";
    EXPECT_EQ(behind, 0);
    ASSERT_EQ(keypad->phases(), "be");
    EXPECT_EQ(keypad->seen[0].at, (ui::Point{70, 190}));
    EXPECT_GE(keypad->seen[0].time - start, 0.7 - 1e-9);
    EXPECT_TRUE(log_->seen.empty());
    EXPECT_EQ(player.touchesSent(), 2);
    EXPECT_TRUE(player.warnings().empty());
    loop.cancelAll(this);
}

TEST_F(TouchScriptPlayerTest, ANamedTouchWaitsUntilNoScreenIsOnItsWayInOrOut) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    foundation::Context::current().provide<ui::NamedTouchTargets>(std::make_shared<Targets>());
    // The screen that names the places, with a screen over it that slides
    // away from 0.5 s on; then, at 2 s, another one slides in over it.
    log_->removeFromSuperview();
    auto root = std::make_shared<ui::ViewController>();
    window_->setRootViewController(root);
    auto screenLog = std::make_shared<TouchLog>(window_->bounds());
    root->view()->addSubview(screenLog);
    root->presentViewController(std::make_shared<ui::ViewController>(), false);
    loop.performAfter(this, "close", 0.5, [&] { root->dismissViewController(true); });
    loop.performAfter(this, "open", 2.0,
                      [&] { root->presentViewController(std::make_shared<ui::ViewController>(), true); });

    const TouchScript script = parsed("0.6 tap head\n2.1 tap left leg\n");
    TouchScriptPlayer player(script);
    player.start();
    const double closed = 0.5 + ui::ViewController::kTransitionDuration;
    loop.runFor(closed - 0.01);
    EXPECT_TRUE(screenLog->seen.empty()) << "nothing lands while the screen over it slides away";
    loop.runFor(0.2);
    ASSERT_EQ(screenLog->phases(), "be");
    EXPECT_EQ(screenLog->seen[0].at, (ui::Point{100, 50}));
    EXPECT_GE(screenLog->seen[0].time - start, closed - 1e-9);
    // The second screen covers the places once it is in: the touch that
    // came due while it slid in lands on it, not on the screen below.
    loop.runFor(2.5);
    EXPECT_EQ(screenLog->phases(), "be");
    EXPECT_EQ(player.touchesSent(), 2);
    EXPECT_TRUE(player.warnings().empty());
    loop.cancelAll(this);
}

TEST_F(TouchScriptPlayerTest, APictureButtonIsTouchedByItsAccessibilityLabel) {
    auto& loop = foundation::RunLoop::main();
    int below = 0, above = 0;
    auto closeButton = [](const ui::Rect& frame, int& presses) {
        auto button = captionedButton("", frame, presses);
        button->setAccessibilityLabel("close");
        return button;
    };
    window_->addSubview(closeButton(ui::Rect(0, 0, 40, 40), below));
    // A screen that comes later, with its own close button.
    loop.performAfter(this, "screen", 1.0, [&] { window_->addSubview(closeButton(ui::Rect(280, 0, 40, 40), above)); });
    const TouchScript script = parsed("1.5 tap close\n");
    TouchScriptPlayer player(script);
    player.start();
    loop.runFor(2);
    EXPECT_EQ(above, 1) << "the front-most button so called";
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(player.warnings().empty());
    loop.cancelAll(this);
}

// A presented screen that names its close button's place.
class NamingScreen : public ui::ViewController, public ui::NamedTouchTargets {
public:
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override {
        if (name == "close") return ui::Point{300, 20};
        return std::nullopt;
    }
};

// A dialog in an overlay over the whole window (as the rate dialog stands
// over the sharing screen) covers the presented screen's places: its own
// button so called takes the touch, and the screen below sees nothing.
TEST_F(TouchScriptPlayerTest, ADialogOverAPresentedScreenTakesTheNameItShares) {
    auto& loop = foundation::RunLoop::main();
    auto root = std::make_shared<ui::ViewController>();
    window_->setRootViewController(root);
    auto screen = std::make_shared<NamingScreen>();
    root->presentViewController(screen, false);
    auto screenLog = std::make_shared<TouchLog>(window_->bounds());
    screen->view()->addSubview(screenLog);
    int pressed = 0;
    auto overlay = std::make_shared<ui::View>(window_->bounds());
    auto dialog = std::make_shared<ui::View>(ui::Rect(10, 10, 300, 300));
    overlay->addSubview(dialog);
    auto dialogClose = captionedButton("", ui::Rect(150, 150, 40, 40), pressed);
    dialogClose->setAccessibilityLabel("close");
    dialog->addSubview(dialogClose);
    window_->addSubview(overlay);

    const TouchScript script = parsed("0.5 tap close\n");
    TouchScriptPlayer player(script);
    player.start();
    loop.runFor(1);
    EXPECT_EQ(pressed, 1) << "the dialog's close button";
    EXPECT_TRUE(screenLog->seen.empty()) << "the screen under the dialog";
    EXPECT_TRUE(player.warnings().empty());
}

// A keypad whose "next" key is the one after those pressed so far.
class Keypad : public TouchLog, public ui::NamedTouchTargets {
public:
    using TouchLog::TouchLog;
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override {
        if (name != "next") return std::nullopt;
        const auto pressed = std::count_if(seen.begin(), seen.end(), [](const auto& t) { return t.phase == 'e'; });
        return convertPointToView(ui::Point{10.0 + 20.0 * static_cast<double>(pressed), 10}, nullptr);
    }
};

TEST_F(TouchScriptPlayerTest, TouchesWaitingForTheirNamesKeepTheirOrder) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    // A button on show from the start, whose name is ready when its touch
    // comes due behind the keys' (as the record button is behind an alert's
    // NO that has not slid in yet).
    double donePressed = -1;
    auto done = std::make_shared<ui::Button>(ui::Rect(200, 400, 80, 40));
    done->setTitle("done");
    done->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { donePressed = loop.now(); });
    window_->addSubview(done);
    const TouchScript script = parsed("0.1 tap next\n0.2 tap next\n0.3 tap next\n0.4 tap 5 300\n0.5 tap done\n");
    TouchScriptPlayer player(script);
    player.start();
    auto keypad = std::make_shared<Keypad>(ui::Rect(100, 100, 60, 20));
    loop.performAfter(this, "keypad", 1.0, [&] { window_->addSubview(keypad); });
    loop.runFor(2);
    EXPECT_EQ(log_->phases(), "be") << "a touch by its point does not wait";
    ASSERT_EQ(keypad->phases(), "bebebe");
    EXPECT_GT(donePressed, keypad->seen.back().time) << "a ready name waits behind the names before it";
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(keypad->seen[2 * k].at, (ui::Point{110.0 + 20 * k, 110}));
        if (k > 0) {
            EXPECT_GT(keypad->seen[2 * k].time, keypad->seen[2 * k - 1].time) << "after the one before ended";
        }
    }
    EXPECT_GE(keypad->seen[0].time - start, 1.0 - 1e-9);
    EXPECT_EQ(player.touchesSent(), 5);
    EXPECT_TRUE(player.warnings().empty());
    loop.cancelAll(this);
}

// A "+" time counts from when the touch above it was sent, however long
// that one waited for its name, or from when it was given up; it keeps its
// place behind that line. Each touch is told as it is sent or given up.
TEST_F(TouchScriptPlayerTest, APlusTimeCountsFromTheTouchBeforeIt) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    const TouchScript script = parsed("5 tap next\n+1 tap 5 300\n0.5 tap next\n+0.5 tap 7 300\n"
                                      "20 tap tail\n+2 tap 9 300\n");
    std::vector<int> order;
    for (const auto& t : script.touches()) order.push_back(t.line);
    EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 2, 5, 6}));
    TouchScriptPlayer player(script);
    std::vector<std::string> told;
    player.setProgress([&](const std::string& line) { told.push_back(line); });
    player.start();
    auto keypad = std::make_shared<Keypad>(ui::Rect(100, 100, 60, 20));
    loop.performAfter(this, "keypad", 3.0, [&] { window_->addSubview(keypad); });
    loop.runFor(20 + TouchScriptPlayer::kNameWaitSeconds + 3);
    ASSERT_EQ(keypad->phases(), "bebe");
    ASSERT_EQ(log_->phases(), "bebebe");
    // Line 3 waited for the keypad until 3 s, line 4 came half a second
    // after it; line 1 came at its 5 s, line 2 a second after it.
    EXPECT_NEAR(keypad->seen[0].time - start, 3.0, 0.06);
    EXPECT_NEAR(log_->seen[0].time - keypad->seen[0].time, 0.5, 1e-9);
    EXPECT_NEAR(keypad->seen[2].time - start, 5.0, 1e-9);
    EXPECT_NEAR(log_->seen[2].time - keypad->seen[2].time, 1.0, 1e-9);
    // Line 6 came two seconds after line 5 was given up.
    EXPECT_NEAR(log_->seen[4].time - start, 20 + TouchScriptPlayer::kNameWaitSeconds + 2, 0.06);
    EXPECT_EQ(player.touchesSent(), 5);
    ASSERT_EQ(player.warnings().size(), 1u);
    EXPECT_EQ(player.warnings()[0], "line 5: at 20.00 s nothing on show is called \"tail\"");
    ASSERT_EQ(told.size(), 6u);
    EXPECT_EQ(told[0].substr(told[0].find(" s ")), " s line 3 sent \"next\"");
    EXPECT_EQ(told[1].substr(told[1].find(" s ")), " s line 4 sent 7 300");
    EXPECT_EQ(told[2], "5.00 s line 1 sent \"next\"");
    EXPECT_EQ(told[4].substr(told[4].find(" s ")),
              " s line 5 warning: at 20.00 s nothing on show is called \"tail\"");
    loop.cancelAll(this);
}

// A "wait" line touches nothing: it waits for its name longer than a tap
// would, looking only once the tap before it has lifted (the button it
// pressed acts then), and the "+" line after it counts from the moment the
// name came. One whose name never comes is a warning after its longer wait.
TEST_F(TouchScriptPlayerTest, AWaitLineTimesTheNextLineFromAState) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    const double comes = TouchScriptPlayer::kNameWaitSeconds + 5;
    // A keypad on show until "open" is pressed; another one comes later.
    auto oldKeypad = std::make_shared<NamingLog>(ui::Rect(100, 100, 60, 20));
    auto keypad = std::make_shared<NamingLog>(ui::Rect(100, 100, 60, 20));
    window_->addSubview(oldKeypad);
    auto open = std::make_shared<ui::Button>(ui::Rect(200, 0, 100, 40));
    open->setTitle("open");
    open->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) {
        oldKeypad->removeFromSuperview();
        loop.performAfter(this, "keypad", start + comes - loop.now(), [&] { window_->addSubview(keypad); });
    });
    window_->addSubview(open);
    const TouchScript script = parsed("1 tap open\n+0 wait key\n+1 tap 5 300\n+0 wait tail\n+1 tap 7 300\n");
    EXPECT_EQ(script.touchCount(), 3u);
    TouchScriptPlayer player(script);
    std::vector<std::string> told;
    player.setProgress([&](const std::string& line) { told.push_back(line); });
    player.start();
    loop.runFor(comes + 1.1);
    EXPECT_TRUE(oldKeypad->seen.empty() && keypad->seen.empty()) << "waiting touches nothing";
    ASSERT_EQ(log_->phases(), "be");
    EXPECT_NEAR(log_->seen[0].time - start, comes + 1, 0.06) << "the wait ended as the new keypad came";
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told[1].substr(told[1].find(" s ")), " s line 2 waited for \"key\"");

    loop.runFor(TouchScriptPlayer::kWaitLineSeconds - 0.2);
    EXPECT_TRUE(player.warnings().empty());
    loop.runFor(1.3);
    ASSERT_EQ(player.warnings().size(), 1u);
    EXPECT_EQ(player.warnings()[0], "line 4: at +0.00 s nothing on show is called \"tail\"");
    EXPECT_EQ(log_->phases(), "bebe");
    EXPECT_EQ(player.touchesSent(), 3);
    loop.cancelAll(this);
}

// The warning names what lies over the button and takes its touch: an
// alert by its title, else the view by its class.
TEST_F(TouchScriptPlayerTest, AButtonThatNeverTakesTheTouchIsAWarningNamingWhatLiesOverIt) {
    auto& loop = foundation::RunLoop::main();
    struct Case {
        bool alert;
        const char* says;
    };
    for (const Case c : {Case{false, "line 1: at 0.50 s \"Send\" is on show but takes no touches: a TouchLog lies over it"},
                         Case{true, "line 1: at 0.50 s \"Send\" is on show but takes no touches: alert \"Rate me\" "
                                    "lies over it"}}) {
        SCOPED_TRACE(c.says);
        int presses = 0;
        auto button = captionedButton("Send", ui::Rect(0, 0, 100, 40), presses);
        window_->addSubview(button);
        std::shared_ptr<ui::View> over = std::make_shared<TouchLog>(ui::Rect(0, 0, 320, 100));
        std::shared_ptr<ui::AlertView> alert;
        if (c.alert) {
            alert = std::make_shared<ui::AlertView>("Rate me", "Do you like it?", std::weak_ptr<ui::AlertViewDelegate>(),
                                                    "Later");
            alert->show();
        } else {
            window_->addSubview(over);
        }
        TouchScriptPlayer player(parsed("0.5 tap Send\n"));
        player.start();
        loop.runFor(0.5 + TouchScriptPlayer::kNameWaitSeconds + 0.1);
        EXPECT_EQ(presses, 0);
        EXPECT_EQ(player.touchesSent(), 0);
        ASSERT_EQ(player.warnings().size(), 1u);
        EXPECT_EQ(player.warnings()[0], c.says);
        if (alert) alert->dismissWithClickedButtonIndex(0, false);
        over->removeFromSuperview();
        button->removeFromSuperview();
    }
}

}  // namespace
