// The sharing screen over the character screen: a recording stopped by the
// button opens it with the replay offered, the character waits paused under
// it, and closing it resumes the character. After an upload the same opener
// presents the link screen over the sharing screen.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Classes/character/ReplayAnimationMaker.h"
#include "Classes/character/replay/RecordingAnimation.h"
#include "Classes/sharing/KxVideoSharingOpener.h"
#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/views/KxSharingPlaybackViewController.h"
#include "platform/services/ui/MailComposeViewController.h"
#include "support/ScreenFixture.h"
#include "support/SharingViewsFixture.h"
#include "support/StartedApp.h"  // the screen is the started app's

namespace {

using screentest::ScreenTest;

class SessionReplay : public ReplayAnimationMaker {
public:
    SoundAnimationPtr makeReplayAnimation() override {
        return std::make_shared<RecordingAnimation>(AnimRecording::sharedRecording());
    }
};

class CharacterSharingTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto& ctx = foundation::Context::current();
        ctx.provide<ReplayAnimationMaker>(std::make_shared<SessionReplay>());
        ctx.provide<MewzieSharingScreens>(std::make_shared<KxVideoSharingOpener>());
        sso = std::make_shared<KxFacebookSsoManager>();
        ctx.provide<KxFacebookSsoManager>(sso);
    }
    void press() { screen->recordVideoButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside); }
    // What is presented over the window's root screen.
    KxSharingViewController* sharing() const {
        return dynamic_cast<KxSharingViewController*>(window->rootViewController()->presentedViewController());
    }
    // The sharing screen a short recording opens: the record button
    // pressed, and pressed again two seconds later.
    KxSharingViewController* recordAndShare() {
        openScreen();
        press();
        run(2.0);
        press();
        run(1.0);
        return sharing();
    }
    std::shared_ptr<KxFacebookSsoManager> sso;
};

TEST_F(CharacterSharingTest, ARecordingOpensTheSharingScreenWithReplayAndClosingItResumesTheCharacter) {
    openScreen();
    press();
    run(3.0);
    press();
    run(1.0);
    KxSharingViewController* s = sharing();
    ASSERT_NE(s, nullptr) << "the sharing screen is over the character";
    EXPECT_EQ(s->shareType(), static_cast<unsigned>(KxShareTypeVideo));
    EXPECT_EQ(s->facebookSsoManager(), sso);
    ASSERT_TRUE(s->playbackViewController()) << "the replay is offered";
    EXPECT_EQ(s->playbackViewController()->recordingAnimation(), screen->recAnimation());
    EXPECT_EQ(s->playbackViewController()->audioController(), screen->audioController());
    ASSERT_TRUE(s->mainView());
    std::vector<std::string> ids;
    for (const auto& f : s->mainView()->flows()) ids.push_back(f->id().value_or("?"));
    EXPECT_EQ(ids.front(), "PHOTOS");
    EXPECT_TRUE(s->pointForTouchTarget("Play")) << "Play is on show";
    EXPECT_TRUE(s->backgroundView() && s->backgroundView()->image()) << "the character's picture behind";
    EXPECT_TRUE(screen->animationsPaused());
    run(5.0);
    EXPECT_TRUE(screen->animationsPaused()) << "the character waits under the sharing screen";

    // The test's resources have no artwork: the button has no size to tap.
    s->mainView()->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    run(1.0);
    EXPECT_EQ(sharing(), nullptr) << "dismissed";
    EXPECT_FALSE(screen->animationsPaused()) << "the character carries on";
}

// A flow that finished an upload with a link, a title and a thumbnail.
class UploadedFlow : public sharingviews::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    bool shouldOpenLinkSharing() const override { return true; }
    std::optional<std::string> shareLink() const override { return link; }
    void saveDataToDictionary(nlohmann::json& d) const override {
        ScriptedFlow::saveDataToDictionary(d);
        d[std::string(className()) + ".videoThumbnailUrl"] = "http://img.test/1.jpg";
    }
    std::optional<std::string> link = std::string("http://video.test/watch?v=1");
};

TEST_F(CharacterSharingTest, AnUploadOpensTheLinkScreenOverTheSharingScreen) {
    struct Case {
        const char* id;
        bool facebookFlowOffered;  // a Facebook link is not offered to Facebook again
    };
    for (Case c : {Case{"YT", true}, Case{"FB", false}}) {
        SCOPED_TRACE(c.id);
        std::vector<KxTextSharingFlowsFactory::Request> asked;
        KxTextSharingFlowsFactory::registerFlowCreator(
            "FB", [&asked](const KxTextSharingFlowsFactory::Request& r) -> std::shared_ptr<KxAbstractSharingFlow> {
                asked.push_back(r);
                return std::make_shared<sharingviews::ScriptedFlow>("FB", KxShareTypeLink);
            });
        KxSharingViewController* s = recordAndShare();
        ASSERT_NE(s, nullptr);
        auto uploaded = std::make_shared<UploadedFlow>(c.id);
        uploaded->setVideoTitle(std::string("My Zibbo"));
        bool shown = false;
        ASSERT_TRUE(s->openLinkSharingForFlow(uploaded, [&shown] { shown = true; }));
        run(1.0);
        EXPECT_TRUE(shown) << "the completion runs once the link screen is on";
        auto* link = dynamic_cast<KxSharingViewController*>(s->presentedViewController());
        ASSERT_NE(link, nullptr) << "over the sharing screen";
        EXPECT_EQ(link->shareType(), static_cast<unsigned>(KxShareTypeLink));
        EXPECT_EQ(link->mainView()->linkSharingFlow(), uploaded);
        std::vector<std::string> ids;
        for (const auto& f : link->mainView()->flows()) ids.push_back(f->id().value_or("?"));
        EXPECT_EQ(std::find(ids.begin(), ids.end(), "FB") != ids.end(), c.facebookFlowOffered);
        if (c.facebookFlowOffered) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].videoTitle, "My Zibbo");
            EXPECT_EQ(asked[0].link, *uploaded->link);
            EXPECT_EQ(asked[0].linkPictureUrl, "http://img.test/1.jpg");
            EXPECT_EQ(asked[0].facebookSsoManager, sso);
        }
        // Without a link there is nothing to share.
        uploaded->link.reset();
        EXPECT_FALSE(s->openLinkSharingForFlow(uploaded, nullptr));
        closeScreen();
        run(1.0);
    }
}

// Without the grid's link texts (a run that never loads the grid) every
// flow of the link screen shares the link itself, and its Mail opens the
// mail sheet with the link as the message and the video's title as the
// subject, whichever flow made the link.
TEST_F(CharacterSharingTest, WithoutLinkTextsTheLinkScreenSharesTheLinkItself) {
    for (const char* id : {"YT", "FB"}) {
        SCOPED_TRACE(id);
        KxSharingViewController* s = recordAndShare();
        ASSERT_NE(s, nullptr);
        auto uploaded = std::make_shared<UploadedFlow>(id);
        uploaded->setVideoTitle(std::string("My Zibbo"));
        ASSERT_TRUE(s->openLinkSharingForFlow(uploaded, nullptr));
        run(1.0);
        auto* link = dynamic_cast<KxSharingViewController*>(s->presentedViewController());
        ASSERT_NE(link, nullptr);
        const auto& flows = link->mainView()->flows();
        ASSERT_FALSE(flows.empty());
        for (const auto& f : flows) {
            SCOPED_TRACE(f->id().value_or("?"));
            ASSERT_TRUE(f->message());
            EXPECT_NE(f->message()->find(*uploaded->link), std::string::npos) << *f->message();
        }
        ASSERT_EQ(flows[0]->id(), std::optional<std::string>("MAIL"));
        link->mainView()->buttons()[0]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        run(1.0);
        auto* mail = dynamic_cast<services::MailComposeViewController*>(link->presentedViewController());
        ASSERT_NE(mail, nullptr) << "Mail opens the mail sheet over the link screen";
        EXPECT_EQ(mail->subject(), "My Zibbo");
        EXPECT_NE(mail->messageBody().find(*uploaded->link), std::string::npos) << mail->messageBody();
        mail->cancel();
        run(1.0);
        closeScreen();
        run(1.0);
    }
}

}  // namespace
