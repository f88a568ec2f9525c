// Touch delivery through the window, the responder chain and controls.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "UiTestSupport.h"

using namespace ui;
using foundation::RunLoop;

namespace {

// Sends touches into a key window and checks which view, controller or control receives them and
// in what order. Recorder views turn the touch callbacks into lines of text, so that a whole
// gesture can be compared with one list; the control tests count or log events instead. Touches
// enter through the window's touchDown, touchMove, touchUp, tap or sendTouch, in window
// coordinates, with a number per finger where several are down. Time passes only through the main
// run loop's runFor, and timestamps and tap counts depend on it.
class TouchTest : public uitest::UiTest {};

// Logs the touches it gets. Because the handlers don't call View's versions, apart from the
// optional forwarding in touchesBegan, a touch stops here instead of going up the responder chain.
class Recorder : public View {
public:
    using View::View;
    std::vector<std::string> log;
    bool forward = false;
    void touchesBegan(const TouchSet& t, const Event& e) override {
        // The location is in this view's own coordinates, so offsets and transforms show in the
        // log. Only the first touch of the set is read, and its position is cut to whole numbers.
        Point p = t.front()->locationInView(this);
        // std::to_string writes a floating-point time with six decimals, so 1.5 s appears as
        // 1.500000 in the expected strings.
        log.push_back("began " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " at " +
                      std::to_string(t.front()->timestamp()));
        if (forward) View::touchesBegan(t, e);
    }
    void touchesMoved(const TouchSet& t, const Event&) override {
        Point p = t.front()->locationInView(this);
        log.push_back("moved " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    void touchesEnded(const TouchSet& t, const Event&) override {
        log.push_back("ended tap " + std::to_string(t.front()->tapCount()));
    }
    void touchesCancelled(const TouchSet&, const Event&) override { log.push_back("cancelled"); }
};

TEST_F(TouchTest, ATouchStaysWithTheViewItBeganIn) {
    auto w = makeKeyWindow();
    auto a = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    auto b = std::make_shared<Recorder>(Rect(100, 0, 100, 100));
    w->addSubview(a);
    w->addSubview(b);
    // Moves the clock first, so that the timestamp in the log is a known value other than zero.
    RunLoop::main().runFor(1.5);
    w->touchDown(Point{10, 20});
    w->touchMove(Point{150, 20});  // over b, still a's touch
    w->touchUp(Point{150, 20});
    // The moved position is still given in a's coordinates although it lies outside a, and the
    // lift reaches a too.
    EXPECT_EQ(a->log, (std::vector<std::string>{"began 10,20 at 1.500000", "moved 150,20", "ended tap 1"}));
    EXPECT_TRUE(b->log.empty());
    EXPECT_EQ(w->activeTouchCount(), 0u);
}

TEST_F(TouchTest, TouchLocationsFollowTransforms) {
    auto w = makeKeyWindow();
    auto v = std::make_shared<Recorder>(Rect(100, 100, 100, 50));
    v->setTransform(Transform::rotation(M_PI));
    w->addSubview(v);
    // A half turn about the centre (150, 125) maps (190, 140) to (110, 110), which is (10, 10)
    // from the view's origin at (100, 100).
    w->touchDown(Point{190, 140});  // near the turned view's top-left corner
    ASSERT_EQ(v->log.size(), 1u);
    // Twelve characters cover the position and the space after it, and leave out the timestamp.
    EXPECT_EQ(v->log[0].substr(0, 12), "began 10,10 ");
}

TEST_F(TouchTest, QuickSecondTapCountsTwo) {
    auto w = makeKeyWindow();
    auto v = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    w->addSubview(v);
    w->tap(Point{50, 50});
    RunLoop::main().runFor(0.2);
    // Comes 0.2 s later and 2 points away, near enough in time and place to count as a second tap.
    // The next one follows a full second later and starts again at 1.
    w->tap(Point{52, 50});
    RunLoop::main().runFor(1.0);
    w->tap(Point{52, 50});
    // Each tap logs a began and an ended line, so the ended lines sit at the odd indices.
    EXPECT_EQ(v->log[1], "ended tap 1");
    EXPECT_EQ(v->log[3], "ended tap 2");
    EXPECT_EQ(v->log[5], "ended tap 1");
}

TEST_F(TouchTest, UnhandledTouchesGoUpTheResponderChainThroughTheController) {
    auto w = makeKeyWindow();
    class Screen : public ViewController {
    public:
        int began = 0;
        // The plain view and the controller's view don't handle the touch, so it climbs from view
        // to view and then to the controller, which keeps it by not passing it on.
        void touchesBegan(const TouchSet&, const Event&) override { ++began; }
    };
    auto vc = std::make_shared<Screen>();
    w->setRootViewController(vc);
    auto plain = std::make_shared<View>(Rect(0, 0, 100, 100));
    vc->view()->addSubview(plain);
    w->touchDown(Point{10, 10});
    EXPECT_EQ(vc->began, 1);
    EXPECT_EQ(plain->nextResponder(), vc->view());
    EXPECT_EQ(vc->view()->nextResponder(), vc.get());
    EXPECT_EQ(vc->nextResponder(), w.get());
}

TEST_F(TouchTest, SecondFingerOnASingleTouchViewIsIgnored) {
    auto w = makeKeyWindow();
    auto v = std::make_shared<Recorder>(Rect(0, 0, 200, 200));
    w->addSubview(v);
    w->touchDown(Point{10, 10}, 1);
    w->touchDown(Point{50, 50}, 2);
    // Finger 1 is still down, so finger 2 leaves no trace in the log.
    EXPECT_EQ(v->log.size(), 1u);
    v->setMultipleTouchEnabled(true);
    // Finger 1 is held all along, so this tests an extra finger on a view that now accepts
    // several.
    w->touchDown(Point{60, 60}, 3);
    EXPECT_EQ(v->log.size(), 2u);
    w->cancelAllTouches();
    EXPECT_EQ(v->log.back(), "cancelled");
}

TEST_F(TouchTest, ExclusiveTouchViewBlocksOtherTouches) {
    auto w = makeKeyWindow();
    auto a = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    auto b = std::make_shared<Recorder>(Rect(100, 0, 100, 100));
    a->setExclusiveTouch(true);
    w->addSubview(a);
    w->addSubview(b);
    w->touchDown(Point{10, 10}, 1);
    w->touchDown(Point{110, 10}, 2);
    // While a holds finger 1, a touch on its neighbour is refused, though b itself is not
    // exclusive.
    EXPECT_TRUE(b->log.empty());
    w->touchUp(Point{10, 10}, 1);
    // Finger 2 has to go down anew. The log then holds one entry, so the refused touch was not
    // kept and delivered late.
    w->touchDown(Point{110, 10}, 2);
    EXPECT_EQ(b->log.size(), 1u);
}

TEST_F(TouchTest, ButtonEvents) {
    // One gesture as a list of phases with window positions, and the control events it should
    // raise, in order.
    struct Case {
        const char* name;
        std::vector<std::pair<TouchPhase, Point>> steps;
        std::vector<std::string> expected;
    };
    // The button spans (100,100)-(200,150); the slop reaches 70 pt beyond.
    std::vector<Case> cases = {
        {"tap", {{TouchPhase::Began, {150, 120}}, {TouchPhase::Ended, {150, 120}}}, {"down", "up-inside"}},
        {"lift within the slop", {{TouchPhase::Began, {150, 120}}, {TouchPhase::Moved, {260, 120}}, {TouchPhase::Ended, {260, 120}}},
         {"down", "drag-inside", "up-inside"}},
        {"lift far away", {{TouchPhase::Began, {150, 120}}, {TouchPhase::Moved, {300, 300}}, {TouchPhase::Ended, {300, 300}}},
         {"down", "drag-outside", "drag-exit", "up-outside"}},
        {"cancelled", {{TouchPhase::Began, {150, 120}}, {TouchPhase::Cancelled, {0, 0}}}, {"down", "cancel"}},
    };
    // At x = 260 the finger is 60 points past the right edge, within the 70, so the lift counts as
    // inside. At (300, 300) it is 100 past the side and 150 below, so a single move raises both
    // drag-outside and drag-exit. Each case gets a new window and button, so no highlight or log
    // carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeKeyWindow();
        auto b = std::make_shared<Button>(Rect(100, 100, 100, 50));
        w->addSubview(b);
        std::vector<std::string> log;
        b->addTarget(ControlEvent::TouchDown, [&](Control&) { log.push_back("down"); });
        b->addTarget(ControlEvent::TouchUpInside, [&](Control&) { log.push_back("up-inside"); });
        b->addTarget(ControlEvent::TouchUpOutside, [&](Control&) { log.push_back("up-outside"); });
        b->addTarget(ControlEvent::TouchDragInside, [&](Control&) { log.push_back("drag-inside"); });
        b->addTarget(ControlEvent::TouchDragOutside, [&](Control&) { log.push_back("drag-outside"); });
        b->addTarget(ControlEvent::TouchDragExit, [&](Control&) { log.push_back("drag-exit"); });
        b->addTarget(ControlEvent::TouchCancel, [&](Control&) { log.push_back("cancel"); });
        bool sawHighlight = false;
        // A second handler for the same event; both run. It reads the state at the moment of the
        // event, which shows that the highlight is set before the handlers are called.
        b->addTarget(ControlEvent::TouchDown, [&](Control& c) { sawHighlight = c.isHighlighted(); });
        for (auto& [phase, p] : c.steps) w->sendTouch(phase, p);
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(sawHighlight);
        // Holds after every kind of ending in the table: a lift inside, a lift outside and a
        // cancel.
        EXPECT_FALSE(b->isHighlighted());
    }
}

TEST_F(TouchTest, DisabledButtonSendsNothing) {
    auto w = makeKeyWindow();
    auto b = std::make_shared<Button>(Rect(0, 0, 100, 50));
    w->addSubview(b);
    int n = 0;
    // Listens for every control event, so the count would catch any that a disabled button let
    // through.
    b->addTarget(ControlEvent::AllEvents, [&](Control&) { ++n; });
    b->setEnabled(false);
    w->tap(Point{10, 10});
    EXPECT_EQ(n, 0);
}

TEST_F(TouchTest, ButtonStatesFallBackToNormal) {
    auto b = std::make_shared<Button>(Rect(0, 0, 100, 50));
    b->setTitle("Play");
    b->setTitle("Playing", ControlState::Selected);
    // Title and colour are set for different states on purpose: Highlighted has a colour but no
    // title, Selected a title but no colour. Each property must therefore fall back to the normal
    // state on its own.
    b->setTitleColor(Color::red(), ControlState::Highlighted);
    EXPECT_EQ(b->currentTitle(), "Play");
    b->setHighlighted(true);
    EXPECT_EQ(b->currentTitle(), "Play");
    EXPECT_EQ(b->titleLabel()->textColor(), Color::red());
    b->setHighlighted(false);
    b->setSelected(true);
    EXPECT_EQ(b->titleLabel()->text(), "Playing");
    // No colour was set for Selected or for the normal state, so the button's default white
    // appears, not the red of the earlier highlight.
    EXPECT_EQ(b->titleLabel()->textColor(), Color::white());
}

TEST_F(TouchTest, SwitchTurnsOnTap) {
    auto w = makeKeyWindow();
    auto s = std::make_shared<Switch>(Rect(10, 10, 0, 0));
    w->addSubview(s);
    int changes = 0;
    s->addTarget(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    // Ten points in from the switch's origin. The frame was given no size, so the tap lands only
    // because the switch sizes itself.
    w->tap(Point{20, 20});
    EXPECT_TRUE(s->isOn());
    EXPECT_EQ(changes, 1);
    // Setting the state from code changes the switch without sending ValueChanged, so the count
    // stays at 1.
    s->setOn(false);
    EXPECT_EQ(changes, 1);
}

TEST_F(TouchTest, TextFieldEditsWhenTapped) {
    auto w = makeKeyWindow();
    auto f = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    w->addSubview(f);
    struct Limit : TextFieldDelegate {
        bool shouldChange = true;
        int returns = 0;
        bool textFieldShouldChangeCharacters(TextField& f, size_t, size_t, const std::string& r) override {
            // Sizes are in UTF-8 bytes, not characters, and the sum ignores the range being
            // replaced.
            return f.text().size() + r.size() <= 5;
        }
        bool textFieldShouldReturn(TextField& f) override {
            ++returns;
            // Giving up first responder is what ends editing; the field's return key leads here
            // through the delegate.
            f.resignFirstResponder();
            return true;
        }
    };
    auto d = std::make_shared<Limit>();
    f->setDelegate(d);
    f->insertText("x");
    EXPECT_EQ(f->text(), "");  // not editing yet
    w->tap(Point{10, 10});
    EXPECT_TRUE(f->isEditing());
    EXPECT_EQ(w->firstResponder(), f.get());
    f->insertText("héllo");  // 6 bytes: refused
    // Three bytes, and the following "l" makes four, so both pass the limit of 5. The two
    // deletions then remove "l" and the whole two-byte "é", leaving "h".
    f->insertText("hé");
    f->insertText("l");
    f->deleteBackward();
    f->deleteBackward();
    EXPECT_EQ(f->text(), "h");
    f->returnKey();
    EXPECT_EQ(d->returns, 1);
    EXPECT_FALSE(f->isEditing());
    EXPECT_EQ(w->firstResponder(), nullptr);
}

}  // namespace
