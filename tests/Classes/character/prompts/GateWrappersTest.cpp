// The gate's two wrappers: the block helper on its overlay and the
// instructions control. Each lives until its gate answered, runs at most
// one block, once, and then lets go of itself.
#include <gtest/gtest.h>

#include "Classes/character/prompts/KxChildModeInstructionsControl.h"
#include "Classes/character/prompts/KxParentalGateViewBlockHelper.h"
#include "PromptTestSupport.h"

namespace {

struct Answer {
    const char* label;
    std::vector<int> keys;  // none: the close button
    bool confirmed;
    bool wrongEntry;
};
// The gate of each round is given the digits 3, 0, 5, so the second row differs from a pass in its
// last key alone. A wrong entry and a close both count as a cancel; wrongEntry is what tells them
// apart, and the instructions control test is the one that compares it.
const Answer kAnswers[] = {
    {"passed", {3, 0, 5}, true, false},
    {"wrong digits", {3, 0, 4}, false, true},
    {"closed", {}, false, false},
};

class GateWrappersTest : public prompttest::PromptTest {
protected:
    // Taps are sent to window points worked out from where the views stand, so the gate must be in
    // the window and at rest before this is called.
    void answer(KxParentalGateView& gate, const Answer& a) {
        if (a.keys.empty())
            tapView(*gate.closeButton());
        else
            pressKeys(gate, a.keys);
    }
    // One fixture object serves a whole loop, so each round sets these back to 0 before it makes
    // its wrapper.
    int confirms = 0, cancels = 0;
};

TEST_F(GateWrappersTest, BlockHelperRunsTheBlockOfTheAnswerOnce) {
    for (const auto& a : kAnswers) {
        SCOPED_TRACE(a.label);
        confirms = cancels = 0;
        // A new source is provided in every round because FixedDigits hands its digits out once
        // and then answers 0; a source used up earlier would no longer match the keys in kAnswers.
        injectDigits({3, 0, 5});
        std::weak_ptr<KxParentalGateViewBlockHelper> weak;
        std::shared_ptr<KxVeilpane> overlay;
        // The overlay and the gate are held outside the inner block while the strong reference to
        // the helper ends with it. From there on the weak pointer shows whether the helper keeps
        // itself alive.
        std::shared_ptr<KxParentalGateView> gate;
        {
            auto helper = KxParentalGateViewBlockHelper::create();
            weak = helper;
            helper->setOnConfirmBlock([this] { ++confirms; });
            helper->setOnCancelBlock([this] { ++cancels; });
            helper->showParentalGate();
            overlay = helper->popUp();
            gate = helper->gate();
        }
        ASSERT_TRUE(overlay && gate);
        EXPECT_FALSE(weak.expired()) << "the helper keeps itself until the gate answered";
        EXPECT_EQ(overlay->superview(), window_.get());
        EXPECT_EQ(gate->superview(), overlay.get());
        EXPECT_EQ(gate->frame().size, (ui::Size{320, 480}));
        // Runs the clock past the overlay's animation, so the keys are where the taps will land.
        settle();

        answer(*gate, a);
        EXPECT_EQ(confirms, a.confirmed ? 1 : 0);
        EXPECT_EQ(cancels, a.confirmed ? 0 : 1);
        EXPECT_FALSE(overlay->superview()) << "the overlay goes at once";
        EXPECT_TRUE(weak.expired()) << "the helper let go of itself";

        // The gate still held here gives no second answer.
        tapView(*gate->closeButton());
        // The sum covers both kinds at once: a second confirm, a second cancel or one of each
        // would make it 2.
        EXPECT_EQ(confirms + cancels, 1);
    }
}

// Calls parentalCheckDone directly, without going through the gate. The local helper stays alive
// throughout, so it is the emptied blocks that silence the second and third call, not the end of
// the object. The cancel block is dropped too, although it never ran.
TEST_F(GateWrappersTest, BlockHelperAnswersOnlyOnce) {
    auto helper = KxParentalGateViewBlockHelper::create();
    helper->setOnConfirmBlock([this] { ++confirms; });
    helper->setOnCancelBlock([this] { ++cancels; });
    helper->showParentalGate();
    helper->parentalCheckDone(true);
    helper->parentalCheckDone(false);
    helper->parentalCheckDone(true);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(helper->onConfirmBlock());
    EXPECT_FALSE(helper->onCancelBlock());
    EXPECT_FALSE(helper->popUp());
}

TEST_F(GateWrappersTest, InstructionsControlTurnsTheAnswerIntoABlock) {
    for (const auto& a : kAnswers) {
        SCOPED_TRACE(a.label);
        confirms = cancels = 0;
        injectDigits({3, 0, 5});
        std::weak_ptr<KxChildModeInstructionsControl> weak;
        std::shared_ptr<KxParentalGateView> gate;
        // The cancel block writes here by reference. That holds because the block runs inside
        // answer(), while this round's local is still alive.
        bool wrongEntryInCancel = false;
        {
            auto control = KxChildModeInstructionsControl::initWithUniversalSettings();
            weak = control;
            // The blocks are stored in the control, so they capture it weakly. A strong capture
            // would be a cycle, and the expired() check below would fail.
            std::weak_ptr<KxChildModeInstructionsControl> self = control;
            control->setOnConfirmBlock([this, self] {
                ++confirms;
                if (auto c = self.lock()) c->removeFromSuperview();
            });
            control->setOnCancelBlock([this, self, &wrongEntryInCancel] {
                ++cancels;
                if (auto c = self.lock()) {
                    // Read before the control is removed, while its answer can still be asked for.
                    wrongEntryInCancel = c->numbersDidNotMatch();
                    c->removeFromSuperview();
                }
            });
            // Here the view tree takes over the control once the local reference is gone. It is
            // added directly, not through an overlay, so there is no animation to wait for before
            // the taps.
            root_->view()->addSubview(control);
            gate = control->gate();
        }
        ASSERT_TRUE(gate);
        answer(*gate, a);
        EXPECT_EQ(confirms, a.confirmed ? 1 : 0);
        EXPECT_EQ(cancels, a.confirmed ? 0 : 1);
        EXPECT_EQ(wrongEntryInCancel, a.wrongEntry);
        EXPECT_TRUE(weak.expired()) << "removed by its block and let go of itself";
        tapView(*gate->closeButton());
        EXPECT_EQ(confirms + cancels, 1);
    }
}

TEST_F(GateWrappersTest, InstructionsControlSettings) {
    for (const char* device : {"iphone-retina", "ipad"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        auto control = KxChildModeInstructionsControl::initWithCornerImage(nullptr, "text", ui::Rect(10, 20, 30, 40));
        // Read after selectDevice, since the screen's bounds differ between the two devices.
        const ui::Rect screen(0, 0, ui::Screen::bounds().width(), ui::Screen::bounds().height());
        EXPECT_EQ(control->frame(), screen) << "the portrait screen, whatever was passed";
        ASSERT_TRUE(control->gate());
        EXPECT_EQ(control->gate()->frame(), screen);
        EXPECT_EQ(control->gate()->superview(), control.get());
        EXPECT_EQ(control->subviews().size(), 1u) << "only the gate";
        EXPECT_EQ(control->switchText(), "text");
        // A confirm without a confirm block only clears the blocks.
        control->setOnCancelBlock([this] { ++cancels; });
        // No confirm block was set, yet the cancel block must go as well and must not run: cancels
        // is still 0 after both devices.
        control->onConfirm();
        EXPECT_FALSE(control->onCancelBlock());
        EXPECT_EQ(cancels, 0);
    }
    auto universal = KxChildModeInstructionsControl::initWithUniversalSettings();
    EXPECT_EQ(universal->switchText(), "Want to proceed?\nSwitch this to ON:");
    // No blocks are set at all; the call only has to return.
    universal->onCancel();
}

}  // namespace
