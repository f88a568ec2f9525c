// Flows whose failures the views have no texts of their own for (a mail the
// composer cannot write, a Renren login without its settings) still end in
// an error alert on the real sharing screen; its OK brings the main view
// back, and the screen closes as usual.
#include <filesystem>
#include <functional>
#include <string>

#include "Classes/recording/AnimRecording.h"
#include "Classes/sharing/device/KxMailVideoSharingFlow.h"
#include "Classes/sharing/renren/KxRenrenVideoSharingFlow.h"
#include "platform/services/ui/MailComposeViewController.h"
#include "platform/ui/NamedTouchTargets.h"
#include "support/SharingViewsFixture.h"
#include "support/TestSupport.h"

namespace sharingviews {
namespace {

namespace fs = std::filesystem;
using foundation::RunLoop;

class SharingErrorAlertsTest : public SharingViewsTest {
protected:
    void SetUp() override {
        startDevice("iphone-retina");
        // The export of the recording, done.
        auto recording = AnimRecording::sharedRecording();
        fs::create_directories(recording->videoRecordingPath().parent_path());
        zbtest::writeFile(recording->videoRecordingPath(), "an exported video");
        recording->setIsVideoProcessed(true);
    }
    void TearDown() override {
        SharingViewsTest::TearDown();
        AnimRecording::sharedRecording()->setIsVideoProcessed(false);
    }

    // Taps the place `name` of the screen on top of the sharing screen (a
    // sheet) or of the sharing screen itself.
    bool tapNamed(const std::string& name) {
        const ui::NamedTouchTargets* on = screen_.get();
        if (auto* sheet = dynamic_cast<const ui::NamedTouchTargets*>(screen_->presentedViewController())) on = sheet;
        auto point = on->pointForTouchTarget(name);
        if (!point) return false;
        window_->tap(*point);
        RunLoop::main().runFor(1.0);
        return true;
    }
};

// The outbox cannot take the mail: it is the process file system, which
// takes no new file, not even from root.
void makeOutboxUnwritable() {
    const fs::path outbox = services::MailComposeViewController::outboxFolder();
    fs::create_directories(outbox.parent_path());
    fs::create_directory_symlink("/proc", outbox);
}

TEST_F(SharingErrorAlertsTest, AFlowWithoutTextsOfItsOwnFailsWithTheGenericAlert) {
    struct Case {
        const char* label;
        std::function<KxSharingFlowPtr()> flow;
        std::vector<std::string> taps;  // from the main view to the failure
        std::string message;
        bool backToEdit;  // the alert's OK steps back to the message, else to the main view
    };
    const Case cases[] = {
        {"mail into an unwritable outbox",
         [] {
             makeOutboxUnwritable();
             auto mail = std::make_shared<KxMailVideoSharingFlow>();
             mail->setId(std::string("MAIL"));
             mail->setNiceShareFileName("Mewzie.mp4");
             return mail;
         },
         {"MAIL", services::MailComposeViewController::kSendTitle},
         "Video was not uploaded. Please try again.\n\nError: MailComposeErrorDomain (1)", false},
        {"Renren login without its settings",
         [] {
             auto renren = std::make_shared<KxRenrenVideoSharingFlow>();
             renren->setId(std::string("RR"));
             renren->setVideoTitle(std::string("Video"));
             return renren;
         },
         {"RR", "OK"},
         "Video was not uploaded. Please try again.\n\nError: Renren is not configured (1)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto flow = c.flow();
        ASSERT_TRUE(flow->isAvailable());
        open({flow});
        for (const auto& name : c.taps) ASSERT_TRUE(tapNamed(name)) << name;
        // The sheet or the login page leaves first (at most a few seconds of
        // transitions).
        for (int i = 0; i < 50 && !ui::AlertView::topAlert(); ++i) RunLoop::main().runFor(0.1);
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert) << "the failure is an alert";
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(screen_->presentedViewController(), nullptr) << "the sheet is gone";

        ASSERT_TRUE(ui::AlertView::pressButtonTitled("OK"));
        RunLoop::main().runFor(1.0);
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
        if (c.backToEdit) {
            EXPECT_EQ(screen_->stateManager().currentState(), screen_->editMessageState());
            EXPECT_EQ(screen_->currentView(), screen_->editMessageView().get());
            ASSERT_TRUE(tapNamed("close"));
        }
        EXPECT_EQ(screen_->stateManager().currentState(), screen_->mainState());
        EXPECT_EQ(screen_->currentView(), screen_->mainView().get());
        ASSERT_TRUE(tapNamed("close"));
        EXPECT_EQ(closes_, 1) << "the screen closes as usual";
        closes_ = 0;
        SharingViewsTest::TearDown();
        startDevice("iphone-retina");
    }
}

}  // namespace
}  // namespace sharingviews
