// The grown-up gate: its layout, the answers to entered digits, touches on
// the background and the dialog, one answer only, the delegate's failure
// forms, the digit draw, the string table and the touch targets.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Classes/character/prompts/KxParentalGateView.h"
#include "Classes/character/prompts/KxPromptTexts.h"
#include "PromptTestSupport.h"

using prompttest::GateRecorder;
using ui::Rect;

namespace {

using Calls = std::vector<std::string>;

class GateTest : public prompttest::PromptTest {
protected:
    // The fixture must own the recorder, because the gate does not keep its delegate alive. With
    // both flags true it answers the failure form with the gate and the plain one.
    std::shared_ptr<GateRecorder> recorder_ = std::make_shared<GateRecorder>(true, true);
};

TEST_F(GateTest, LayoutPerDeviceFamily) {
    for (const char* device : {"iphone-retina", "iphone5", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        // Pictures are cached by name, so without this the gate could be laid out with those of
        // the device before. The window is made after the device is chosen, and the digits are
        // injected before the gate is shown, because set-up draws the words.
        ui::Image::clearNamedCache();
        makeWindow();
        injectDigits({3, 0, 5});
        auto gate = showGate(recorder_);
        const double W = ui::Screen::bounds().width(), H = ui::Screen::bounds().height();

        EXPECT_EQ(gate->backgroundButton()->frame(), Rect(0, 0, W, H));
        EXPECT_EQ(gate->backgroundButton()->backgroundColor(), ui::Color::black(40.0 / 255));
        // Centred on the screen: on a screen 320 points wide the dialog starts at x = 0 and fills
        // the width. The frame counts from the background button, its superview, which itself
        // starts at 0, 0.
        EXPECT_EQ(gate->dialog()->frame(), Rect((W - 320) / 2, (H - 400) / 2, 320, 400));
        EXPECT_EQ(gate->dialog()->superview(), gate->backgroundButton());
        EXPECT_EQ(gate->closeButton()->frame(), Rect(320 - 30 - 5, 5, 30, 30));
        EXPECT_EQ(gate->titleLabel()->frame(), Rect(30, 20, 260, 50));
        EXPECT_EQ(gate->titleLabel()->text(), "For Grownups");
        EXPECT_EQ(gate->lineView()->frame(), Rect(20, 70, 280, 2));  // the panel picture's width, centred
        EXPECT_EQ(gate->instructionLabel()->frame(), Rect(30, 72, 260, 60));
        EXPECT_EQ(gate->instructionLabel()->text(), "Enter the numbers below:");
        EXPECT_EQ(gate->wordsLabel()->frame(), Rect(62, 132, 196, 40));
        EXPECT_EQ(gate->wordsLabel()->text(), "Three  Zero  Five");
        EXPECT_EQ(gate->entryField()->frame(), Rect(62, 172, 196, 44));
        EXPECT_EQ(gate->selectedNumbers()->frame(), gate->entryField()->frame());
        EXPECT_EQ(gate->clear()->superview(), gate->selectedNumbers());
        // Counted inside the entry label, not the dialog: x = 196 - 28 = 168 puts the button at
        // the right edge, and y = 8 centres its 28 points in the height of 44.
        EXPECT_EQ(gate->clear()->frame(), Rect(196 - 28, 8, 28, 28));
        EXPECT_TRUE(gate->clear()->isHidden());
        // Keys 52 x 52: 19 points apart in a row, 20 between the rows.
        const double x[3] = {62, 62 + 52 + 19, 62 + 2 * (52 + 19)};
        // Digits run from left to right in two rows of three. Key 4 is in column 4 % 3 = 1 of the
        // second row, at x = 62 + 52 + 19 = 133 and y = 236 + 52 + 20 = 308.
        for (int d = 0; d <= 5; ++d) {
            ui::Button* key = gate->keyButton(d);
            ASSERT_TRUE(key);
            EXPECT_EQ(key->frame(), Rect(x[d % 3], d < 3 ? 236 : 308, 52, 52)) << d;
            EXPECT_EQ(key->title(), std::to_string(d));
            EXPECT_EQ(key->titleColor(), ui::Color::black());
            EXPECT_TRUE(key->isExclusiveTouch());
        }
        EXPECT_EQ(gate->numbers(), (std::map<std::string, std::string>{
                                       {"0", "Zero"}, {"1", "One"}, {"2", "Two"}, {"3", "Three"}, {"4", "Four"},
                                       {"5", "Five"}}));
        saveSnapshot(*window_, std::string("gate-") + device + ".png");
        clearOverlays();
    }
}

// One gate from set-up to answer: words holds the digits injected for the draw, keys the digits
// then pressed.
struct EntryCase {
    const char* label;
    std::vector<int> words;
    std::vector<int> keys;
    Calls afterTwoKeys;  // nothing is decided before the third key
    Calls calls;
};

TEST_F(GateTest, AnswersToEnteredDigits) {
    const EntryCase cases[] = {
        {"three, zero, five", {3, 0, 5}, {3, 0, 5}, {}, {"pass"}},
        {"a wrong third digit", {3, 0, 5}, {3, 0, 4}, {}, {"fail(gate, wrong)"}},
        {"a wrong first digit", {3, 0, 5}, {4, 0, 5}, {}, {"fail(gate, wrong)"}},
        {"repeated words", {2, 2, 1}, {2, 2, 1}, {}, {"pass"}},
        {"repeated words in another order", {2, 2, 1}, {2, 1, 2}, {}, {"fail(gate, wrong)"}},
        // A digit outside 0..5 gives no word: two words can never pass.
        {"fewer than three words", {3, -1, 5}, {3, 5, 0}, {}, {"fail(gate, wrong)"}},
        {"no words at all", {-1, -1, -1}, {3, 0, 5}, {}, {"fail(gate, wrong)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        injectDigits(c.words);
        recorder_->calls.clear();
        auto gate = showGate(recorder_);
        pressKeys(*gate, {c.keys[0], c.keys[1]});
        EXPECT_EQ(recorder_->calls, c.afterTwoKeys);
        EXPECT_FALSE(gate->clear()->isHidden());
        // The third key decides by itself; there is no key to confirm an entry.
        pressKeys(*gate, {c.keys[2]});
        EXPECT_EQ(recorder_->calls, c.calls);
        // The flag must be set in the failing cases and stay clear after a pass. front() needs a
        // case with at least one expected call.
        EXPECT_EQ(gate->numbersDidNotMatch(), c.calls.front() != "pass");
        clearOverlays();
    }
}

// The entry is compared as digits, so "Five" fails although it is the third word on show. Length
// counts too: a right beginning is not enough, and an extra digit spoils a right entry.
TEST_F(GateTest, DoesNumbersMatchWordsNeedsThreeWordsAndThreeDigits) {
    injectDigits({3, 0, 5});
    auto gate = showGate(recorder_);
    EXPECT_TRUE(gate->doesNumbersMatchWords({"3", "0", "5"}));
    EXPECT_FALSE(gate->doesNumbersMatchWords({}));
    EXPECT_FALSE(gate->doesNumbersMatchWords({"3", "0"}));
    EXPECT_FALSE(gate->doesNumbersMatchWords({"3", "0", "5", "1"}));
    EXPECT_FALSE(gate->doesNumbersMatchWords({"3", "0", "Five"}));

    // Words never generated (no set-up): nothing matches, not even nothing.
    KxParentalGateView bare(Rect(0, 0, 320, 480));
    EXPECT_FALSE(bare.doesNumbersMatchWords({}));
    EXPECT_FALSE(bare.doesNumbersMatchWords({"0", "0", "0"}));
}

TEST_F(GateTest, ClearEmptiesTheEntry) {
    injectDigits({3, 0, 5});
    auto gate = showGate(recorder_);
    pressKeys(*gate, {3, 0});
    // Each digit is followed by two spaces, the last one as well.
    EXPECT_EQ(gate->selectedNumbers()->text(), "3  0  ");
    EXPECT_EQ(gate->enteredDigits(), (std::vector<std::string>{"3", "0"}));
    tapView(*gate->clear());
    EXPECT_EQ(gate->selectedNumbers()->text(), "");
    EXPECT_TRUE(gate->clear()->isHidden());
    EXPECT_TRUE(recorder_->calls.empty());
    // Shows that the stored digits went along with the text. Had 3 and 0 stayed, the next 3 would
    // have been the third digit and 3, 0, 3 would have failed.
    pressKeys(*gate, {3, 0, 5});
    EXPECT_EQ(recorder_->calls, Calls{"pass"});
}

TEST_F(GateTest, TheDimmedAreaFailsAtTouchDownTheDialogDoesNothing) {
    injectDigits({3, 0, 5});
    auto gate = showGate(recorder_);
    // A null target view converts to window coordinates, which are the ones tap() and touchDown()
    // take.
    const Rect dialog = gate->dialog()->convertRectToView(gate->dialog()->bounds(), nullptr);

    // The dialog's empty parts: below the keypad, beside the title.
    for (ui::Point p : {ui::Point{dialog.x() + 10, dialog.maxY() - 10}, ui::Point{dialog.maxX() - 10, dialog.midY()},
                        ui::Point{dialog.x() + 5, dialog.y() + 5}}) {
        // The dialog sits inside the background button, so a touch on its empty parts must be
        // stopped there before it counts as a touch on the dimmed area.
        tap(p);
        EXPECT_TRUE(recorder_->calls.empty()) << p.x << "," << p.y;
    }
    const ui::Point above{dialog.midX(), dialog.y() - 5};
    // Down and up are sent apart to show that the answer comes with the first and that lifting the
    // finger adds no second one. Closing is not a wrong entry, so numbersDidNotMatch stays false.
    window_->touchDown(above);
    EXPECT_EQ(recorder_->calls, Calls{"fail(gate, close)"});
    EXPECT_FALSE(gate->numbersDidNotMatch());
    window_->touchUp(above);
    EXPECT_EQ(recorder_->calls, Calls{"fail(gate, close)"});
}

TEST_F(GateTest, OneGateGivesOneAnswer) {
    struct Case {
        const char* label;
        std::vector<int> keys;
        Calls calls;
    };
    const Case cases[] = {
        {"after a pass", {3, 0, 5}, {"pass"}},
        {"after a wrong entry", {3, 0, 4}, {"fail(gate, wrong)"}},
        {"after a close", {}, {"fail(gate, close)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        injectDigits({3, 0, 5});
        recorder_->calls.clear();
        auto gate = showGate(recorder_);
        // An empty key list stands for the close button.
        if (c.keys.empty())
            tapView(*gate->closeButton());
        else
            pressKeys(*gate, c.keys);
        ASSERT_EQ(recorder_->calls, c.calls);
        // Kept for comparison, as the entry stays on show after an answer: after a pass it still
        // holds 3, 0 and 5, and the clear button must not empty it.
        std::string entered = gate->selectedNumbers()->text();
        bool clearHidden = gate->clear()->isHidden();

        // The delegate has not removed the gate yet: keys, the clear button,
        // the close button and the background do nothing more.
        pressKeys(*gate, {5, 1});
        tapView(*gate->clear());
        tapView(*gate->closeButton());
        // The point has to miss the dialog. On a screen 480 points high the dialog starts at y =
        // (480 - 400) / 2 = 40, so y = 25 is above it.
        tap(ui::Point{3, 25});
        // Called directly, past the buttons: the method itself must refuse a second answer, not
        // just the keys that lead to it.
        gate->numberEntered();
        EXPECT_EQ(recorder_->calls, c.calls);
        EXPECT_EQ(gate->selectedNumbers()->text(), entered);
        EXPECT_EQ(gate->clear()->isHidden(), clearHidden);
        EXPECT_TRUE(gate->isAnswered());
        clearOverlays();
    }
}

// The form with the gate goes first and carries the reason; with both present the plain one is not
// called as well. The plain form gives no reason, so a wrong entry and a close look alike there. A
// delegate with neither form gets no call.
TEST_F(GateTest, FailureGoesToTheFormTheDelegateAnswers) {
    struct Case {
        const char* label;
        bool withGate, plain;
        Calls wrong, close;
    };
    const Case cases[] = {
        {"both forms: the one with the gate", true, true, {"fail(gate, wrong)"}, {"fail(gate, close)"}},
        {"only the plain form", false, true, {"fail"}, {"fail"}},
        {"neither form: nothing", false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto delegate = std::make_shared<GateRecorder>(c.withGate, c.plain);
        injectDigits({3, 0, 5});
        auto gate = showGate(delegate);
        pressKeys(*gate, {3, 0, 4});
        EXPECT_EQ(delegate->calls, c.wrong);
        clearOverlays();

        // The same recorder serves the second gate, so the call from the wrong entry has to go
        // first.
        delegate->calls.clear();
        injectDigits({3, 0, 5});
        gate = showGate(delegate);
        tapView(*gate->closeButton());
        EXPECT_EQ(delegate->calls, c.close);
        clearOverlays();
    }
}

TEST_F(GateTest, AGateWhoseDelegateIsGoneAnswersNobody) {
    injectDigits({3, 0, 5});
    auto delegate = std::make_shared<GateRecorder>(true, true);
    auto gate = showGate(delegate);
    std::weak_ptr<GateRecorder> weak = delegate;
    // Gives up the only strong reference the test holds. The weak_ptr then tells whether the gate
    // had kept one of its own.
    delegate.reset();
    EXPECT_TRUE(weak.expired()) << "the gate does not keep its delegate";
    EXPECT_FALSE(gate->delegate());
    pressKeys(*gate, {3, 0, 5});
    // The answer is taken even though nobody hears it, so the gate is closed to further keys just
    // as with a delegate.
    EXPECT_TRUE(gate->isAnswered());
}

TEST_F(GateTest, DigitsAreComparedNotTheirTranslations) {
    // A string table that writes 3 and 4 alike.
    struct Table : KxPromptTexts {
        std::string localizedText(const std::string& key) const override {
            if (key == "Three" || key == "Four") return "Drei";
            return "[" + key + "]";
        }
    };
    // Must be in place before showGate, which looks up the title and the words.
    foundation::Context::current().provide<KxPromptTexts>(std::make_shared<Table>());
    injectDigits({3, 0, 5});
    auto gate = showGate(recorder_);
    EXPECT_EQ(gate->wordsLabel()->text(), "Drei  [Zero]  [Five]");
    EXPECT_EQ(gate->titleLabel()->text(), "[For Grownups]");
    EXPECT_EQ(gate->generatedNumbers(), (std::vector<std::string>{"Drei", "[Zero]", "[Five]"}));
    // Key 4 would also read "Drei", so a comparison of the texts would let 4, 0, 5 pass. Comparing
    // 4 with the drawn digit 3 makes it fail.
    pressKeys(*gate, {4, 0, 5});
    EXPECT_EQ(recorder_->calls, Calls{"fail(gate, wrong)"});
}

TEST_F(GateTest, WordsComeFromAUniformSystemSeededDraw) {
    // Without an injected source: every digit 0..5 turns up about equally
    // often, and two app contexts (two runs of the app) draw differently.
    auto draw = [](int gates) {
        // viewSetUp() alone draws the three digits, so no window is needed and each gate adds
        // three numbers to the list.
        std::vector<int> digits;
        for (int i = 0; i < gates; ++i) {
            auto g = std::make_shared<KxParentalGateView>(Rect(0, 0, 320, 480));
            g->viewSetUp();
            for (int d : g->generatedDigits()) digits.push_back(d);
        }
        return digits;
    };
    std::vector<int> first;
    {
        // The inner block ends this context before the next one begins, so the second draw cannot
        // carry on from the first.
        zbtest::ScopedAppContext run;
        first = draw(400);
    }
    std::vector<int> second;
    {
        zbtest::ScopedAppContext run;
        second = draw(10);
    }
    ASSERT_EQ(first.size(), 1200u);
    std::map<int, int> counts;
    for (int d : first) ++counts[d];
    // Six different digits, each between 0 and 5 by the checks below, means that every digit
    // turned up.
    ASSERT_EQ(counts.size(), 6u);
    for (auto [digit, n] : counts) {
        EXPECT_GE(digit, 0);
        EXPECT_LE(digit, 5);
        EXPECT_GT(n, 130) << digit;  // 200 expected; below 130 is about 5 sigma off
        EXPECT_LT(n, 270) << digit;
    }
    // Ten gates give 30 digits, compared with the first 30 of the long draw. A repeated seed would
    // make them equal; by chance that happens once in 6^30 times.
    EXPECT_NE(std::vector<int>(first.begin(), first.begin() + 30), second) << "a fixed seed";
}

TEST_F(GateTest, TouchTargetsForScriptedTouches) {
    struct Case {
        const char* label;
        std::vector<std::string> touches;
        Calls calls;
    };
    const Case cases[] = {
        {"solve three times", {"gate solve", "gate solve", "gate solve"}, {"pass"}},
        {"a wrong third key", {"gate solve", "gate solve", "gate wrong"}, {"fail(gate, wrong)"}},
        {"close", {"gate close"}, {"fail(gate, close)"}},
        {"keys by digit", {"gate key 2", "gate key 2", "gate key 1"}, {"pass"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        injectDigits({2, 2, 1});
        recorder_->calls.clear();
        auto shown = showGate(recorder_);
        auto gate = KxParentalGateView::gateOnShow();
        ASSERT_EQ(gate, shown);
        for (const auto& name : c.touches) {
            // Asked again before each tap, because the point depends on what is already entered:
            // with the words 2, 2, 1 the same "gate solve" leads to key 2 twice and then to key 1.
            std::optional<ui::Point> p = gate->pointForTouchTarget(name);
            ASSERT_TRUE(p) << name;
            tap(*p);
        }
        EXPECT_EQ(recorder_->calls, c.calls);
        clearOverlays();
        // Once the overlays are gone no gate may be reported, or scripted touches would aim at one
        // that is off the screen.
        EXPECT_FALSE(KxParentalGateView::gateOnShow());
    }
    injectDigits({2, 2, 1});
    auto gate = showGate(recorder_);
    EXPECT_EQ(gate->pointForTouchTarget("gate key 4"), centreInWindow(*gate->keyButton(4)));
    // There is no key 7, and "head" is no target of the gate; both give an empty optional instead
    // of a point.
    EXPECT_FALSE(gate->pointForTouchTarget("gate key 7"));
    EXPECT_FALSE(gate->pointForTouchTarget("head"));
    EXPECT_EQ(gate->generatedDigits(), (std::vector<int>{2, 2, 1}));
}

}  // namespace
