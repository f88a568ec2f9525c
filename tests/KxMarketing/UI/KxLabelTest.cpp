// Shrink-to-fit labels, the font fitting and the decorated labels.
#include <gtest/gtest.h>

#include <cmath>

#include "KxMarketing/UI/KxBorderLabel.h"
#include "KxMarketing/UI/KxLabel.h"
#include "KxMarketing/UI/KxQuorvelLabel.h"
#include "KxMarketing/UI/KxShadowLabel.h"
#include "KxMarketing/UI/KxStringFontFitting.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"

using ui::Font;
using ui::LineBreakMode;
using ui::Rect;
using ui::Size;

namespace {

// Copies the current profile and changes just the languages, so the device stays as it was. The
// selection is global and lasts until another one is made, also across tests.
void setLanguage(const std::string& lang) {
    auto p = foundation::DeviceProfile::current();
    p.preferredLanguages = {lang};
    foundation::DeviceProfile::select(p);
}

// Measures with the same word wrapping that the labels under test use, since another break mode
// could give another number of lines.
double wrappedHeight(const std::string& text, double size, double width) {
    return ui::text::measure(text, Font::systemFont(size), width, LineBreakMode::WordWrap).height;
}

const std::string kText = "Would you like to hear Zibbo talk again today?";
constexpr double kWidth = 200;

// A height at which kText fits at 21 pt but not at 22 pt, wrapped to kWidth.
double heightFittingAt21() {
    // The box gets exactly the height of the text at 21 pt. Were the two heights equal, 22 pt
    // would fit as well and the expected size below would be wrong, so the helper checks this
    // first.
    double h21 = wrappedHeight(kText, 21, kWidth);
    double h22 = wrappedHeight(kText, 22, kWidth);
    EXPECT_LT(h21, h22) << "the text must wrap differently at 21 and 22 pt";
    return h21;
}

// Every test of this suite runs once for each label class in the list. The bodies name the class
// only as TypeParam, so both classes are held to the same fitting rules.
template <class L>
class ShrinkTest : public testing::Test {};
using Labels = testing::Types<KxLabel, KxQuorvelLabel>;
TYPED_TEST_SUITE(ShrinkTest, Labels);

TYPED_TEST(ShrinkTest, ShrinksToTheRuleAndGrowsBackFromTheDesignSize) {
    setLanguage("en");
    double h = heightFittingAt21();
    auto label = std::make_shared<TypeParam>(Rect(0, 0, kWidth, h));
    // With 0 there is no limit on the number of lines, which leaves the height of the frame as the
    // limit that makes the text shrink.
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setFont(Font::systemFont(25));
    EXPECT_EQ(label->preferredFontSize(), 25);

    label->setText(kText);
    label->adjustFontSizeToFit();
    // Starting at 25, the sizes 24, 23 and 22 are still too high for the box and 21 is the first
    // that fits. Only the font changes; the preferred size stays at 25 so that a later fit knows
    // where to begin.
    EXPECT_EQ(label->font().pointSize(), 21);
    EXPECT_EQ(label->preferredFontSize(), 25);
    EXPECT_EQ(label->font().fontName(), "System");

    // Called again with the same text: the same answer, from 25 again.
    label->adjustFontSizeToFit();
    EXPECT_EQ(label->font().pointSize(), 21);

    // The short text fits at the design size. A fit that began at the current 21 pt could only
    // stay there or shrink, so 25 proves that it begins at the preferred size.
    label->setText("Hi!");
    label->adjustFontSizeToFit();
    EXPECT_EQ(label->font().pointSize(), 25);
    EXPECT_EQ(label->preferredFontSize(), 25);
}

TYPED_TEST(ShrinkTest, AFittingTextLeavesTheFontUntouched) {
    setLanguage("en");
    // Counts the calls of the virtual setFont, including those that the label's own fitting makes.
    // The counter is set to zero after the set-up below, because choosing the bold font already
    // counts as one.
    struct Counting : TypeParam {
        int sets = 0;
        void setFont(const Font& f) override {
            ++sets;
            TypeParam::setFont(f);
        }
    };
    auto label = std::make_shared<Counting>();
    label->setFrame(Rect(0, 0, 300, 100));
    label->setFont(Font::boldSystemFont(25));
    label->setText("Short");
    label->sets = 0;
    label->adjustFontSizeToFit();
    EXPECT_EQ(label->sets, 0);
    EXPECT_EQ(label->font().pointSize(), 25);

    // An empty text needs no room, so even a frame of 1 x 1 must not cause a font change.
    label->setText("");
    label->setFrame(Rect(0, 0, 1, 1));
    label->adjustFontSizeToFit();
    EXPECT_EQ(label->sets, 0);
}

TYPED_TEST(ShrinkTest, LongWordsShrinkFurtherExceptInHanLanguages) {
    const std::string text = "Supercalifragilisticexpialidocious";
    Font f = Font::systemFont(25);
    // Wide enough for the word at 14 pt but not at 15; tall enough for any
    // wrapping, so only the per-word rule can shrink it.
    double width = ui::text::sizeWithFont(text, f.fontWithSize(14)).width;
    // Measures are whole points, so 14 and 15 pt could come out equally wide. The test would then
    // expect the wrong size, and stops here instead.
    ASSERT_GT(ui::text::sizeWithFont(text, f.fontWithSize(15)).width, width);
    struct Case {
        const char* language;
        double expected;
    };
    // The region in de-AT must not hide the language. In the three Han cases the word may be
    // broken anywhere, so the 25 pt font stays although the word is wider than the label.
    for (Case c : {Case{"en", 14}, Case{"de-AT", 14}, Case{"ja", 25}, Case{"zh-Hans", 25}, Case{"ko", 25}}) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        auto label = std::make_shared<TypeParam>(Rect(0, 0, width, 1000));
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setFont(f);
        label->setText(text);
        label->adjustFontSizeToFit();
        EXPECT_EQ(label->font().pointSize(), c.expected);
    }
    // Without word wrapping the rule does not apply.
    setLanguage("en");
    // Same text, width and height as in the cases above; only the break mode differs, so the 25 pt
    // result is due to that alone.
    auto label = std::make_shared<TypeParam>(Rect(0, 0, width, 1000));
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::CharWrap);
    label->setFont(f);
    label->setText(text);
    label->adjustFontSizeToFit();
    EXPECT_EQ(label->font().pointSize(), 25);
}

TYPED_TEST(ShrinkTest, LanguageTests) {
    struct Case {
        const char* language;
        bool western;
        bool han;
    };
    // The two answers are not opposites: Russian and Arabic are neither Western nor Han. No case
    // here is both.
    for (Case c : {Case{"en", true, false}, Case{"tr", true, false}, Case{"ru", false, false},
                   Case{"ar-SA", false, false}, Case{"zh-Hant", false, true}, Case{"ja", false, true},
                   Case{"ko-KR", false, true}}) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        TypeParam label;
        EXPECT_EQ(label.isWesternLanguage(), c.western);
        EXPECT_EQ(label.isHanCharacterBasedLanguage(), c.han);
        // The first font is for Western languages and the second for all the others, so Russian
        // gets 14 pt just as Japanese does. The chosen font also sets the preferred size, from
        // which later fits start.
        label.setWesternLanguageFont(Font("Georgia", 12), Font::systemFont(14));
        EXPECT_EQ(label.font().pointSize(), c.western ? 12 : 14);
        EXPECT_EQ(label.preferredFontSize(), c.western ? 12 : 14);
    }
    // The last case left Korean selected, and that would carry over into the tests that follow.
    setLanguage("en");
}

TEST(KxStringFontFittingTest, StopsAtOnePointAndNeverBelow) {
    const std::string word = "Wwwwwwwwwwwwwwwwwwww";
    Font f = Font::systemFont(25);
    // Nothing fits a width of 1 pt: one point at a time down to 1 pt.
    Font r = KxStringFontFitting::computeMaxFontSizeForFont(word, f, 1.0);
    // The call with a plain width fits word by word, while the one with a Size fits the height of
    // the wrapped text. Both must end at 1 pt even though the text still does not fit, or the loop
    // would run on to sizes of zero and below.
    EXPECT_EQ(r.pointSize(), 1);
    Font byHeight = KxStringFontFitting::computeMaxFontSizeForFont(word, f, Size{1, 1}, LineBreakMode::WordWrap);
    EXPECT_EQ(byHeight.pointSize(), 1);
    // A font already at 1 pt (or smaller) is answered as it is.
    EXPECT_EQ(KxStringFontFitting::computeMaxFontSizeForFont(word, f.fontWithSize(1), 1.0).pointSize(), 1);
    // A size below the floor is not raised to 1 either: 0.5 goes in and 0.5 comes out.
    EXPECT_EQ(KxStringFontFitting::computeMaxFontSizeForFont(word, f.fontWithSize(0.5), Size{1, 1},
                                                             LineBreakMode::WordWrap)
                  .pointSize(),
              0.5);
    // An empty text measures 0 and keeps the font.
    EXPECT_EQ(KxStringFontFitting::computeMaxFontSizeForFont("", f, Size{1, 1}, LineBreakMode::WordWrap).pointSize(),
              25);
    // Blanks and line breaks separate words, so this text has no word to measure and the width of
    // 1 pt never matters.
    EXPECT_EQ(KxStringFontFitting::computeMaxFontSizeForFont("  \n ", f, 1.0).pointSize(), 25);
}

TEST(KxStringFontFittingTest, WordFittingCarriesTheSizeOver) {
    Font f = Font::systemFont(30);
    std::string a = "aaaaaaaa", b = "bb";
    // The width is taken from the long word at 20 pt, so the expected size holds whatever the
    // metrics of the font are.
    double width = ui::text::sizeWithFont(a, f.fontWithSize(20)).width;
    // "a..." needs 20 pt; the short word after it keeps that size.
    EXPECT_EQ(KxStringFontFitting::computeMaxFontSizeForFont(a + "\t" + b, f, width).pointSize(), 20);
    // Here the short word comes first and fits at 30 pt, and the long one then brings the size
    // down to 20. The three bytes are the ideographic space U+3000, which must separate words just
    // as the tab does.
    EXPECT_EQ(KxStringFontFitting::computeMaxFontSizeForFont(b + "\xe3\x80\x80" + a, f, width).pointSize(), 20);
}

TEST(KxBorderLabelTest, FamilyConstantsAndOutlineUnderTheFill) {
    // The label picks its font and border from the device profile while it is constructed, so the
    // profile has to be selected first.
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad"));
    KxBorderLabel tablet;
    EXPECT_EQ(tablet.font().pointSize(), 36);
    EXPECT_EQ(tablet.borderSize(), 20);
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
    auto label = std::make_shared<KxBorderLabel>(Rect(0, 0, 200, 60));
    EXPECT_EQ(label->font().pointSize(), 29);
    EXPECT_EQ(label->borderSize(), 15);
    EXPECT_TRUE(label->font().isBold());
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
    // A centred "I" is a single upright stroke, so the middle of the 200-point label lies on the
    // fill and the points to its left cross the outline.
    label->setText("I");
    label->setBorderSize(8);
    auto root = std::make_shared<ui::View>(Rect(0, 0, 200, 60));
    root->setBackgroundColor(ui::Color::white());
    root->addSubview(label);
    // At scale 1.0 one pixel is one point, so the coordinates below can be read straight from the
    // layout.
    auto shot = ui::Renderer::snapshot(*root, 1.0);
    // The middle of the "I" keeps the text colour; beside it lies the outline.
    ui::Color mid = shot->pixelAt(100, 30);
    EXPECT_NEAR(mid.r * 255, 49, 3);
    EXPECT_NEAR(mid.b * 255, 113, 3);
    // Scans the ten pixels left of the middle and stops at the first one close to the outline
    // colour. A search is used because the exact edge depends on the width of the glyph.
    bool outline = false;
    for (int x = 90; x < 100 && !outline; ++x) {
        ui::Color c = shot->pixelAt(x, 30);
        outline = std::fabs(c.r * 255 - 120) < 4 && std::fabs(c.b * 255 - 211) < 4;
    }
    EXPECT_TRUE(outline);
    // Drawing the outline must not leave its colour behind as the label's text colour.
    EXPECT_EQ(label->textColor(), ui::Color::rgb255(49, 82, 113));
}

TEST(KxShadowLabelTest, WhiteBoldShrinkingLabelWithAShadow) {
    auto label = std::make_shared<KxShadowLabel>(Rect(0, 0, 120, 40));
    EXPECT_EQ(label->font().pointSize(), 18);
    EXPECT_TRUE(label->font().isBold());
    EXPECT_EQ(label->textColor(), ui::Color::white());
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    label->setText("O");
    label->setTextAlignment(ui::TextAlignment::Center);
    auto root = std::make_shared<ui::View>(Rect(0, 0, 120, 40));
    // Background and white text both have full blue, so a pixel with less blue can only come from
    // the shadow.
    root->setBackgroundColor(ui::Color::rgb(0.5, 0.5, 1.0));
    root->addSubview(label);
    auto shot = ui::Renderer::snapshot(*root, 1.0);
    // Somewhere the shadow darkens the background below the glyph.
    int darker = 0;
    // Covers 40 x 25 = 1000 pixels around the centred glyph; a few dark ones would not be enough
    // to pass.
    for (int x = 40; x < 80; ++x)
        for (int y = 10; y < 35; ++y)
            if (shot->pixelAt(x, y).b < 0.9) ++darker;
    EXPECT_GT(darker, 10);
}

}  // namespace
