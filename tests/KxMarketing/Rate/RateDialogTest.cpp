// The rate dialog on its overlay: stars, the App Store and comment screens,
// the close button's events, the keyboard lift, and what the controller
// records when it ends.
#include <gtest/gtest.h>

#include <string>

#include "KxMarketing/Rate/KxRateThisAppView.h"
#include "RateFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"

using zbtest::RateTest;

namespace {

// Counts the two ways a dialog can report back. answersPrevent stands for whether the optional
// callback is implemented, so one class can play both kinds of delegate.
class CountingDelegate : public KxRateThisAppDelegate {
public:
    int finished = 0;
    int prevented = 0;
    bool answersPrevent = false;
    void userFinishedRatingApp() override { ++finished; }
    bool respondsToRateThisAppDidPreventRateAppLinkOpen() const override { return answersPrevent; }
    void rateThisAppDidPreventRateAppLinkOpen() override { ++prevented; }
};

using Events = std::vector<std::pair<std::string, nlohmann::json>>;

class RateDialogTest : public RateTest {
public:
    void SetUp() override {
        RateTest::SetUp();
        showWindow();
    }
    // Shows the dialog for application "42" and lets the opening animation run. The reference is
    // to a view the controller hands out, so use it only while the dialog is up; after settle()
    // the tests look at the controller, the delegate and the stored values instead.
    KxRateThisAppView& show() {
        auto& rate = KxRateThisApp::sharedRateApp();
        rate.showUserApplicationRateDialog(delegate, "42");
        foundation::RunLoop::main().runFor(0.5);
        return *rate.dialog();
    }
    // The index counts from 0 while ratings count from 1: index 0 gives rating 1, index 4 gives
    // rating 5. An index outside the row throws.
    void tapStar(KxRateThisAppView& dialog, size_t index) { tap(dialog.starsView()->stars().at(index).get()); }
    // Ends the overlay's slide-down.
    static void settle() { foundation::RunLoop::main().runFor(0.5); }

    // Owned by the fixture for the whole test, so the counts can still be read after the dialog
    // has gone.
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
};

}  // namespace

TEST_F(RateDialogTest, OneStarAndOkLeadToTheCommentScreenAndSendEndsTheDialogAsADecline) {
    KxRateThisAppView& dialog = show();
    EXPECT_TRUE(KxRateThisApp::isShown());
    ASSERT_TRUE(dialog.viewRateAppButton()->isHidden()) << "OK waits for a star";
    tapStar(dialog, 0);
    EXPECT_FALSE(dialog.viewRateAppButton()->isHidden());
    EXPECT_EQ(dialog.lastStarRating(), 1);
    tap(dialog.viewRateAppButton());
    ASSERT_NE(dialog.viewRateComment(), nullptr);
    EXPECT_FALSE(dialog.viewRateComment()->isHidden());
    EXPECT_TRUE(dialog.viewRateApp()->isHidden());
    // The stars are stored on OK, before the comment is sent, so closing the next screen does not
    // lose them.
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("kxrta_stars"), 1);

    // SEND follows the comment; the field took the keyboard by itself.
    EXPECT_FALSE(dialog.viewRateCommentButton()->isEnabled());
    EXPECT_TRUE(dialog.viewRateCommentText()->isFirstResponder());
    dialog.viewRateCommentText()->insertText("m");
    EXPECT_TRUE(dialog.viewRateCommentButton()->isEnabled());
    // Deleting the only letter must disable SEND again: the button follows the current text, not
    // the mere fact that something was typed.
    dialog.viewRateCommentText()->deleteBackward();
    EXPECT_FALSE(dialog.viewRateCommentButton()->isEnabled());
    dialog.viewRateCommentText()->insertText("meh");
    tap(dialog.viewRateCommentButton());
    settle();

    EXPECT_FALSE(KxRateThisApp::isShown());
    EXPECT_EQ(KxRateThisApp::sharedRateApp().rateAppView(), nullptr);
    // A sent comment counts as a decline, so the count goes from nothing to 1 and the user may be
    // asked again later.
    EXPECT_EQ(properties()["didUserRateApp"], 1);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_TRUE(opened->empty());
    // The whole list is compared, so an extra "close" event when SEND takes the dialog down would
    // fail here.
    EXPECT_EQ(events(), (Events{{"Rate2RatingScr", {{"action", "rate"}, {"rating", "1"}}},
                                {"Rate2CommentScr", {{"action", "sent"}}}}));
}

TEST_F(RateDialogTest, FiveStarsLeadToTheStoreScreenAndRateOpensTheReviewLink) {
    KxRateThisAppView& dialog = show();
    tapStar(dialog, 4);
    EXPECT_EQ(dialog.lastStarRating(), 5);
    tap(dialog.viewRateAppButton());
    ASSERT_NE(dialog.viewRateAppInStore(), nullptr);
    EXPECT_FALSE(dialog.viewRateAppInStore()->isHidden());
    tap(dialog.viewRateAppInStoreButton());
    settle();
    // The fixture's link ends in the %@ placeholder, which is filled with the "42" given in
    // show().
    EXPECT_EQ(*opened, std::vector<std::string>{"https://store.example/review?id=42"});
    // A positive answer stores 3 at once, the same value that three declines reach, so the
    // question does not come back.
    EXPECT_EQ(properties()["didUserRateApp"], 3);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(events(), (Events{{"Rate2RatingScr", {{"action", "rate"}, {"rating", "5"}}},
                                {"Rate2StoreScr", {{"action", "rate"}}}}));
}

TEST_F(RateDialogTest, ADelegateThatPreventsTheLinkHearsOfItInsteadOfTheEnd) {
    delegate->answersPrevent = true;
    KxRateThisApp::sharedRateApp().setCanOpenExternalLinks(false);
    KxRateThisAppView& dialog = show();
    tapStar(dialog, 4);
    tap(dialog.viewRateAppButton());
    tap(dialog.viewRateAppInStoreButton());
    settle();
    EXPECT_TRUE(opened->empty());
    EXPECT_EQ(delegate->prevented, 1);
    EXPECT_EQ(delegate->finished, 0);
    // The answer is recorded as positive although no link was opened: preventing the link changes
    // who is told, not what is stored.
    EXPECT_EQ(properties()["didUserRateApp"], 3);
}

// Each case brings the dialog to one screen through reach; the shared loop then closes it and
// compares events, count and stars. Whatever the screen, closing counts as a decline, even after
// five stars and OK.
TEST_F(RateDialogTest, TheCloseButtonReportsTheScreenItClosesAndRecordsADecline) {
    struct Case {
        const char* what;
        std::function<void(RateDialogTest&, KxRateThisAppView&)> reach;
        Events events;
        // 0 also stands for a key that was never written, which is what closing before OK must
        // leave behind.
        std::int64_t storedStars;
    };
    const Case cases[] = {
        {"no star", [](RateDialogTest&, KxRateThisAppView&) {}, {{"Rate2RatingScr", {{"action", "close"}}}}, 0},
        {"a star but no OK", [](RateDialogTest& t, KxRateThisAppView& d) { t.tapStar(d, 2); },
         {{"Rate2RatingScr", {{"action", "rated but closed"}}}}, 0},
        {"the store screen",
         [](RateDialogTest& t, KxRateThisAppView& d) {
             t.tapStar(d, 4);
             t.tap(d.viewRateAppButton());
         },
         {{"Rate2RatingScr", {{"action", "rate"}, {"rating", "5"}}}, {"Rate2StoreScr", {{"action", "close"}}}}, 5},
        {"the comment screen",
         [](RateDialogTest& t, KxRateThisAppView& d) {
             t.tapStar(d, 1);
             t.tap(d.viewRateAppButton());
             // The lift took the close button above the screen: a touch on
             // the background hides the keyboard first.
             foundation::RunLoop::main().runFor(0.3);
             // Two points in from the left and bottom edges, so the touch lands on the background
             // and not on the dialog.
             t.window->tap(ui::Point{2, t.window->bounds().height() - 2});
         },
         {{"Rate2RatingScr", {{"action", "rate"}, {"rating", "2"}}}, {"Rate2CommentScr", {{"action", "close"}}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts without events, stars or an earlier answer. If the properties file
        // stayed, the second case would store 2 declines and miss the expected 1.
        sink->clear();
        foundation::UserDefaults::standard().removeObjectForKey("kxrta_stars");
        std::filesystem::remove(KxRateThisApp::documentsPath("properties.plist"));
        KxRateThisAppView& dialog = show();
        c.reach(*this, dialog);
        tap(dialog.btnClose());
        settle();
        EXPECT_FALSE(KxRateThisApp::isShown());
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(properties()["didUserRateApp"], 1);
        EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("kxrta_stars"), c.storedStars);
    }
    EXPECT_TRUE(opened->empty());
}

TEST_F(RateDialogTest, DraggingOverTheRowEndsOnTheLastStarTouched) {
    KxRateThisAppView& dialog = show();
    const auto& stars = dialog.starsView()->stars();
    // Gives the middle of a star in window coordinates, which the window's touch calls take.
    auto at = [&](size_t i) {
        ui::Rect b = stars[i]->bounds();
        return stars[i]->convertPointToView(ui::Point{b.midX(), b.midY()}, nullptr);
    };
    // Down on the fifth star, over the second, up on the fourth. The result, 4, is neither the
    // first star touched nor the highest nor the lowest, so only the last position can explain it.
    window->touchDown(at(4));
    window->touchMove(at(1));
    window->touchUp(at(3));
    EXPECT_EQ(dialog.lastStarRating(), 4);
    for (size_t i = 0; i < stars.size(); ++i) EXPECT_EQ(stars[i]->starSelected(), i <= 3) << i;
}

// A touch script names the stars "star 1" (sad) to "star 5" (happy): a
// touch at the named place picks that many stars.
TEST_F(RateDialogTest, TheStarsAreNamedByTheirNumbers) {
    KxRateThisAppView& dialog = show();
    const KxRateThisAppStarsView& row = *dialog.starsView();
    // Refused are numbers outside 1 to 5, a missing or unreadable number, characters after the
    // number, another prefix and the name of another control.
    for (const char* none : {"star 0", "star 6", "star", "star x", "star 2x", "star -1", "stars 2", "OK"})
        EXPECT_FALSE(row.pointForTouchTarget(none)) << none;
    // The order goes down and up again, so each touch has to replace the earlier pick: 1 must
    // clear stars that 5 had set.
    for (int k : {5, 1, 3}) {
        SCOPED_TRACE(k);
        const auto at = row.pointForTouchTarget("star " + std::to_string(k));
        ASSERT_TRUE(at);
        window->touchDown(*at);
        window->touchUp(*at);
        EXPECT_EQ(dialog.lastStarRating(), k);
    }
}

TEST_F(RateDialogTest, ASecondShowWhileTheDialogIsUpIsIgnored) {
    KxRateThisAppView& dialog = show();
    auto overlay = KxRateThisApp::sharedRateApp().rateAppView();
    // The second call differs in delegate and application id. The id must stay "42", or the review
    // link would point to another app than the dialog on screen was opened for.
    KxRateThisApp::sharedRateApp().showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate>(), "other");
    EXPECT_EQ(KxRateThisApp::sharedRateApp().dialog().get(), &dialog);
    EXPECT_EQ(KxRateThisApp::sharedRateApp().rateAppView(), overlay);
    EXPECT_EQ(KxRateThisApp::sharedRateApp().applicationIdString(), "42");
}

TEST_F(RateDialogTest, InPhoneLandscapeTheFieldWaitsAndTheKeyboardLiftsTheDialogTwoThirdsPlusFive) {
    // Set before show(), so the dialog is built for landscape from the start.
    ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
    KxRateThisAppView& dialog = show();
    tapStar(dialog, 0);
    tap(dialog.viewRateAppButton());
    EXPECT_FALSE(dialog.viewRateCommentText()->isFirstResponder()) << "no keyboard by itself in phone landscape";

    ASSERT_TRUE(dialog.viewRateCommentText()->becomeFirstResponder());
    foundation::RunLoop::main().runFor(0.3);
    EXPECT_EQ(dialog.keyboardHeight(), 162);
    // Kept by value, because the dialog's centre changes back once the keyboard is hidden.
    const ui::Point lifted = dialog.center();

    // A touch on the dark background (beside the dialog: in landscape the
    // window's top edge is a side of the screen) only hides the keyboard.
    foundation::RunLoop::main().runFor(0.3);
    window->tap(ui::Point{window->bounds().width() / 2, 10});
    foundation::RunLoop::main().runFor(0.3);
    EXPECT_EQ(dialog.keyboardHeight(), 0);
    EXPECT_TRUE(KxRateThisApp::isShown());
    // By now the centre is the resting one. A keyboard of 162 points lifts the dialog by 162 * 2 /
    // 3 + 5 = 113 points, and y grows downwards, so the lifted centre is 113 less, give or take
    // one point.
    EXPECT_NEAR(lifted.y, dialog.center().y - (162.0 * 2 / 3 + 5), 1.0);
    // The orientation belongs to the shared application, so it is put back for the tests that
    // follow.
    ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
}
