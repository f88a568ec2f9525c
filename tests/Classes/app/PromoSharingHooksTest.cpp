// The sharing main view with the app's pop-ups behind its hooks: the age
// gate before a share to mail while no age is stored, and the rate dialog
// after a finished share.
#include <gtest/gtest.h>

#include "Classes/ads/KxDororuvoAdManager.h"
#include "Classes/app/KxPromoSharingHooks.h"
#include "Classes/promo/KxAgeScreeningView.h"
#include "Classes/shell/TouchScript.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "support/SharingViewsFixture.h"

using namespace sharingviews;

namespace {

// Hooks are provided to the app context before the device starts. They outlast a restart in the
// same context: the stored-age test calls startDevice again without providing them anew and still
// expects the gate.
class PromoSharingHooksTest : public SharingViewsTest {
protected:
    void SetUp() override {
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
        grid->setAgeScreenEnabled(true);
        grid->setRateAppUrl(std::string("https://store.example/review?id=%@"));
        foundation::Context::current().provide<KxSharingAgeGate>(KxPromoSharingHooks::ageGate());
        foundation::Context::current().provide<KxSharingRateDialog>(KxPromoSharingHooks::rateDialog());
        startDevice("iphone-retina");
    }
    // Looks through the direct subviews only and returns null when no gate is among them, which
    // the tests read as "the gate has closed". The pointer is borrowed from the subview list, so
    // ask again after the gate may have gone instead of using the old one.
    KxAgeScreeningView* gate(KxSharingMainView& main) {
        for (const auto& v : main.subviews())
            if (auto* g = dynamic_cast<KxAgeScreeningView*>(v.get())) return g;
        return nullptr;
    }
    std::shared_ptr<KxAppsGrid> grid;
};

}  // namespace

TEST_F(PromoSharingHooksTest, AMailShareWithoutAStoredAgeOpensTheGateAndAFinishedShareTheRateDialog) {
    auto mail = flow("MAIL"), photos = flow("PHOTOS");
    mail->cancelsPublishing = false;
    mail->showsPublishing = false;
    open({mail, photos});
    auto& main = *screen_->mainView();
    // The flows were opened as mail, then photos, so button 0 is the mail share.
    tap(*main.buttons()[0]);
    KxAgeScreeningView* g = gate(main);
    ASSERT_NE(g, nullptr) << "the gate comes first";
    EXPECT_EQ(mail->publishes, 0);
    EXPECT_EQ(g->location(), KxAgeScreeningView::Sharing);
    // Row 20 stands for age 19, as the stored age read below shows, so this answer is over the
    // limit of fourteen and the share may go on.
    g->didSelectRow(*g->picker(), 20, 0);
    foundation::RunLoop::main().runFor(0.5);
    tap(*g->button());
    foundation::RunLoop::main().runFor(1.0);
    // The run loop has turned for a second before this, since the press on OK need not have taken
    // the gate away by the time tap returns.
    EXPECT_EQ(gate(main), nullptr);
    EXPECT_EQ(KxAgeScreeningView::getUserSelectedAge(), 19);
    // Asserted, not merely expected, because the code below goes on to use the feedback of this
    // one publish.
    ASSERT_EQ(mail->publishes, 1) << "the press goes on";

    // Checked before the finish is reported, so that the dialog seen afterwards can be put down to
    // onFinish and not to the press or the gate.
    EXPECT_FALSE(KxRateThisApp::isShown());
    mail->pubFeedback->onFinish({});
    foundation::RunLoop::main().runFor(3.0);
    EXPECT_EQ(screen_->currentView(), screen_->mainView().get());
    EXPECT_TRUE(KxRateThisApp::isShown()) << "the rate dialog follows a finished share";
}

TEST_F(PromoSharingHooksTest, AnUnderFourteenAnswerInSharingOffersPhotosWhichSharesToThePhotoAlbum) {
    auto mail = flow("MAIL"), photos = flow("PHOTOS");
    // Mail keeps its settings because it must not publish here; photos is the flow that has to go
    // through.
    photos->cancelsPublishing = false;
    open({mail, photos});
    auto& main = *screen_->mainView();
    tap(*main.buttons()[0]);
    KxAgeScreeningView* g = gate(main);
    ASSERT_NE(g, nullptr);
    g->didSelectRow(*g->picker(), 3, 0);
    foundation::RunLoop::main().runFor(0.5);
    tap(*g->button());
    // The gate must be the very same object: a low answer changes it in place instead of closing
    // it, and g stays usable for the second press.
    ASSERT_EQ(gate(main), g) << "the Photos offer stays";
    EXPECT_EQ(g->button()->currentTitle(), "Photos");
    // The same button now has a second meaning. The first press gave the age, this one takes the
    // Photos offer, closes the gate and publishes through the photos flow.
    tap(*g->button());
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_EQ(gate(main), nullptr);
    EXPECT_EQ(photos->publishes, 1);
    EXPECT_EQ(mail->publishes, 0);
}

// A scripted touch by name while the gate covers the sharing screen reaches
// the gate's own buttons: its close button, its OK, and the Photos it offers
// under 14, never the sharing screen's buttons beneath it.
TEST_F(PromoSharingHooksTest, ScriptedTouchesWhileTheGateIsUpReachTheGatesButtons) {
    auto mail = flow("MAIL"), photos = flow("PHOTOS");
    photos->cancelsPublishing = false;
    open({mail, photos});
    auto& main = *screen_->mainView();
    tap(*main.buttons()[0]);
    KxAgeScreeningView* g = gate(main);
    ASSERT_NE(g, nullptr);
    // Makes two checks on one name: the script finds the centre of the expected view, and the
    // window's hit test at that point gives the same view. The second would catch another view
    // lying on top, which the position alone would not show.
    auto reaches = [&](const char* name, const ui::View* view) {
        SCOPED_TRACE(name);
        auto target = TouchScriptPlayer::findTarget(name);
        ASSERT_TRUE(target);
        // With nullptr as the target the centre comes out in window coordinates, the ones that
        // hitTest and tap on the window take.
        EXPECT_EQ(target->point, view->convertPointToView(view->bounds().center(), nullptr));
        EXPECT_EQ(window_->hitTest(target->point, nullptr), view) << "the touch lands on it";
    };
    reaches("close", g->closeButton());
    g->didSelectRow(*g->picker(), 3, 0);
    reaches("OK", g->button());
    // Tapped through the window at the scripted point, not through the button, so the press takes
    // the path a script's touch would.
    window_->tap(TouchScriptPlayer::findTarget("OK")->point);
    ASSERT_EQ(gate(main), g) << "the Photos offer";
    // It is still the button that was found as "OK"; the lookup has to follow its new title.
    reaches("Photos", g->button());
    window_->tap(TouchScriptPlayer::findTarget("Photos")->point);
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_EQ(gate(main), nullptr);
    EXPECT_EQ(photos->publishes, 1);
}

TEST_F(PromoSharingHooksTest, AStoredAgeTheGateCannotGiveCountsAsNoAnswerForEveryReader) {
    // Two values lie below the ages a gate can give and one above. The last, 2^32 + 5, would turn
    // into a believable age of 5 if a reader cut it to 32 bits before checking the range.
    for (std::int64_t stored : {std::int64_t{-5}, std::int64_t{0}, std::int64_t{121}, (std::int64_t{1} << 32) + 5}) {
        SCOPED_TRACE(stored);
        startDevice("iphone-retina");
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setInteger(stored, KxAgeScreeningView::kUserSelectedAgeKey);
        // A response left under the ads' own key could decide the last check in place of the
        // stored age, so it is cleared.
        defaults.removeObjectForKey(KxAdManager::kAgeGateResponseKey);
        EXPECT_EQ(KxAgeScreeningView::getUserSelectedAge(), 0);

        auto mail = flow("MAIL"), photos = flow("PHOTOS");
        open({mail, photos});
        auto& main = *screen_->mainView();
        // Were the stored value taken for a child's age, buttons would be missing from the main
        // view; a value such as 5 cut from 2^32 + 5 would show up here.
        for (auto& b : main.buttons()) EXPECT_EQ(b->superview(), &main) << "no button is hidden as for a child";
        tap(*main.buttons()[0]);
        EXPECT_NE(gate(main), nullptr) << "the sharing screen asks";
        EXPECT_EQ(mail->publishes, 0);

        // The gate is still open and unanswered at this point, so the ads can go by nothing but
        // the stored value.
        KxDororuvoAdManager::initAds();
        EXPECT_EQ(KxAdManager::getAgeGateResponse(), KxAdManager::kNotAnswered) << "the ads have no answer";
        // Ends this round's device by hand before the next startDevice. The framework calls
        // TearDown once more after the test body, so it has to stand being called again.
        TearDown();
    }
}
