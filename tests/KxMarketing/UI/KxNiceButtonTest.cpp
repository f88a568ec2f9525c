// Skinned buttons, the underline, the info button, the text field's
// margins and the text view that passes finished taps on.
#include <gtest/gtest.h>

#include <cmath>

#include "KxMarketing/UI/KxBigAboutButton.h"
#include "KxMarketing/UI/KxNiceButton.h"
#include "KxMarketing/UI/KxTextField.h"
#include "KxMarketing/UI/UITextViewWithLinks.h"
#include "support/SkinTestSupport.h"
#include "platform/ui/ImageView.h"

using ui::Rect;

namespace {

// Adds an icon to the skin folder that the base class provides. The base set-up therefore has to
// run first, and the icon is then found by its file name like any skin.
class KxNiceButtonTest : public skintest::SkinTest {
protected:
    void SetUp() override {
        skintest::SkinTest::SetUp();
        // A 24 x 24 icon next to the skins.
        auto icon = ui::drawImage(ui::Size{24, 24}, false, 1.0, [](ui::GraphicsContext& ctx) {
            ctx.setFillColor(ui::Color::rgb255(200, 40, 40));
            ctx.fillRect(Rect(0, 0, 24, 24));
        });
        zbtest::writeFile(skintest::skinsDir() / "test-icon.png", icon->pngData());
    }
    // The plain views added to a button besides its own title and image.
    static std::vector<ui::View*> extraSubviews(ui::Button& b) {
        // The pointers are borrowed from the button and are good only as long as it lives and
        // keeps these subviews.
        std::vector<ui::View*> out;
        for (auto& v : b.subviews())
            if (v.get() != b.titleLabel() && v.get() != b.imageView()) out.push_back(v.get());
        return out;
    }
};

TEST_F(KxNiceButtonTest, IconButtonPerFamily) {
    struct Case {
        const char* device;
        const char* icon;
        Rect frame;
        Rect iconFrame;  // empty: no icon view
        double inset, fontSize;
    };
    // On phones the icon sits (44 - 24) / 2 = 10 points from the top, and the title inset is 10 +
    // 24 = 34. On the tablet the icon is at (80 - 24) / 2 = 28 from the top, and the inset is 13 +
    // 24 = 37. A missing icon file gives neither a view nor an inset, but still a usable button.
    const std::vector<Case> cases = {
        {"iphone-retina", "test-icon.png", {10, 20, 240, 44}, {10, 10, 24, 24}, 34, 18},
        {"iphone-low", "test-icon.png", {10, 20, 240, 44}, {10, 10, 24, 24}, 34, 18},
        {"ipad-retina", "test-icon.png", {10, 20, 400, 80}, {13, 28, 24, 24}, 37, 24},
        {"iphone-retina", "missing.png", {10, 20, 240, 44}, {}, 0, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.icon);
        skintest::selectDevice(c.device);
        // Forgets the images loaded for the device before, so the same names are looked up again
        // for this one.
        ui::Image::clearNamedCache();
        // The fractions of the origin are cut off, not rounded: 10.7 and 20.9 become 10 and 20,
        // where rounding would give 11 and 21.
        auto b = KxNiceButton::buttonWithText("Share", c.icon, ui::Point{10.7, 20.9});
        EXPECT_EQ(b->frame(), c.frame);
        ASSERT_TRUE(b->backgroundImage());
        auto extra = extraSubviews(*b);
        if (c.iconFrame.isEmpty()) {
            EXPECT_TRUE(extra.empty());
            EXPECT_EQ(b->titleEdgeInsets(), ui::EdgeInsets{});
        } else {
            ASSERT_EQ(extra.size(), 1u);
            EXPECT_EQ(extra[0]->frame(), c.iconFrame);
            EXPECT_EQ(b->titleEdgeInsets(), (ui::EdgeInsets{0, c.inset, 0, c.inset}));
        }
        ui::Label* t = b->titleLabel();
        EXPECT_EQ(t->text(), "Share");
        EXPECT_EQ(t->font(), ui::Font::boldSystemFont(c.fontSize));
        EXPECT_TRUE(t->adjustsFontSizeToFitWidth());
        // The factor is relative to the font, 8/18 on phones and 8/24 on the tablet, so the
        // smallest title is 8 points on both.
        EXPECT_DOUBLE_EQ(t->minimumScaleFactor() * c.fontSize, 8);
        EXPECT_EQ(b->titleColor(), ui::Color::black());
        EXPECT_EQ(b->titleShadowColor(), ui::Color::white());
        EXPECT_EQ(b->titleShadowColor(ui::ControlState::Highlighted), ui::Color::darkGray());
        // The title stays centred between the insets.
        b->layoutIfNeeded();
        EXPECT_NEAR(t->frame().midX(), c.frame.width() / 2, 0.5);
    }
}

TEST_F(KxNiceButtonTest, BigIconButtonIsAsWideAsItsCaption) {
    auto b = KxNiceButton::buttonWithText("A caption wider than its icon", "test-icon.png");
    ui::Size ts = ui::text::sizeWithFont("A caption wider than its icon", ui::Font::systemFont(12));
    // Makes sure that the caption, not the icon, decides the width; with a shorter caption the
    // sizes expected below would not apply.
    ASSERT_GT(ts.width, 24);
    // The height is the icon's 24 points plus one line of caption, and fractions are cut off only
    // after the sum.
    EXPECT_EQ(b->frame(), Rect(0, 0, std::trunc(ts.width), std::trunc(24 + ts.height)));
    auto extra = extraSubviews(*b);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0]->frame(), Rect(0, 24, std::trunc(ts.width), std::trunc(ts.height)));
    // The image view has its final frame only after a layout pass.
    b->layoutIfNeeded();
    Rect icon = b->imageView()->frame();
    EXPECT_EQ(icon.y(), 0);
    EXPECT_NEAR(icon.midX(), b->frame().width() / 2, 0.5);
}

TEST_F(KxNiceButtonTest, ExpandableButtonTakesTheBackgroundHeight) {
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        ui::Image::clearNamedCache();
        bool tablet = std::string(device) == "ipad-retina";
        auto b = KxNiceButton::buttonWithExpandableText("Continue", Rect(5, 6, 150, 40));
        // The 40 points asked for are replaced by the height of the background image, while origin
        // and width are kept.
        double h = tablet ? 80 : 44;
        EXPECT_EQ(b->frame(), Rect(5, 6, 150, h));
        EXPECT_EQ(b->backgroundImage()->leftCapWidth(), tablet ? 23 : 22);
        // Without a top cap the image has no fixed edge at the top or bottom. Since the button
        // takes the height of the image, it is stretched only sideways.
        EXPECT_EQ(b->backgroundImage()->topCapHeight(), 0);
        auto extra = extraSubviews(*b);
        ASSERT_EQ(extra.size(), 1u);
        // The caption leaves 10 points free on each side: 150 - 2 x 10 = 130.
        EXPECT_EQ(extra[0]->frame(), Rect(10, 0, 130, h));
        auto* label = dynamic_cast<ui::Label*>(extra[0]);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->font(), ui::Font::boldSystemFont(tablet ? 24 : 18));
        EXPECT_EQ(label->shadowOffset(), (ui::Size{0, 1}));
    }
}

// A font size at which `text` measures exactly `width` points in the bold
// system font (measures are whole points).
double sizeForWidth(const std::string& text, double width) {
    // The width moves in whole points as the size grows, so steps of 0.05 pt are fine enough to
    // meet most widths. The search gives up as soon as the text is too wide, because larger sizes
    // will not make it narrower.
    for (double size = 6; size < 60; size += 0.05) {
        double w = ui::text::sizeWithFont(text, ui::Font::boldSystemFont(size)).width;
        if (w == width) return size;
        if (w > width) break;
    }
    // Zero means that no size gives this width; the caller has to check for it before it makes a
    // font.
    return 0;
}

TEST_F(KxNiceButtonTest, UnderlineIsFivePercentWiderAndCentredUnderTheText) {
    const std::string text = "Privacy Policy";
    double size = sizeForWidth(text, 100);
    ASSERT_GT(size, 0);
    struct Case {
        ui::TextAlignment alignment;
        double x;
    };
    // u = 105; x0 = 50 (centred), 100 (right), 0 (left); shifted left by 2.
    for (const Case& c : {Case{ui::TextAlignment::Center, 48}, Case{ui::TextAlignment::Right, 98},
                          Case{ui::TextAlignment::Left, -2}}) {
        auto label = std::make_shared<ui::Label>(Rect(0, 0, 200, 30));
        label->setFont(ui::Font::boldSystemFont(size));
        label->setText(text);
        label->setTextAlignment(c.alignment);
        label->setTextColor(ui::Color::rgb255(21, 244, 238));
        // The same label comes back, not a copy, so the call can be wrapped around a label that is
        // being built. The line is added to it as a subview.
        EXPECT_EQ(KxNiceButton::setLabelUnderline(label), label);
        ASSERT_EQ(label->subviews().size(), 1u);
        ui::View* line = label->subviews()[0].get();
        double th = ui::text::sizeWithFont(text, label->font()).height;
        // The line lies directly below the first line of text, at the whole part of its height,
        // and takes its colour from the label.
        EXPECT_EQ(line->frame(), Rect(c.x, std::trunc(th), 105, 1));
        EXPECT_EQ(line->backgroundColor(), ui::Color::rgb255(21, 244, 238));
    }
}

TEST_F(KxNiceButtonTest, LinkButtonHasAnUnderlinedLabel) {
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        bool tablet = std::string(device) == "ipad-retina";
        auto b = KxNiceButton::buttonLinkWithExpandableText("Privacy Policy", Rect(30, 40, 220, 30));
        EXPECT_EQ(b->frame(), Rect(30, 40, 220, 30));
        auto extra = extraSubviews(*b);
        ASSERT_EQ(extra.size(), 1u);
        auto* label = dynamic_cast<ui::Label*>(extra[0]);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->frame(), Rect(10, 0, 200, 30));
        EXPECT_EQ(label->font(), ui::Font::boldSystemFont(tablet ? 20 : 14));
        EXPECT_EQ(label->textColor(), ui::Color::rgb255(49, 82, 113));
        // A label that clips would cut off whatever part of the underline reaches beyond its
        // frame.
        EXPECT_FALSE(label->clipsToBounds());
        ASSERT_EQ(label->subviews().size(), 1u);
        ui::Size ts = ui::text::sizeWithFont("Privacy Policy", label->font(), ui::Size{200, 30},
                                             label->lineBreakMode());
        Rect line = label->subviews()[0]->frame();
        EXPECT_EQ(line.width(), std::trunc(ts.width * 1.05));
        EXPECT_EQ(line.height(), 1);
        // The middle of the 200-point label is 100. Cutting off fractions makes the line slightly
        // uneven, so a point of difference is allowed.
        EXPECT_NEAR(line.midX(), 100, 1.0);
    }
    // The optional last argument replaces the default blue, and the underline has to follow it.
    auto coloured = KxNiceButton::buttonLinkWithExpandableText("Terms", Rect(0, 0, 100, 20), ui::Color::red());
    auto* label = dynamic_cast<ui::Label*>(extraSubviews(*coloured)[0]);
    EXPECT_EQ(label->subviews()[0]->backgroundColor(), ui::Color::red());
}

TEST_F(KxNiceButtonTest, InfoButtonCaptionPerFamily) {
    // The button takes its size from the image, here 300 x 100, so only the origin is passed in.
    auto image = ui::Image::blank(300, 100);
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        bool tablet = std::string(device) == "ipad-retina";
        auto b = std::make_shared<KxBigAboutButton>(ui::Point{12, 34}, image, "How to play");
        EXPECT_EQ(b->frame(), Rect(12, 34, 300, 100));
        EXPECT_TRUE(b->isExclusiveTouch());
        EXPECT_EQ(b->image(), image);
        KxLabel* caption = b->captionLabel();
        // On phones the caption ends at 18 + 124 = 142 and stays in the left half of the image; on
        // the tablet it runs to 26 + 270 = 296, almost the full width.
        EXPECT_EQ(caption->frame(), tablet ? Rect(26, 15, 270, 70) : Rect(18, 20, 124, 60));
        EXPECT_EQ(caption->font(), ui::Font::boldSystemFont(tablet ? 30 : 18));
        EXPECT_EQ(caption->textColor(), ui::Color::rgb255(50, 50, 50));
        EXPECT_EQ(caption->shadowOffset(), (ui::Size{0, 0}));

        auto longOne = std::make_shared<KxBigAboutButton>(
            ui::Point{}, image, "A much longer title for the information button that has to shrink");
        EXPECT_LT(longOne->captionLabel()->font().pointSize(), tablet ? 30 : 18);
        // Measures the shrunk title again at the caption's width, to prove that it shrank far
        // enough and not just a little.
        ui::Size fitted = ui::text::measure(longOne->captionLabel()->text(), longOne->captionLabel()->font(),
                                            tablet ? 270 : 124, ui::LineBreakMode::WordWrap);
        EXPECT_LE(fitted.height, tablet ? 70 : 60);
    }
}

TEST_F(KxNiceButtonTest, TextFieldKeepsItsMargins) {
    KxTextField field(Rect(0, 0, 200, 30));
    // A margin of 8 on both sides turns 200 into 184.
    EXPECT_EQ(field.textRectForBounds(field.bounds()), Rect(8, 0, 184, 30));
    // Only the size of the bounds counts: the origin (5, 5) is dropped, and the width becomes 100
    // - 16 = 84.
    EXPECT_EQ(field.editingRectForBounds(Rect(5, 5, 100, 40)), Rect(8, 0, 84, 40));
    EXPECT_EQ(field.contentVerticalAlignment(), ui::ContentVerticalAlignment::Center);
}

// A view that counts the touches that reach it.
class TouchCounter : public ui::View {
public:
    using ui::View::View;
    // Neither override calls the base class, so a touch that arrives here is counted and goes no
    // further.
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { ++began; }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { ++ended; }
    int began = 0, ended = 0;
};

TEST_F(KxNiceButtonTest, TextViewPassesFinishedTapsOn) {
    ui::Window& w = makeWindow();
    auto behind = std::make_shared<TouchCounter>(Rect(0, 0, 320, 480));
    w.addSubview(behind);
    auto text = std::make_shared<UITextViewWithLinks>(Rect(20, 20, 200, 100));
    text->setText("Visit our web site");
    behind->addSubview(text);
    // The point lies inside the text view, which covers 20 to 220 across and 20 to 120 down. The
    // view behind it therefore sees only what the text view hands on: the end of the touch, but
    // not its start.
    w.tap(ui::Point{50, 50});
    EXPECT_EQ(behind->began, 0);
    EXPECT_EQ(behind->ended, 1);
    // Passing the tap on must not also put the text view into editing.
    EXPECT_FALSE(text->isEditing());
}

}  // namespace
