// The microphone popups on the manual clock: the warning in its two states
// (its 3.0 s close, touches, its button), the fix-it picture, delegates that
// answer nothing, the layout and the masked app icon.
#include <gtest/gtest.h>

#include "Classes/character/prompts/KxMicFixItPopup.h"
#include "Classes/character/prompts/KxMicWarningPopup.h"
#include "PromptTestSupport.h"

namespace {

using Calls = std::vector<std::string>;

// Writes down each call by name in order, so a test can compare the whole sequence and notice an
// extra or a doubled call as well as a missing one.
class MicRecorder : public KxMicPopupDelegate {
public:
    explicit MicRecorder(bool answers = true) : answers_(answers) {}
    void micPopupButtonPressed() override { calls.push_back("button"); }
    void closeMicPopup() override { calls.push_back("close"); }
    void closeMicFixView() override { calls.push_back("closeFixIt"); }
    bool answersMicPopupButtonPressed() const override { return answers_; }
    bool answersCloseMicPopup() const override { return answers_; }
    bool answersCloseMicFixView() const override { return answers_; }
    Calls calls;

private:
    // One flag stands behind all three answers methods: with false the delegate claims to
    // implement none of the calls, though the overrides would still record one that came.
    bool answers_;
};

class MicPopupsTest : public prompttest::PromptTest {
protected:
    // The popup centred on an overlay, as the screen shows it; the clock
    // then stands 0.45 s after the popup was made.
    template <class Popup>
    void present(const std::shared_ptr<Popup>& popup) {
        KxVeilpane::initAndAddToKeyWindow()->addSubviewAndCenterIt(popup, [] {});
        settle();
    }
    // Takes a time on the run loop's clock, not a duration, and runs the difference. With a popup
    // made at 0 and the clock at 0.45, runTo(2.99) runs 2.54 s. The time must not lie in the past.
    static void runTo(double seconds) {
        auto& loop = foundation::RunLoop::main();
        loop.runFor(seconds - loop.now());
    }
    std::shared_ptr<KxMicWarningPopup> warning(int state) {
        // Taken before the popup is made, because present() already uses up 0.45 s; the offsets
        // given to runToAfterStart then match the popup's own timer.
        start_ = foundation::RunLoop::main().now();
        auto popup = std::make_shared<KxMicWarningPopup>(state);
        popup->setDelegate(recorder_);
        present(popup);
        return popup;
    }
    // Seconds after the popup was made.
    void runToAfterStart(double seconds) { runTo(start_ + seconds); }

    std::shared_ptr<MicRecorder> recorder_ = std::make_shared<MicRecorder>();
    double start_ = 0;
};

TEST_F(MicPopupsTest, FirstStartWaitsForOk) {
    auto popup = warning(KxMicWarningPopup::kStateFirstStart);
    EXPECT_EQ(popup->button()->title(), "OK");
    EXPECT_EQ(popup->messageLabel()->text(), "I need microphone access to hear you!");
    EXPECT_FALSE(popup->crossView());
    runToAfterStart(10);
    // The panel is 280 by 132, so this offset from its centre lands at (40, 26) inside it, far
    // from the button in the lower right corner. The next tap, at x 5, is left of the panel, which
    // starts at x 20 on a 320 point screen.
    tap(centreInWindow(*popup->popupView()) + ui::Point{-100, -40});
    tap(ui::Point{5, 30});
    EXPECT_TRUE(recorder_->calls.empty()) << "neither the timer nor a touch closes it";
    tapView(*popup->button());
    EXPECT_EQ(recorder_->calls, Calls{"button"});
}

TEST_F(MicPopupsTest, DeniedClosesAtThreeSeconds) {
    auto popup = warning(KxMicWarningPopup::kStateDenied);
    EXPECT_EQ(popup->button()->title(), "FIX IT");
    EXPECT_EQ(popup->messageLabel()->text(), "I can\u2019t hear you! I need microphone access.");
    ASSERT_TRUE(popup->crossView());
    EXPECT_EQ(popup->crossView()->frame().origin, (ui::Point{6, 6}));
    // 2.99 and 3.0 close in on the moment from both sides, which works because the clock moves
    // only when it is run. The later run to 10 shows that the timer fires once and does not
    // repeat.
    runToAfterStart(2.99);
    EXPECT_TRUE(recorder_->calls.empty());
    runToAfterStart(3.0);
    EXPECT_EQ(recorder_->calls, Calls{"close"});
    runToAfterStart(10);
    EXPECT_EQ(recorder_->calls, Calls{"close"});
}

TEST_F(MicPopupsTest, DeniedClosesOnATouchOutsideItsButtonWhichCancelsTheTimer) {
    struct Case {
        const char* label;
        ui::Point offsetFromPanelCentre;
    };
    // Half the panel is 140 by 66 points. (-100, -40) is therefore inside it and clear of the
    // button, while 150 points below the centre is outside the panel but still on the screen.
    const Case cases[] = {{"on the panel", {-100, -40}}, {"outside the panel", {0, 150}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The recorder is shared by both rounds, so the call of the first must not be counted in
        // the second.
        recorder_->calls.clear();
        auto popup = warning(KxMicWarningPopup::kStateDenied);
        runToAfterStart(1.0);
        tap(centreInWindow(*popup->popupView()) + c.offsetFromPanelCentre);
        EXPECT_EQ(recorder_->calls, Calls{"close"});
        // Goes well past the 3.0 s mark. A timer still running would add a second "close" here.
        runToAfterStart(5.0);
        EXPECT_EQ(recorder_->calls, Calls{"close"}) << "the timer was cancelled";
        // Takes the old popup off the window, so the next round's tap meets the new one.
        clearOverlays();
    }
}

// The button reports itself alone: neither the touch that pressed it nor the timer may add a
// "close" to it.
TEST_F(MicPopupsTest, FixItCancelsTheTimer) {
    auto popup = warning(KxMicWarningPopup::kStateDenied);
    runToAfterStart(2.0);
    tapView(*popup->button());
    EXPECT_EQ(recorder_->calls, Calls{"button"});
    runToAfterStart(6.0);
    EXPECT_EQ(recorder_->calls, Calls{"button"});
}

// The popup is never shown and the test holds its only reference, so it ends with the inner block.
// The recorder belongs to the fixture and lives on, which means a timer that kept the popup alive
// or still fired would leave a "close" in the list.
TEST_F(MicPopupsTest, TheTimerDiesWithThePopup) {
    {
        auto popup = std::make_shared<KxMicWarningPopup>(KxMicWarningPopup::kStateDenied);
        popup->setDelegate(recorder_);
    }
    foundation::RunLoop::main().runFor(5.0);
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(MicPopupsTest, APressEndingAfterThePopupIsGoneDoesNothing) {
    auto popup = warning(KxMicWarningPopup::kStateDenied);
    // The point is worked out while the button is still in the window. The order after that
    // matters: the finger goes down on the button, the overlay and then the test's own reference
    // are dropped, and only then does the finger lift at the same place.
    const ui::Point button = centreInWindow(*popup->button());
    window_->touchDown(button);
    clearOverlays();
    popup.reset();
    window_->touchUp(button);
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(MicPopupsTest, ADelegateThatAnswersNothingHearsNothing) {
    // Replaced before warning() is called, since that is where the popup receives recorder_ as its
    // delegate.
    recorder_ = std::make_shared<MicRecorder>(false);
    auto popup = warning(KxMicWarningPopup::kStateDenied);
    // The three ways a denied popup can report are tried in turn: its button, a touch outside the
    // panel and the timeout. A popup that finds no answer must also not close itself.
    tapView(*popup->button());
    tap(ui::Point{5, 30});
    runToAfterStart(5.0);
    EXPECT_TRUE(recorder_->calls.empty());
    EXPECT_TRUE(popup->window()) << "the popup stays";

    // Presented on top of the warning, which is still there. Both use the same recorder, so a call
    // from either would show up.
    auto fixIt = std::make_shared<KxMicFixItPopup>();
    fixIt->setDelegate(recorder_);
    present(fixIt);
    tapView(*fixIt->okButton());
    tap(ui::Point{5, 30});
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(MicPopupsTest, FixItClosesOnAnyTouch) {
    struct Case {
        const char* label;
        // A function rather than a point, because the views have their final place in the window
        // only after the popup was presented.
        std::function<ui::Point(KxMicFixItPopup&)> where;
    };
    const Case cases[] = {
        {"the OK button", [](KxMicFixItPopup& p) { return centreInWindow(*p.okButton()); }},
        {"the app icon", [](KxMicFixItPopup& p) { return centreInWindow(*p.appIconView()); }},
        {"the panel", [](KxMicFixItPopup& p) { return centreInWindow(*p.backgroundView()); }},
        {"outside the panel", [](KxMicFixItPopup&) { return ui::Point{5, 30}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        recorder_->calls.clear();
        auto popup = std::make_shared<KxMicFixItPopup>();
        popup->setDelegate(recorder_);
        present(popup);
        tap(c.where(*popup));
        // Exactly one call for each place, the OK button included: its press must not be reported
        // a second time as a touch on the popup.
        EXPECT_EQ(recorder_->calls, Calls{"closeFixIt"});
        clearOverlays();
    }
}

TEST_F(MicPopupsTest, WarningLayout) {
    auto popup = warning(KxMicWarningPopup::kStateFirstStart);
    const ui::Rect panel = popup->popupView()->frame();
    EXPECT_EQ(popup->frame().size, (ui::Size{320, 480}));
    EXPECT_EQ(panel.size, (ui::Size{280, 132}));
    EXPECT_EQ(panel.center(), (ui::Point{160, 240}));
    // Flush with the panel's lower right corner: x 180, y 96.
    EXPECT_EQ(popup->button()->frame(), ui::Rect(280 - 100, 132 - 36, 100, 36));
    EXPECT_EQ(popup->button()->titleColor(), ui::Color::rgb255(21, 126, 251));
    EXPECT_EQ(popup->iconView()->frame(), ui::Rect(6, 6, 80, 80));
    // Starts 10 points right of the icon, which ends at 6 + 80 = 86, and is a third of the panel
    // wide, about 93.3 points.
    EXPECT_EQ(popup->messageLabel()->frame(), ui::Rect(96, 6, 280.0 / 3, 80));
    EXPECT_EQ(popup->messageLabel()->font().fontName(), "HelveticaNeue-Light");
}

TEST_F(MicPopupsTest, FixItLayoutAndTheMaskedIcon) {
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        // Images cached by name for the device before would otherwise be used again, and the size
        // check on the masked icon would see the wrong one.
        ui::Image::clearNamedCache();
        // Not presented on an overlay: the frames are already set once the popup is made.
        auto popup = std::make_shared<KxMicFixItPopup>();
        const ui::Rect panel = popup->backgroundView()->frame();
        EXPECT_EQ(panel.size, (ui::Size{280, 340}));
        EXPECT_EQ(panel.center(), popup->bounds().center());
        EXPECT_EQ(popup->okButton()->frame(), ui::Rect(280 - 100, 340 - 36, 100, 36));
        // Gathered in subview order, so the comparison below also checks that the three steps were
        // added from top to bottom.
        std::vector<std::string> texts;
        for (const auto& v : popup->backgroundView()->subviews())
            if (auto label = std::dynamic_pointer_cast<KxLabel>(v)) {
                texts.push_back(label->text());
                // The icon column starts at 30 and is 40 wide, with 12 points of space after it.
                // The labels run from 82 to 250.
                EXPECT_EQ(label->frame().x(), 30 + 40 + 12);
                EXPECT_EQ(label->frame().maxX(), 280 - 30);
            }
        EXPECT_EQ(texts, (std::vector<std::string>{"Settings", "Privacy", "Microphone"}));
        // Settings at (30, 30); each arrow 2 points under its icon; the app
        // icon at the microphone icon's size, its switch beside it.
        const ui::Rect icon = popup->appIconView()->frame();
        // Each of the three steps above takes 40 + 2 + 14 = 56 points, so the app icon starts at y
        // 30 + 168 = 198.
        EXPECT_EQ(icon, ui::Rect(30, 30 + 3 * (40 + 2 + 14), 40, 40));
        EXPECT_EQ(popup->switchView()->frame().x(), 82);
        EXPECT_EQ(popup->switchView()->frame().midY(), icon.midY());

        // The icon of the family, masked: corners cut, middle kept.
        ui::ImagePtr masked = popup->appIconView()->image();
        ASSERT_TRUE(masked);
        // In pixels of the image, not points of the view: the view is 40 points wide on both
        // devices.
        const double side = std::string(device) == "ipad-retina" ? 152 : 120;
        EXPECT_EQ(masked->pixelWidth(), side);
        // Alpha is compared with a small margin, so slight rounding in the mask's edges or in the
        // drawing does not fail the test.
        EXPECT_LT(masked->pixelAt(1, 1).a, 0.05);
        EXPECT_GT(masked->pixelAt(masked->pixelWidth() / 2, masked->pixelHeight() / 2).a, 0.95);
    }
    // Without a picture the mask alone gives no image.
    EXPECT_FALSE(KxMicFixItPopup::maskImage(nullptr, ui::Image::named("mic_push_appicon_mask.png")));
}

}  // namespace
