// The year-of-birth gate: its wheel, the age rule, what an answer stores and
// tells, the Photos offer inside sharing and the hand-over elsewhere.
#include <gtest/gtest.h>

#include "KxAds/BannerAds/KxAdManager.h"
#include "PromoFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

using zbtest::PromoTest;

namespace {

// Keeps the delegate calls as short words in order of arrival, so comparing the whole list catches
// a missing or doubled call as well as a wrong one.
class GateAnswers : public KxAgeScreeningViewDelegate {
public:
    std::vector<std::string> heard;
    void okButtonPressed(KxAgeScreeningView&) override { heard.push_back("ok"); }
    void shareToPhotos(KxAgeScreeningView&) override { heard.push_back("photos"); }
    void removeAgeScreenView(KxAgeScreeningView&) override { heard.push_back("remove"); }
};

class AgeGateTest : public PromoTest {
public:
    // Builds a gate for the given location, joins it to the shared recorder and puts it in the
    // window. A test that opens several gates removes the old one itself, since nothing here does
    // so.
    std::shared_ptr<KxAgeScreeningView> open(int location) {
        auto gate = KxAgeScreeningView::create(ui::Rect(0, 0, 300, 400), nullptr, nullptr, location);
        gate->setDelegate(answers);
        window->addSubview(gate);
        return gate;
    }
    // Calls the gate's row handler directly instead of turning the wheel, which also lets a test
    // pass a row the wheel does not have.
    static void choose(KxAgeScreeningView& gate, int row) { gate.didSelectRow(*gate.picker(), row, 0); }
    static int storedAge() { return KxAgeScreeningView::getUserSelectedAge(); }

    std::shared_ptr<GateAnswers> answers = std::make_shared<GateAnswers>();
};

}  // namespace

TEST(AgeGateRows, TheWheelListsThisYearDownWithNoAnswerBetweenFifteenAndSixteenYearsAgo) {
    struct Row {
        int row;
        const char* text;
        int age;
    };
    // Rows up to 15 show 2023 minus the row. Row 16 is the "no answer" row, so later rows are
    // shifted by one: row 17 is 2023 - 16 = 2007 and age 16, row 119 is 2023 - 118 = 1905. This
    // year's row gives age 1 instead of 0, because 0 is the age of "no answer".
    const Row rows[] = {{0, "2023", 1},   {1, "2022", 1},  {13, "2010", 13}, {14, "2009", 14},
                        {15, "2008", 15}, {16, "---", 0},  {17, "2007", 16}, {119, "1905", 118}};
    for (const auto& r : rows) {
        EXPECT_EQ(KxAgeScreeningView::rowText(r.row, 2023), r.text) << r.row;
        EXPECT_EQ(KxAgeScreeningView::ageOfRow(r.row, 2023), r.age) << r.row;
    }
}

TEST_F(AgeGateTest, TheGateOpensOnNoAnswerWithOkDisabledAndQueuesTheQuestionEvent) {
    auto gate = open(KxAgeScreeningView::Newsletter);
    EXPECT_EQ(gate->currentYear(), 2023) << "the tests' clock is in November 2023";
    EXPECT_EQ(gate->picker()->numberOfRowsInComponent(0), 120);
    // The wheel starts on the "---" row, which is why OK has to start disabled: there is no age to
    // store yet.
    EXPECT_EQ(gate->picker()->selectedRowInComponent(0), 16);
    EXPECT_FALSE(gate->button()->isEnabled());
    EXPECT_DOUBLE_EQ(gate->button()->alpha(), 0.4);
    EXPECT_EQ(appEvents("sharing-question"), std::vector<std::string>{"sharing-question game-features"});

    choose(*gate, 3);
    EXPECT_TRUE(gate->button()->isEnabled());
    EXPECT_DOUBLE_EQ(gate->button()->alpha(), 1.0);
    choose(*gate, 200);  // beyond the wheel: ignored
    EXPECT_TRUE(gate->button()->isEnabled());
    // Row 200 is past the 120 rows, so the answer from row 3 stays: 2020, age 3.
    EXPECT_EQ(gate->selectedAge(), 3);
    // Going back to the "---" row takes the answer away again, so the button returns to its first
    // state and does not stay enabled once used.
    choose(*gate, 16);
    EXPECT_FALSE(gate->button()->isEnabled());
    EXPECT_DOUBLE_EQ(gate->button()->alpha(), 0.4);
}

TEST_F(AgeGateTest, AnAnswerStoresTheAgeSetsTheConsentAndTellsTheCaller) {
    struct Case {
        int row;
        int age;
        std::int64_t consent;
        const char* p1;
        const char* heard;
    };
    // The rule turns between 13 and 14: up to 13 the consent is 2, the event says "no" and the
    // caller hears "remove"; from 14 the consent is 1, the event says "yes" and the caller hears
    // "ok". These cases use the newsletter location; inside sharing a young age takes another
    // path.
    const Case cases[] = {{0, 1, 2, "no", "remove"}, {13, 13, 2, "no", "remove"}, {14, 14, 1, "yes", "ok"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // Both stored values are cleared before each round, otherwise the previous round's answer
        // could satisfy the checks without this gate storing anything.
        foundation::UserDefaults::standard().removeObjectForKey("user_selected_age");
        foundation::UserDefaults::standard().removeObjectForKey("kxagresponse");
        answers->heard.clear();
        auto gate = open(KxAgeScreeningView::Newsletter);
        choose(*gate, c.row);
        tap(gate->button());
        EXPECT_EQ(storedAge(), c.age);
        EXPECT_EQ(KxAdManager::getAgeGateResponse(), c.consent);
        EXPECT_EQ(answers->heard, std::vector<std::string>{c.heard});
        auto enabled = appEvents("sharing-enabled");
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(enabled.empty());
        EXPECT_EQ(enabled.back(), std::string("sharing-enabled game-features ") + c.p1);
        gate->removeFromSuperview();
    }
}

TEST_F(AgeGateTest, UnderFourteenInsideSharingTheGateOffersThePhotoAlbum) {
    // The location decides what a young answer leads to: here the gate stays open with an offer,
    // where the newsletter gate calls "remove" at once.
    auto gate = open(KxAgeScreeningView::Sharing);
    bool made = false;
    // The maker captures a local by reference, so it must not be called after this test's scope
    // ends. It notes whether the gate passed the expected text and icon name.
    gate->setPhotosButtonMaker([&made](const std::string& text, const std::string& icon) {
        made = text == "Photos" && icon == "share_button_photos_icon.png";
        auto b = std::make_shared<ui::Button>(ui::Rect(0, 0, 200, 42));
        b->setTitle(text);
        return b;
    });
    // The pointer is taken before the tap and read after the wheel has left its superview, so the
    // gate must keep the picker alive even when it is no longer shown.
    auto* picker = gate->picker();
    choose(*gate, 5);
    // The first tap answers the age question and swaps the content. From then on button() gives
    // the Photos button, so the same call further down taps a different button and reports
    // "photos".
    tap(gate->button());
    EXPECT_TRUE(answers->heard.empty()) << "nothing is handed over yet";
    EXPECT_EQ(picker->superview(), nullptr) << "the wheel left";
    EXPECT_TRUE(made);
    EXPECT_EQ(gate->button()->title(), "Photos");
    EXPECT_EQ(gate->titleLabel()->text(), "Sharing is not available but you can save your video to:");
    EXPECT_GT(gate->button()->frame().minY(), gate->titleLabel()->frame().maxY());
    tap(gate->button());
    EXPECT_EQ(answers->heard, std::vector<std::string>{"photos"});
    EXPECT_EQ(storedAge(), 5);
}

// The wheel's rows read in the system font of 26 pt on a phone and 30 pt on
// a tablet: the height of the chosen row's digits, drawn in black in the
// middle band, is that of the font's figures (about 0.73 of its size).
TEST_F(AgeGateTest, TheWheelsRowsAreInTheSystemFontOf26PointsOnAPhoneAnd30OnATablet) {
    struct Case {
        const char* device;
        double points;
    };
    for (const Case& c : {Case{"iphone-retina", 26}, Case{"ipad", 30}}) {
        SCOPED_TRACE(c.device);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        auto gate = open(KxAgeScreeningView::Newsletter);
        // Row 17 reads "2007". The opening row, "---", has no digits to measure.
        gate->picker()->selectRow(17, 0);
        // At scale 1 a pixel is a point, so the measured height can be compared with the font size
        // directly.
        auto image = ui::Renderer::snapshot(*gate->picker(), 1);
        ASSERT_TRUE(image);
        int top = -1, bottom = -1;
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x) {
                const ui::Color p = image->pixelAt(x, y);
                // Skips pixels that are mostly transparent or not close to black, so paler drawing
                // does not stretch the measured span.
                if (p.a < 0.5 || p.r > 0.25 || p.g > 0.25 || p.b > 0.25) continue;
                // The scan goes from top to bottom: the first dark pixel fixes the top, and the
                // last one found leaves the bottom.
                if (top < 0) top = y;
                bottom = y;
            }
        ASSERT_GE(top, 0) << "the chosen row in black";
        const double figures = bottom - top + 1;
        // For 26 points the bounds are 17.16 to 20.8 pixels, for 30 points 19.8 to 24. At 0.73 of
        // the size the digits are about 19 and 22 pixels high, so swapping the two sizes would
        // fail on both devices.
        EXPECT_GE(figures, 0.66 * c.points);
        EXPECT_LE(figures, 0.8 * c.points);
        gate->removeFromSuperview();
    }
}

TEST_F(AgeGateTest, ClosingStoresNothingAndTheGridSwitchesTheGate) {
    auto gate = open(KxAgeScreeningView::Sharing);
    // Row 20 is a real answer, age 19, so the zeros below show that closing drops a choice already
    // made on the wheel.
    choose(*gate, 20);
    tap(gate->closeButton());
    EXPECT_EQ(answers->heard, std::vector<std::string>{"remove"});
    EXPECT_EQ(storedAge(), 0);
    EXPECT_EQ(KxAdManager::getAgeGateResponse(), 0);
    EXPECT_TRUE(appEvents("sharing-enabled").empty());

    EXPECT_FALSE(KxAgeScreeningView::showAgeScren()) << "\"ageScreen\" absent";
    grid->setAgeScreenEnabled(true);
    EXPECT_TRUE(KxAgeScreeningView::showAgeScren());
    grid->setAgeScreenEnabled(false);
    EXPECT_FALSE(KxAgeScreeningView::showAgeScren());
}
