// The sharing screen on every device family, drawn into
// $ZB_UI_SNAPSHOT_DIR (when set) for a look by eye: the main view with five
// and seven flows and Play, the link header, the progress, edit and
// after-publish views and an error alert.

#include "Classes/sharing/views/KxSharingEditTitleAndMessageView.h"
#include "Classes/sharing/views/KxSharingPlaybackViewController.h"
#include "platform/ui/GraphicsContext.h"
#include "support/SharingViewsFixture.h"

namespace sharingviews {
namespace {

using foundation::RunLoop;

// Paints 24 bands of 20 each, which fill the height of 480 exactly. The colour runs from a warm
// tone at the top to a bluish one at the bottom: red falls from 0.95 to 0.49 while blue rises from
// 0.45 to 0.68.
ui::ImagePtr backdrop() {
    return ui::drawImage({320, 480}, true, 1.0, [](ui::GraphicsContext& ctx) {
        for (int i = 0; i < 24; ++i) {
            ctx.setFillColor(ui::Color::rgb(0.95 - i * 0.02, 0.75 - i * 0.015, 0.45 + i * 0.01));
            ctx.fillRect({0, i * 20.0, 320, 20});
        }
    });
}

// Runs each test once per device name. The device is started inside the tests and not in a SetUp
// here, because one of them starts it twice.
class SnapshotTest : public SharingViewsTest, public testing::WithParamInterface<const char*> {
protected:
    // A video screen with Play over flows of these ids.
    void openWithPlay(const std::vector<const char*>& ids) {
        std::vector<KxSharingFlowPtr> flows;
        for (const char* id : ids) {
            auto f = flow(id);
            // Only the YouTube flow gets the edit stage, which the edit snapshot relies on.
            f->edits = std::string(id) == "YT";
            flows.push_back(f);
        }
        // Assembles the controller by hand because it needs a playback controller for Play. The
        // stage views are all set before it is presented.
        screen_ = std::make_shared<KxSharingViewController>();
        screen_->setCloseBlock([] {});
        screen_->setFacebookSsoManager(std::make_shared<KxFacebookSsoManager>());
        screen_->setPlaybackViewController(std::make_shared<KxSharingPlaybackViewController>());
        screen_->setMainView(std::make_shared<KxSharingMainView>(flows));
        screen_->setConvertingView(std::make_shared<KxSharingConvertingView>());
        screen_->setAuthorizingView(std::make_shared<KxSharingAuthorizingView>());
        screen_->setEditMessageView(std::make_shared<KxSharingEditTitleAndMessageView>());
        screen_->setPublishingView(std::make_shared<KxSharingPublishingView>());
        screen_->setAfterPublishView(std::make_shared<KxSharingAfterPublishView>());
        // Aspect fill covers the whole screen, cropping the picture where the device has another
        // shape.
        screen_->addBackgroundImage(backdrop(), ui::ContentMode::ScaleAspectFill);
        KxSharingViewController::present(screen_, *root_);
        RunLoop::main().runFor(1.0);
    }
    // Adds the device so that runs do not overwrite each other's pictures, as in main-5-play-ipad.
    std::string name(const std::string& what) { return what + "-" + GetParam(); }
};

TEST_P(SnapshotTest, MainViewsWithPlay) {
    startDevice(GetParam());
    openWithPlay({"PHOTOS", "MAIL", "FB", "TW", "YT"});
    ASSERT_TRUE(screen_->mainView()->playButton());
    EXPECT_EQ(screen_->mainView()->buttons().size(), 5u);
    snapshot(name("main-5-play"));
    // The first screen has to go before a second one is opened on the same device.
    TearDown();
    startDevice(GetParam());
    openWithPlay({"PHOTOS", "MAIL", "FB", "TW", "YT", "RR", "SW"});
    snapshot(name("main-7-play"));
}

TEST_P(SnapshotTest, LinkHeader) {
    startDevice(GetParam());
    openWithPlay({"PHOTOS"});
    // The link screen is built from the screen below it and presented on top, so screen_ must stay
    // alive while it is up.
    auto link = KxSharingViewController::createLinkSharingScreen({flow("MAIL", 2), flow("FB", 2), flow("TW", 2)},
                                                                 flow("YT"), std::make_shared<KxFacebookSsoManager>(),
                                                                 *screen_, false);
    KxSharingViewController::present(link, *screen_);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(link->mainView()->titleLabel()->text(), "Share link:");
    snapshot(name("link"));
    // Takes the link screen down and lets the loop finish that before the fixture removes the
    // screen underneath.
    link->dismissViewController(false);
    RunLoop::main().runFor(1.0);
}

TEST_P(SnapshotTest, EditProgressDoneAndError) {
    startDevice(GetParam());
    openWithPlay({"YT"});
    auto yt = std::static_pointer_cast<ScriptedFlow>(screen_->mainView()->flows()[0]);
    // Set before the tap so that the edit view opens with them filled in.
    yt->setVideoTitle(std::string("Zibbo sings"));
    yt->setMessage(std::string("My cat Zibbo sings along."));
    tap(*screen_->mainView()->buttons()[0]);
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(screen_->currentView(), screen_->editMessageView().get());
    snapshot(name("edit"));
    tap(*screen_->editMessageView()->okButton());
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(screen_->currentView(), screen_->publishingView().get());
    // Reports a share of the work, from 0 to 1, so the snapshot shows the bar partly filled.
    yt->pubFeedback->onProgressChange(0.6f);
    snapshot(name("progress"));
    yt->pubFeedback->onError({"KxYouTubeUploadErrorDomain", 3, "upload failed"});
    RunLoop::main().runFor(0.5);
    snapshot(name("error-alert"));
    // Dismissing the error leads back to the edit view, because this flow has one. OK then starts
    // a second publish.
    ui::AlertView::topAlert()->pressButton(0);
    RunLoop::main().runFor(1.0);
    tap(*screen_->editMessageView()->okButton());
    RunLoop::main().runFor(1.0);
    // Read from the flow again and not kept from before the error, since each run of a stage gets
    // its own feedback and the first one is already spent.
    yt->pubFeedback->onFinish({});
    // Short enough to catch the result view, which closes itself after 2.0 s. The 2.5 s run below
    // goes past that point.
    RunLoop::main().runFor(0.1);
    ASSERT_EQ(screen_->currentView(), screen_->afterPublishView().get());
    snapshot(name("done"));
    RunLoop::main().runFor(2.5);
    EXPECT_EQ(screen_->currentView(), screen_->mainView().get());
    EXPECT_FALSE(screen_->mainView()->buttons()[0]->isEnabled()) << "a finished YouTube upload is not offered again";
}

INSTANTIATE_TEST_SUITE_P(Devices, SnapshotTest, testing::Values("iphone-retina", "iphone5", "ipad"));

}  // namespace
}  // namespace sharingviews
