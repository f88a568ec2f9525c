// The alert popup on the overlay (geometry per device family, button
// reports and closing) and the tap alert.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KxMarketing/UI/KxAlertPopupDialog.h"
#include "KxMarketing/UI/KxTapAlertView.h"
#include "KxMarketing/UI/KxTapAlertViewSwitch.h"
#include "support/SkinTestSupport.h"

using ui::Rect;

namespace {

// One call of the delegate, with the state of the dialog noted at that moment. It has to be read
// during the call, because the dialog is off the window soon afterwards.
struct Report {
    int tag;
    int32_t index;
    bool stillShown;  // the dialog was on its overlay in the window when told
};

class Recorder : public KxPopupDialogDelegate {
public:
    void dialog(KxPopupDialog& d, int32_t index) override {
        // The superview is checked before it is asked for its window, since a dialog that is not
        // shown has none.
        reports.push_back({d.tag(), index, d.superview() && d.superview()->window()});
    }
    std::vector<Report> reports;
};

class KxPopupDialogTest : public skintest::SkinTest {
protected:
    // Buttons, tag and delegate are all set before showDialog(). The caller may drop the returned
    // pointer, because a shown dialog keeps itself alive.
    std::shared_ptr<KxAlertPopupDialog> show(std::optional<std::string> title, const std::string& subtitle,
                                             std::vector<std::string> buttons) {
        auto d = std::make_shared<KxAlertPopupDialog>(std::move(title), subtitle);
        d->setButtons(std::move(buttons));
        d->setTag(34);
        d->setDelegate(recorder_);
        d->showDialog();
        return d;
    }
    // The centre of a view in window coordinates.
    static ui::Point centreInWindow(const ui::View& v) {
        // A null target view means the coordinates of the window, which is what the touch calls
        // expect.
        return v.convertPointToView(v.bounds().center(), nullptr);
    }
    // All dialogs of one test report to this recorder, so its list grows across them in the order
    // of the calls.
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

// Sizes are in points and not in pixels, so the low and retina rows of a family are the same. The
// tests derive every expected frame from these few numbers.
struct Family {
    const char* device;
    double W, H;           // the unstretched panel image
    ui::Size button;       // the button image
    double titleSize, subtitleSize;
};

// Each tablet value is twice the phone value, but the fixed gaps of 20, 40 and 10 points in the
// checks below are not doubled.
const std::vector<Family> kFamilies = {
    {"iphone-retina", 280, 150, {100, 40}, 25, 18},
    {"iphone-low", 280, 150, {100, 40}, 25, 18},
    {"ipad-retina", 560, 300, {200, 80}, 50, 36},
    {"ipad", 560, 300, {200, 80}, 50, 36},
};

TEST_F(KxPopupDialogTest, AlertGeometryPerDeviceFamily) {
    for (const auto& fam : kFamilies) {
        SCOPED_TRACE(fam.device);
        skintest::selectDevice(fam.device);
        ui::Image::clearNamedCache();
        // The window is made after the device is selected, so that it belongs to the screen of
        // this device.
        makeWindow();
        auto d = show("Child Mode", "Do you want to use this app in Child Mode?", {"YES", "NO"});
        const double W = fam.W, H = fam.H;

        KxLabel* title = d->titleLabel();
        ASSERT_TRUE(title && title->superview() == d.get());
        // With the phone's 280 x 150 panel this is (28, 35, 224, 30): a tenth free on either side,
        // and 20 points added at the top.
        EXPECT_EQ(title->frame(), Rect(0.1 * W, 0.1 * H + 20, 0.8 * W, 0.2 * H));
        EXPECT_EQ(title->font(), ui::Font("HelveticaNeue-Bold", fam.titleSize));  // short enough to keep its size
        EXPECT_EQ(title->textColor(), ui::Color::white());
        EXPECT_EQ(title->shadowColor(), ui::Color::black(60.0 / 255));

        ui::View* line = d->lineView();
        ASSERT_TRUE(line && line->superview() == d.get());
        // On phones the line is at 45 + 20 = 65, exactly where the title ends (35 + 30).
        EXPECT_EQ(line->frame(), Rect(0.1 * W, 0.3 * H + 20, 0.8 * W, 2));

        KxLabel* sub = d->subtitleLabel();
        Rect sf = sub->frame();
        // On phones the subtitle starts at 45 + 40 = 85, which is 20 points below the top of the
        // line. Its width depends on the text, so only the centre and an upper limit are checked.
        EXPECT_EQ(sf.y(), 0.3 * H + 40);
        EXPECT_DOUBLE_EQ(sf.midX(), W / 2);
        EXPECT_LE(sf.width(), 0.8 * W);
        EXPECT_GT(sf.height(), 0);
        EXPECT_EQ(sub->font().fontName(), "HelveticaNeue");
        EXPECT_LE(sub->font().pointSize(), fam.subtitleSize);

        ui::Button* b1 = d->button1();
        ui::Button* b2 = d->button2();
        ASSERT_TRUE(b1 && b2);
        // Both buttons hang 20 points below the subtitle, so they move down as it grows. On phones
        // the first starts at 28 and the second at 252 - 100 = 152, in line with the left and
        // right edges of the title.
        EXPECT_EQ(b1->frame(), Rect(0.1 * W, sf.maxY() + 20, fam.button.width, fam.button.height));
        EXPECT_EQ(b2->frame(), Rect(0.9 * W - fam.button.width, sf.maxY() + 20, fam.button.width, fam.button.height));
        EXPECT_EQ(b1->title(), "YES");
        EXPECT_EQ(b2->title(), "NO");
        EXPECT_EQ(b1->titleLabel()->font(), title->font());
        EXPECT_EQ(b1->titleColor(), ui::Color::rgb255(49, 82, 113));

        // Counted from the top of the buttons, so it includes the button itself: on phones 1.5 x
        // 40 + 10 = 70, which leaves 30 points free below it, and on tablets 130, which leaves 50.
        double height = b1->frame().y() + 1.5 * fam.button.height + 10;
        EXPECT_EQ(d->backgroundView()->frame(), Rect(0, 0, W, height));
        // The overlay puts the panel's edges on whole points: half a point
        // may be added at the top and at the bottom.
        EXPECT_EQ(d->bounds().width(), W);
        EXPECT_GE(d->bounds().height(), height);
        EXPECT_LE(d->bounds().height(), height + 1);

        // Centred on the overlay once the slide-up is over.
        foundation::RunLoop::main().runFor(0.45);
        // The dialog sits on an overlay of its own that is a direct child of the window, not of
        // the root screen.
        auto overlay = d->popup();
        ASSERT_TRUE(overlay && overlay->superview() == window_.get());
        Rect f = d->frame();
        EXPECT_EQ(f, f.integral());
        // Whole-point edges can move the centre by up to half a point, hence the tolerance.
        EXPECT_LE(std::fabs(f.midX() - overlay->bounds().midX()), 0.5);
        EXPECT_LE(std::fabs(f.midY() - overlay->bounds().midY()), 0.5);
        EXPECT_EQ(overlay->backgroundColor(), ui::Color::black(0.8));

        // How it looks: dimmed screen around, panel, cream buttons.
        auto shot = ui::Renderer::renderWindow(*window_);
        // The shot is in pixels, so every point position has to be multiplied by its scale before
        // it is looked up.
        double s = shot->scale();
        ui::Color corner = shot->pixelAt(int(5 * s), int(30 * s));
        EXPECT_LT(corner.b, 0.25);  // the blue screen, dimmed
        ui::Point c = centreInWindow(*b1);
        // Samples to the left of and below the centre, on phones by 30 and 8 points. That is still
        // inside the 100 x 40 button but away from the middle of its caption.
        ui::Color buttonColour = shot->pixelAt(int((c.x - 0.3 * fam.button.width) * s), int((c.y + 0.2 * fam.button.height) * s));
        EXPECT_GT(buttonColour.r, 0.9);
        EXPECT_GT(buttonColour.g, 0.8);
        ui::Point panelPoint = centreInWindow(*sub);
        // The subtitle reaches at most 0.4 W from its centre and the panel 0.5 W, so 0.45 W lands
        // on bare panel beside the text.
        ui::Color panel = shot->pixelAt(int((panelPoint.x - 0.45 * W) * s), int(panelPoint.y * s));
        EXPECT_GT(panel.r, 0.8);
        EXPECT_LT(panel.b, 0.3);
        saveSnapshot(*window_, std::string("alert-popup-") + fam.device + ".png");

        // Removes this dialog before the next device is selected, so that no overlay of the old
        // screen is left for the next pass.
        clearOverlays();
    }
}

TEST_F(KxPopupDialogTest, NoTitleAndOneButton) {
    makeWindow();
    auto d = show(std::nullopt, "New episode is out! Watch it now?", {"OK"});
    // Without a title both views still exist and can be asked for, but they are not added to the
    // dialog.
    EXPECT_EQ(d->titleLabel()->superview(), nullptr);
    EXPECT_EQ(d->lineView()->superview(), nullptr);
    EXPECT_EQ(d->titleLabel()->frame().height(), 0);
    // Gives 55 instead of the 85 that a dialog with a title would have: the 30 points of the
    // title's height fall away and the fixed gaps stay.
    EXPECT_EQ(d->subtitleLabel()->frame().y(), 0.1 * 150 + 40);
    EXPECT_EQ(d->button2(), nullptr);
    // A single button is centred on the 280-point panel instead of standing at the left edge.
    EXPECT_DOUBLE_EQ(d->button1()->frame().midX(), 280.0 / 2);
    EXPECT_EQ(d->button1()->title(), "OK");
    // A third text is never shown.
    auto three = show("Three", "Pick one", {"A", "B", "C"});
    // Counts the button views themselves, since the accessors could hide a third one.
    int buttons = 0;
    for (auto& v : three->subviews())
        if (dynamic_cast<ui::Button*>(v.get())) ++buttons;
    EXPECT_EQ(buttons, 2);
}

TEST_F(KxPopupDialogTest, LongTitleShrinksAndLongSubtitleGrowsThePanel) {
    makeWindow();
    auto shortOne = show("Hi", "One line.", {"YES", "NO"});
    // Both dialogs are up at the same time on the same window, so the differences below come from
    // their texts alone. The line breaks force three lines whatever the font measures.
    auto longOne = show("A remarkably long title that cannot fit", "One line.\nTwo lines.\nThree lines.", {"YES", "NO"});
    EXPECT_EQ(shortOne->titleLabel()->font().pointSize(), 25);
    double shrunk = longOne->titleLabel()->font().pointSize();
    EXPECT_LT(shrunk, 25);
    // The buttons take the fitted size of the title and not the design size, so a long title makes
    // their captions smaller too.
    EXPECT_EQ(longOne->button1()->titleLabel()->font().pointSize(), shrunk);
    EXPECT_EQ(longOne->button2()->titleLabel()->font().pointSize(), shrunk);
    EXPECT_GT(longOne->subtitleLabel()->frame().height(), shortOne->subtitleLabel()->frame().height());
    EXPECT_GT(longOne->button1()->frame().y(), shortOne->button1()->frame().y());
    EXPECT_GT(longOne->bounds().height(), shortOne->bounds().height());
}

TEST_F(KxPopupDialogTest, TouchDownOnSecondButtonReportsOnceAndTheDialogIsGone) {
    makeWindow();
    // Weak pointers let the test watch both objects without keeping them alive, which would spoil
    // the checks at the end.
    std::weak_ptr<KxAlertPopupDialog> weak;
    std::weak_ptr<KxVeilpane> weakOverlay;
    {
        auto d = show("Child Mode", "Do you want to use this app in Child Mode?", {"YES", "NO"});
        weak = d;
        weakOverlay = d->popup();
    }  // the caller lets go: the dialog keeps itself while shown
    // Lets the slide-up finish, because the touch point is computed from where the button stands
    // after it.
    foundation::RunLoop::main().runFor(0.45);
    ASSERT_FALSE(weak.expired());
    ui::Point p = centreInWindow(*weak.lock()->button2());

    window_->touchDown(p);  // reported on touch-down, not on lift
    ASSERT_EQ(recorder_->reports.size(), 1u);
    EXPECT_EQ(recorder_->reports[0].index, 1);
    EXPECT_EQ(recorder_->reports[0].tag, 34);
    // The report comes before the removal: during the call the dialog is still in the window, and
    // right after it the overlay is gone.
    EXPECT_TRUE(recorder_->reports[0].stillShown);
    // Gone at once, without a slide-down.
    ASSERT_FALSE(weakOverlay.expired());
    EXPECT_EQ(weakOverlay.lock()->superview(), nullptr);
    EXPECT_TRUE(KxVeilpane::allActiveWindowViews().empty());
    // The finger is still down although its button has been removed. Neither lifting it nor a new
    // tap at the same spot may produce a second report.
    window_->touchUp(p);
    window_->tap(p);
    EXPECT_EQ(recorder_->reports.size(), 1u);
    // Removal from the window is immediate, but the objects may still be held by pending work, so
    // the loop has to drain before they are expected to be destroyed.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(weakOverlay.expired());
    EXPECT_EQ(window_->subviews().size(), 1u);  // the root screen only
}

TEST_F(KxPopupDialogTest, DelegateIsHeldWhileShownAndOptional) {
    makeWindow();
    int told = 0;
    struct Counter : KxPopupDialogDelegate {
        int* n;
        explicit Counter(int* n) : n(n) {}
        // Adds index + 1, so that the first button, index 0, can be told apart from no call at
        // all.
        void dialog(KxPopupDialog&, int32_t index) override { *n += index + 1; }
    };
    std::weak_ptr<KxAlertPopupDialog> weak;
    {
        auto d = std::make_shared<KxAlertPopupDialog>("Question", "First button?");
        d->setButtons({"YES", "NO"});
        d->setDelegate(std::make_shared<Counter>(&told));  // only the dialog holds it
        d->showDialog();
        weak = d;
    }
    foundation::RunLoop::main().runFor(0.45);
    window_->touchDown(centreInWindow(*weak.lock()->button1()));
    EXPECT_EQ(told, 1);  // index 0
    window_->touchUp(ui::Point{});
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());

    // A delegate that does not answer, or none: the dialog still closes.
    for (bool withDelegate : {true, false}) {
        auto d = std::make_shared<KxAlertPopupDialog>("Question", "Close?");
        d->setButtons({"OK"});
        // The base class can be used as it is; its own handler simply does not record anything
        // here.
        if (withDelegate) d->setDelegate(std::make_shared<KxPopupDialogDelegate>());
        d->showDialog();
        foundation::RunLoop::main().runFor(0.45);
        // The point is taken while the pointer is still held. After the reset only the shown
        // dialog keeps itself, and closing it must free it.
        ui::Point p = centreInWindow(*d->button1());
        weak = d;
        d.reset();
        window_->touchDown(p);
        window_->touchUp(p);
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(weak.expired());
        EXPECT_TRUE(KxVeilpane::allActiveWindowViews().empty());
    }
}

TEST_F(KxPopupDialogTest, WithoutKeyWindowNothingIsShownOrKept) {
    std::weak_ptr<KxAlertPopupDialog> weak;
    {
        // No window was made in this test, so there is none for the overlay to go on. The dialog
        // must then not keep itself either, or nothing would ever release it.
        auto d = std::make_shared<KxAlertPopupDialog>("Title", "Subtitle");
        d->setButtons({"OK"});
        d->showDialog();
        EXPECT_FALSE(d->isShown());
        weak = d;
    }
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(KxPopupDialogTest, MissingSkinsStillBuildAPanel) {
    // With an empty resource folder no image name can be found. The cache is cleared too, since
    // images loaded earlier would still answer to their names.
    zbtest::TempDir empty;
    foundation::AppHome::setResources(empty.path());
    ui::Image::clearNamedCache();
    makeWindow();
    auto d = show("Title", "Subtitle", {"A", "B"});
    // Panel and buttons take their sizes from the images, so without them the width and the button
    // size are 0. The dialog still counts as shown and its buttons exist.
    EXPECT_EQ(d->bounds().width(), 0);
    EXPECT_EQ(d->button1()->frame().size, (ui::Size{0, 0}));
    EXPECT_TRUE(d->isShown());
}

class TapRecorder : public KxTapAlertViewDelegate {
public:
    void tapAlertViewDidClose(KxTapAlertView& v) override {
        ++closed;
        hadSuperview = v.superview() != nullptr;
    }
    int closed = 0;
    // Starts as true, so a false value proves that the callback ran and found the view already
    // removed.
    bool hadSuperview = true;
};

TEST_F(KxPopupDialogTest, TapAlertClosesOnATapAnywhere) {
    makeWindow();
    auto host = root_->viewPtr();
    // The image of 280 x 150 is centred in this frame: (320 - 280) / 2 = 20 and (480 - 150) / 2 =
    // 165.
    Rect frame = host->frame();  // (0, 0, 320, 480)
    ui::ImagePtr back = ui::Image::named("general_popup.png");
    auto tap = std::make_shared<KxTapAlertView>(frame, "Get more apps!", back, ui::Color::white(), ui::Point{});
    auto recorder = std::make_shared<TapRecorder>();
    tap->setDelegate(recorder);
    tap->setTagObject(std::string("grid"));
    EXPECT_EQ(std::any_cast<std::string>(tap->tagObject()), "grid");
    host->addSubview(tap);

    // The background image centred on whole points, the message on it.
    EXPECT_EQ(tap->backgroundView()->frame(), Rect(20, 165, 280, 150));
    // The message takes 0.9 of the image, 252 x 135. It starts at 20 + 14 = 34 and at 165 + 7.5 =
    // 172.5, which is rounded up to 173.
    Rect lf = tap->messageLabel()->frame();
    EXPECT_EQ(lf.size, (ui::Size{252, 135}));
    EXPECT_EQ(lf.origin, (ui::Point{34, 173}));
    EXPECT_EQ(tap->messageLabel()->font(), ui::Font::boldSystemFont(15));
    EXPECT_EQ(tap->messageLabel()->numberOfLines(), 3);
    // The button over the whole message reads as the message.
    EXPECT_EQ(tap->closeButton()->accessibilityLabel(), "Get more apps!");

    // From here on only the host view owns the alert, so removing it from the host has to destroy
    // it.
    std::weak_ptr<KxTapAlertView> weak = tap;
    tap.reset();
    // The point is well below the image, which ends at 165 + 150 = 315. The close button must
    // therefore cover the whole frame and not just the message.
    window_->touchDown(ui::Point{300, 460});
    EXPECT_EQ(recorder->closed, 0);  // closes when the finger lifts
    window_->touchUp(ui::Point{300, 460});
    EXPECT_EQ(recorder->closed, 1);
    // Unlike the popup dialog, this alert leaves its superview first and tells its delegate
    // afterwards. It is freed without another run of the loop.
    EXPECT_FALSE(recorder->hadSuperview);
    EXPECT_TRUE(weak.expired());
}

TEST_F(KxPopupDialogTest, TapAlertWithoutImageAndCentring) {
    skintest::selectDevice("ipad-retina");
    auto tap = std::make_shared<KxTapAlertView>(Rect(10, 20, 300, 200), "Hello", nullptr, std::nullopt,
                                                ui::Point{5, -3});
    // 0.9 of the frame, centred in the frame's size, then moved by the offset.
    EXPECT_EQ(tap->messageLabel()->frame(), Rect(15 + 5, 10 - 3, 270, 180));
    // No colour was given, so the message falls back to white; the font is twice the 15 points
    // used on phones.
    EXPECT_EQ(tap->messageLabel()->textColor(), ui::Color::white());
    EXPECT_EQ(tap->messageLabel()->font(), ui::Font::boldSystemFont(30));
    EXPECT_EQ(tap->closeButton()->frame(), Rect(10, 20, 300, 200));

    ui::View odd(Rect(0, 0, 101, 51));
    // Only the size of the frame is used and its origin is not added: (300 - 101) / 2 = 99.5 and
    // (200 - 51) / 2 = 74.5.
    KxTapAlertView::centerView(odd, Rect(10, 20, 300, 200));
    EXPECT_EQ(odd.frame(), Rect(100, 75, 101, 51));  // 99.5 and 74.5 rounded

    KxTapAlertViewSwitch sw;
    EXPECT_FALSE(sw.tagObject().has_value());
    sw.setTagObject(7);
    // The tag can hold a value of any type, but it has to be read back as exactly the type that
    // was stored, or the cast throws.
    EXPECT_EQ(std::any_cast<int>(sw.tagObject()), 7);
}

}  // namespace
