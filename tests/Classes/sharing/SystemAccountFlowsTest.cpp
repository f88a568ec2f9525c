// The flows over the device's accounts against the loopback services: the
// Facebook video post, the video host's terms, upload and tweet, the
// compose-sheet controllers and the sheet flows, and how the factories pick
// them.
#include <gtest/gtest.h>

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/device/KxIos6SharingController.h"
#include "Classes/sharing/device/KxSinaWeiboTextSharingFlow.h"
#include "Classes/sharing/device/KxSystemAccountSharing.h"
#include "Classes/sharing/facebook/KxFacebookIos6ImageSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookIos6TextSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookIos6VideoSharingFlow.h"
#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"
#include "Classes/sharing/twitter/KxTwitterAccountHelper.h"
#include "Classes/sharing/twitter/KxTwitterIos5TextSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitterIos6TextSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitterSharingController.h"
#include "Classes/sharing/twitter/KxTwitvidIos5VideoSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitvidIos6VideoSharingFlow.h"
#include "Classes/sharing/twitter/KxVazodAgreementHelper.h"
#include "KxMarketing/UI/KxViewController.h"
#include "VideoFlowFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ExternalURL.h"
#include "platform/security/Keychain.h"
#include "platform/services/ui/ComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "support/FakeSocialAccountServices.h"
#include "support/TestSupport.h"

using namespace sharingtest;
using services::ComposeViewController;

namespace {

// Each test gets a new fixture object, so the temp folders, loopback services, window and root
// controller below belong to one test alone. UserDefaults, Config, the alert list and the run loop
// are reached through global accessors instead, which is why tests set the keys they depend on
// themselves.
class SystemAccountTest : public testing::Test {
protected:
    void SetUp() override {
        security::Keychain::setFolder(keychain.path());
        fake.start();
        fake.configure();
        screen = presentingScreen();
    }

    // Turns the main run loop until done() holds. The budget counts only the 0.1 step and not the
    // extra 0.02 given to runUntil, so it is really a number of passes: 2.0 allows about 20 of
    // them. A condition that already holds returns without turning the loop, and the last done()
    // catches one met in the final pass.
    static bool settle(const std::function<bool()>& done, double seconds = 30.0) {
        auto& loop = foundation::RunLoop::main();
        for (double t = 0; t < seconds; t += 0.1) {
            if (done()) return true;
            loop.runFor(0.1);
            loop.runUntil(done, 0.02);
        }
        return done();
    }
    // Waits for an alert before pressing and returns false if none shows up within the budget of
    // 2.0. The loop then runs until idle, so work queued by the button has had its turn before the
    // caller looks at reports or at a following alert.
    static bool press(const std::string& title) {
        if (!settle([&] { return ui::AlertView::topAlert() != nullptr; }, 2.0)) return false;
        const bool pressed = ui::AlertView::pressButtonTitled(title);
        foundation::RunLoop::main().runUntilIdle();
        return pressed;
    }
    // The content is just filler. What the tests check is the name and the size, which come back
    // from the services as, for example, "AR_Video.mp4|video/mp4|50000", so changing the default
    // size breaks those strings.
    std::string videoFile(const std::string& name = "AR_Video.mp4", size_t bytes = 50000) {
        auto path = (files.path() / name).string();
        zbtest::writeFile(path, std::string(bytes, 'v'));
        return path;
    }
    // The window is kept in a member so that it outlives this call. The root controller has to sit
    // in a window: a post from a controller outside one completes without showing a sheet, as the
    // test with the hidden controller checks.
    std::shared_ptr<KxViewController> presentingScreen() {
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        auto root = std::make_shared<KxViewController>();
        window->setRootViewController(root);
        return root;
    }
    // The compose sheet on show, if any.
    ComposeViewController* sheetOnShow() const {
        // The cast gives null both when nothing is presented and when something other than a
        // compose sheet is, so waiting for null means only that no compose sheet is up.
        return dynamic_cast<ComposeViewController*>(screen->presentedViewController());
    }

    // Members are destroyed in reverse order, so the screen, window and services go before the two
    // folders they may have used.
    zbtest::TempDir keychain;
    zbtest::TempDir files;
    zbtest::FakeSocialAccountServices fake;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KxViewController> screen;
};

// --- Facebook over the device's account ---

TEST_F(SystemAccountTest, TheFacebookStageHearsTwoStartsAndAsksForReadThenPublishAccess) {
    // One authorize call leads to two alerts, one for reading and one for publishing. The log must
    // hold exactly two starts and a single finish, with no finish between the two questions.
    auto flow = std::make_shared<KxFacebookIos6VideoSharingFlow>();
    ASSERT_TRUE(flow->isAvailable());
    auto o = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(o), screen);
    ASSERT_TRUE(press("OK"));
    ASSERT_TRUE(press("OK")) << "publishing is asked for separately";
    ASSERT_TRUE(settle([&] { return o->ended(); }));
    EXPECT_EQ(o->reports, (std::vector<std::string>{"start", "start", "finish"}));

    // A new Outcome keeps the first run's reports out of this check. No button is pressed here, so
    // an alert that came up again would leave the stage unended and the wait would run out.
    auto again = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(again), screen);
    ASSERT_TRUE(settle([&] { return again->ended(); }));
    EXPECT_TRUE(ui::AlertView::openAlerts().empty()) << "the grant is remembered";
    EXPECT_TRUE(again->saw("finish"));
}

// Refusing the first alert ends the stage at once. The single start shows that the question about
// publishing was never reached.
TEST_F(SystemAccountTest, DontAllowCancelsTheFacebookStage) {
    auto flow = std::make_shared<KxFacebookIos6VideoSharingFlow>();
    auto o = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(o), screen);
    ASSERT_TRUE(press("Don't Allow"));
    ASSERT_TRUE(settle([&] { return o->ended(); }));
    EXPECT_EQ(o->reports, (std::vector<std::string>{"start", "cancel"}));
}

// The constructors accept a bad number, and the exception comes only from the first call that
// needs the type. The two classes number their kinds differently: 3 is unknown to the account
// helper but valid for KxIos6SharingController, which is why that one is tried with 4.
TEST_F(SystemAccountTest, AnUnknownAccountTypeIsRaisedWhenFirstNeeded) {
    KxIos6AccountHelper helper(3);
    // The try block is there to compare the message text, since EXPECT_THROW checks only the
    // exception's type.
    try {
        helper.available();
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown account type 3");
    }
    EXPECT_THROW(helper.createAccountStoreAndType(), std::invalid_argument);
    EXPECT_THROW(KxIos6SharingController(4).createComposeViewController(), std::invalid_argument);
}

// One scripted answer and what the flow must make of it. A null source marks a row that expects an
// error, and the checks on the uploaded fields and the share link are skipped for it.
struct GraphCase {
    const char* file;
    int status;
    const char* answer;
    std::string report;  // "finish <link>" or "error <domain> <code>"
    const char* source;  // the file part as the service saw it
};

// The body decides the outcome, not the status: a 200 carrying error_msg is still an error. The id
// may be a string or a number, so "123" and 123 give the same link. The reported code is 1 even
// where the answer says 100, and a body that is not JSON gives UNKNOWN.
TEST_F(SystemAccountTest, TheGraphPostReadsItsAnswerWhateverTheStatus) {
    const std::string site = "http://www.facebook.com/";
    const GraphCase cases[] = {
        {"AR_Video.mp4", 200, R"({"id":"123"})", "finish " + site + "photo.php?v=123", "AR_Video.mp4|video/mp4|50000"},
        {"AR_Video.avi", 200, R"({"id":123})", "finish " + site + "photo.php?v=123", "AR_Video.avi|video/avi|50000"},
        {"AR_Video.mp4", 400, R"({"error":{"message":"Bad video","code":100}})", "error Bad video 1", nullptr},
        {"AR_Video.mp4", 200, R"({"error_msg":"Old API says no"})", "error Old API says no 1", nullptr},
        {"AR_Video.mp4", 200, "<html>busy</html>", "error UNKNOWN 1", nullptr},
    };
    // Grant access once.
    auto flowAccess = std::make_shared<KxFacebookIos6VideoSharingFlow>();
    // The grant outlives the flow that asked for it, so the new flow made for each case can
    // publish without authorizing. The results of press are not checked here because a missed
    // alert makes the settle below fail.
    auto granted = std::make_shared<Outcome>();
    flowAccess->authorizeWithFeedback(loggingFeedback(granted), screen);
    press("OK");
    press("OK");
    ASSERT_TRUE(settle([&] { return granted->ended(); }));
    for (const auto& c : cases) {
        fake.graphStatus = c.status;
        fake.graphAnswer = c.answer;
        auto flow = std::make_shared<KxFacebookIos6VideoSharingFlow>();
        flow->setShareFile(videoFile(c.file));
        flow->setVideoTitle(std::string("My title"));
        flow->setMessage(std::string("My text"));
        auto o = std::make_shared<Outcome>();
        flow->publishWithFeedback(loggingFeedback(o), screen);
        ASSERT_TRUE(settle([&] { return o->ended(); })) << c.answer;
        // Turns the outcome into one line to compare. For {"message":"Bad video","code":100} the
        // last report is "error", the domain holds the service's text and the code is 1, which
        // gives "error Bad video 1". For a success the result must be a std::string, or any_cast
        // throws.
        std::string report = o->reports.back();
        if (report == "finish") report += " " + std::any_cast<std::string>(o->result);
        if (report == "error") report += " " + o->error->domain + " " + std::to_string(o->error->code);
        EXPECT_EQ(report, c.report) << c.answer;
        EXPECT_FALSE(flow->postHelper()) << "the helper lives for one upload";
        if (c.source) {
            // The services keep the requests of the earlier cases too, so back() picks the one
            // this case sent.
            auto seen = fake.seen("/me/videos").back();
            EXPECT_TRUE(seen.signatureOk) << "the account's token";
            EXPECT_EQ(seen.fields["source"], c.source);
            EXPECT_EQ(seen.fields["title"], "My title");
            EXPECT_EQ(seen.fields["description"], "My text");
            EXPECT_EQ(flow->shareLink(), std::any_cast<std::string>(o->result));
        }
    }
}

TEST_F(SystemAccountTest, PublishingWithoutAnAccountOrOverPlainHttpSendsNothing) {
    // The error has to be there when publishWithFeedback returns: ended() is asserted without
    // turning the run loop, so a refusal reported later would fail here.
    auto flow = std::make_shared<KxFacebookIos6VideoSharingFlow>();
    flow->setShareFile(videoFile());
    auto o = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(o), screen);  // access never granted
    ASSERT_TRUE(o->ended());
    EXPECT_EQ(o->error->domain, KxIos6AccountHelper::kErrorDomain);
    EXPECT_EQ(o->error->code, 1);

    // The access is asked for directly from the store with no completion, leaving the flow's own
    // stage out. The second attempt thus differs from the first by having a grant and by the plain
    // http address set next.
    services::AccountStore::requestAccess(services::AccountService::Facebook, KxFacebookIos6VideoSharingFlow::readOptions(),
                                          nullptr);
    press("OK");
    foundation::Config::shared().setValue("/facebook/graphVideoBaseURL", "http://graph.example");
    auto plain = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(plain), screen);
    ASSERT_TRUE(plain->ended());
    EXPECT_EQ(plain->reports, std::vector<std::string>{"error"});
    // This covers both attempts, since the request log runs through the whole test.
    EXPECT_TRUE(fake.seen("/me/videos").empty());
}

// --- Twitter through the video host ---

TEST_F(SystemAccountTest, TheTermsAreAskedOnceThenStoredUntilCleared) {
    auto flow = std::make_shared<KxTwitvidIos6VideoSharingFlow>();
    ASSERT_TRUE(flow->isAvailable());
    auto o = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(o), screen);
    // The terms alert is expected as soon as authorizeWithFeedback returns, without turning the
    // run loop.
    ASSERT_TRUE(ui::AlertView::topAlert());
    // Builds the expected text by putting the terms address in place of the two characters "%@".
    // The message has to contain that placeholder: otherwise find returns npos and replace throws
    // std::out_of_range.
    EXPECT_EQ(ui::AlertView::topAlert()->message(), std::string(KxVazodAgreementHelper::kMessage).replace(
                                                        std::string(KxVazodAgreementHelper::kMessage).find("%@"), 2,
                                                        fake.base() + "/terms"));
    ASSERT_TRUE(press("I Agree"));
    ASSERT_TRUE(press("OK")) << "then the account access";
    ASSERT_TRUE(settle([&] { return o->ended(); }));
    // Two alerts were answered but only one start is reported, unlike the Facebook stage, which
    // reports a start for each of its questions.
    EXPECT_EQ(o->reports, (std::vector<std::string>{"start", "finish"}));
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(KxVazodAgreementHelper::kHasUserAgreedKey));
    ASSERT_TRUE(flow->twitterOAuthData() && flow->twitterOAuthData()->echo());

    auto again = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(again), screen);
    ASSERT_TRUE(settle([&] { return again->ended(); }));
    EXPECT_TRUE(ui::AlertView::openAlerts().empty());

    // A separate helper object can clear the agreement because it is stored in the user defaults
    // and not in the flow. The same flow then has to ask again, and the test ends with that alert
    // still open.
    KxVazodAgreementHelper().clear();
    flow->authorizeWithFeedback(loggingFeedback(std::make_shared<Outcome>()), screen);
    EXPECT_EQ(ui::AlertView::openAlerts().size(), 1u) << "cleared: asked again";
}

TEST_F(SystemAccountTest, DontAllowCancelsAndViewTermsOpensThePageAndAsksAgain) {
    std::vector<std::string> opened;
    // Records each address instead of opening it. The lambda holds a reference to the local
    // vector, so it must not be called once the test has returned.
    foundation::Context::current().provide<net::ExternalURL::Handler>(
        net::ExternalURL::handler([&](const std::string& u) {
            opened.push_back(u);
            return true;
        }));
    // Set to true beforehand so that the last check means something: the alert has to put back the
    // earlier value, and starting from false could not show that.
    ui::Application::shared().setIdleTimerDisabled(true);
    auto flow = std::make_shared<KxTwitvidIos5VideoSharingFlow>();
    auto o = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(o), screen);
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled()) << "the idle timer runs while the alert is up";
    // Viewing the terms is not an answer. The stage stays open and a new alert takes the old one's
    // place, so exactly one is open and it can still be refused.
    ASSERT_TRUE(press("View Terms"));
    EXPECT_EQ(opened, std::vector<std::string>{fake.base() + "/terms"});
    EXPECT_FALSE(o->ended());
    ASSERT_EQ(ui::AlertView::openAlerts().size(), 1u) << "the alert is back";
    ASSERT_TRUE(press("Don't Allow"));
    EXPECT_EQ(o->reports, (std::vector<std::string>{"start", "cancel"}));
    // Checks that no entry exists at all, which is stricter than checking that the stored value is
    // not true. A refusal is not remembered.
    EXPECT_FALSE(foundation::UserDefaults::standard().hasObjectForKey(KxVazodAgreementHelper::kHasUserAgreedKey));
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled()) << "off again as before";
}

// readAnswer works on the text alone, so no fixture is needed. Errors are compared as code, blank,
// message: an err with code 1001 and no msg gives "1001 " with the blank left at the end. The code
// is read from a string or a number, and an answer without a code gives 0. A stat of ok without
// media_url still counts as an error.
TEST(TwitvidAnswerTest, TheVideoHostsAnswerGivesTheAddressOrItsError) {
    struct Case {
        const char* answer;
        std::string outcome;
    } cases[] = {
        {R"({"rsp":{"stat":"ok","media_url":"http://v.example/abc"}})", "http://v.example/abc"},
        {R"({"rsp":{"stat":"fail","err":{"code":"1001","msg":"Invalid twitter credentials"}}})",
         "1001 Invalid twitter credentials"},
        {R"({"rsp":{"stat":"fail","err":{"code":1001}}})", "1001 "},
        {"<html>502</html>", "0 "},
        {R"({"rsp":{"stat":"ok"}})", "0 The video host gave no address for the video."},
    };
    for (const auto& c : cases) {
        auto outcome = KxTwitvidVideoPostHelper::readAnswer(c.answer);
        std::string text;
        if (auto* url = std::get_if<std::string>(&outcome)) text = *url;
        else {
            // Whatever is not an address must be an Error, as std::get throws if the variant holds
            // anything else.
            auto e = std::get<foundation::Error>(outcome);
            EXPECT_EQ(e.domain, KxTwitvidVideoPostHelper::kErrorDomain);
            text = std::to_string(e.code) + " " + e.message;
        }
        EXPECT_EQ(text, c.outcome) << c.answer;
    }
}

TEST_F(SystemAccountTest, TheVideoGoesUpWithAVerifiedEchoThenTheTweetSheetPostsItsAddress) {
    // Marks the terms as agreed, so the only alert left in this test is the one for the account
    // access.
    foundation::UserDefaults::standard().setBool(true, KxVazodAgreementHelper::kHasUserAgreedKey);
    // The first round sends the tweet and the second cancels the sheet. The access granted in the
    // first round is remembered, so the button is pressed only there; in the second round press
    // would wait in vain for an alert.
    for (bool sendTweet : {true, false}) {
        auto flow = std::make_shared<KxTwitvidIos6VideoSharingFlow>();
        flow->setShareFile(videoFile());
        flow->setVideoTitle(std::string("Zibbo"));
        flow->setMessage(std::string("Watch me"));
        auto auth = std::make_shared<Outcome>();
        flow->authorizeWithFeedback(loggingFeedback(auth), screen);
        if (sendTweet) press("OK");
        ASSERT_TRUE(settle([&] { return auth->ended(); }));
        auto o = std::make_shared<Outcome>();
        flow->publishWithFeedback(loggingFeedback(o), screen);
        EXPECT_FALSE(flow->twitterOAuthData()) << "the echo is dropped once the upload starts";
        ASSERT_TRUE(settle([&] { return sheetOnShow() != nullptr; }));
        auto upload = fake.seen("/api/upload").back();
        EXPECT_TRUE(upload.signatureOk) << "the echo verifies";
        EXPECT_EQ(upload.fields["x_auth_service_provider"], fake.verifyURL());
        EXPECT_EQ(upload.fields["message"], "Zibbo");
        EXPECT_EQ(upload.fields["description"], "Watch me");
        EXPECT_EQ(upload.fields["format"], "json");
        EXPECT_EQ(upload.fields["media"], "AR_Video.mp4|video/mp4|50000");
        auto* sheet = sheetOnShow();
        // The sheet's text is the message with a blank after it, and the video's address is
        // attached separately instead of being written into the text. The title goes to the video
        // host only.
        EXPECT_EQ(sheet->initialText(), "Watch me ");
        EXPECT_EQ(sheet->urls(), std::vector<std::string>{fake.base() + "/v/abc123"});
        if (sendTweet) sheet->post();
        else sheet->cancel();
        ASSERT_TRUE(settle([&] { return o->ended(); }));
        EXPECT_EQ(o->reports.back(), sendTweet ? "finish" : "cancel");
        // The sheet must be gone before the next round starts, or that round's wait would find
        // this one and check the wrong sheet.
        EXPECT_TRUE(settle([&] { return sheetOnShow() == nullptr; })) << "the controller dismissed the tweet sheet";
    }
    // Both rounds uploaded a video, but just the posted sheet may have reached the status address.
    auto tweets = fake.seen("/1.1/statuses/update.json");
    ASSERT_EQ(tweets.size(), 1u) << "a cancelled sheet posts nothing";
    EXPECT_EQ(tweets[0].fields["status"], "Watch me ");
}

TEST_F(SystemAccountTest, TheVideoHostsRefusalAndAMissingEchoAreErrors) {
    foundation::UserDefaults::standard().setBool(true, KxVazodAgreementHelper::kHasUserAgreedKey);
    auto flow = std::make_shared<KxTwitvidIos5VideoSharingFlow>();
    flow->setShareFile(videoFile());
    auto o = std::make_shared<Outcome>();
    // The authorize stage is skipped on purpose. The request still goes out without an echo and
    // the error is read from the host's answer, hence the wait, in contrast to the plain http case
    // below.
    flow->publishWithFeedback(loggingFeedback(o), screen);  // no echo was made: the host refuses
    ASSERT_TRUE(settle([&] { return o->ended(); }));
    EXPECT_EQ(o->error->code, 1001);
    EXPECT_EQ(o->error->domain, KxTwitvidVideoPostHelper::kErrorDomain);
    EXPECT_EQ(o->error->message, "Invalid twitter credentials");

    // The refused upload above did reach the host, so the plain http attempt is checked by an
    // unchanged count and not by an empty list.
    const size_t uploads = fake.seen("/api/upload").size();
    foundation::Config::shared().setValue("/vazod/uploadBaseURL", "http://vazod.example");
    auto plain = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(plain), screen);
    ASSERT_TRUE(plain->ended());
    EXPECT_EQ(plain->reports, std::vector<std::string>{"error"}) << "the echo goes only over https";
    EXPECT_EQ(fake.seen("/api/upload").size(), uploads);

    fake.configure({"twitter"});
    auto auth = std::make_shared<Outcome>();
    // The agreement stored at the start of the test keeps the terms alert away, so the stage can
    // end with its error without any button being pressed.
    flow->authorizeWithFeedback(loggingFeedback(auth), screen);
    ASSERT_TRUE(settle([&] { return auth->ended(); }));
    EXPECT_EQ(auth->reports.back(), "error") << "no account to ask for";
}

// An empty list and a JSON null are different cases: json::array() is enough on 6.1 but not on
// 7.1, while null is not enough on either side of version 7.
TEST(TwitterAccountHelperTest, AnEmptyListIsEnoughOnlyBeforeSystemVersionSeven) {
    struct Case {
        const char* version;
        nlohmann::json accounts;
        bool available;
    } cases[] = {{"6.1", nlohmann::json::array(), true},
                 {"7.1", nlohmann::json::array(), false},
                 {"6.1", nullptr, false},
                 {"8.0", nullptr, false}};
    // The selected profile is global and would carry over to later tests, so it is saved here and
    // selected again at the end. The loop uses EXPECT and not ASSERT, so a failed case does not
    // return before that happens.
    auto profile = foundation::DeviceProfile::current();
    for (const auto& c : cases) {
        auto p = profile;
        p.systemVersion = c.version;
        foundation::DeviceProfile::select(p);
        foundation::Config::shared().setValue("/accounts/twitter/accounts", c.accounts);
        EXPECT_EQ(KxTwitterAccountHelper().available(), c.available) << c.version << " " << c.accounts;
    }
    foundation::DeviceProfile::select(profile);
}

// --- compose sheets ---

TEST_F(SystemAccountTest, ASheetOpensWithTheStatusAndABlankAndTheLinkAttachedFreshForEachPost) {
    KxIos6SharingController controller(3);
    ASSERT_TRUE(controller.isAvailable());
    // Holding the sheet keeps it alive after the controller lets go of it. That makes the pointer
    // comparisons below reliable: a second sheet cannot be given the address of the first.
    auto held = controller.composeController();
    // This address has to disappear. The post reuses the sheet but clears what was attached, so
    // urls() must hold just the link passed to postStatus.
    held->addURL("http://old.example/");
    std::vector<bool> results;
    controller.postStatus("Look", std::string("http://127.0.0.1/v/1"), screen, [&](bool s) { results.push_back(s); });
    EXPECT_FALSE(controller.composeController()) << "the sheet is forgotten after the post";
    ASSERT_TRUE(settle([&] { return sheetOnShow() != nullptr; }));
    EXPECT_EQ(sheetOnShow(), held.get()) << "the availability test's sheet is used";
    EXPECT_EQ(sheetOnShow()->initialText(), "Look ");
    EXPECT_EQ(sheetOnShow()->urls(), std::vector<std::string>{"http://127.0.0.1/v/1"});
    sheetOnShow()->post();
    // Waits for the callback and for the sheet to go, since the next wait would otherwise be met
    // by the old sheet.
    ASSERT_TRUE(settle([&] { return !results.empty() && !sheetOnShow(); }));
    EXPECT_EQ(results, std::vector<bool>{true});

    // The second post gets a new sheet with the image and no link, so nothing from the first is
    // carried over. Cancelling it reports false and sends nothing, which leaves one request in the
    // log.
    controller.postStatusWithImage("Again", ui::Image::blank(4, 4), std::nullopt, screen,
                                   [&](bool s) { results.push_back(s); });
    ASSERT_TRUE(settle([&] { return sheetOnShow() != nullptr; }));
    EXPECT_NE(sheetOnShow(), held.get());
    EXPECT_TRUE(sheetOnShow()->urls().empty());
    EXPECT_EQ(sheetOnShow()->images().size(), 1u);
    sheetOnShow()->cancel();
    ASSERT_TRUE(settle([&] { return results.size() == 2; }));
    EXPECT_EQ(results.back(), false);
    auto seen = fake.seen("/weibo/statuses/update");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].fields["status"], "Look ");
    EXPECT_EQ(seen[0].fields["url"], "http://127.0.0.1/v/1");
}

TEST_F(SystemAccountTest, TheControllerDismissesATwitterSheetFirstButNotAFacebookOne) {
    for (unsigned long kind : {1ul, 2ul}) {
        KxIos6SharingController controller(kind);
        // Starts as true so that the final check cannot pass without the callback having run.
        // Inside the callback a sheet that is already being dismissed counts as gone, because its
        // removal may still be under way.
        bool sheetUpAtCompletion = true;
        int completions = 0;
        controller.postStatus("Hi", std::string("http://127.0.0.1/v/1"), screen, [&](bool) {
            ++completions;
            sheetUpAtCompletion = sheetOnShow() != nullptr && !sheetOnShow()->isBeingDismissed();
        });
        ASSERT_TRUE(settle([&] { return sheetOnShow() != nullptr; }));
        EXPECT_EQ(sheetOnShow()->dismissesItself(), kind == 1);
        sheetOnShow()->post();
        ASSERT_TRUE(settle([&] { return completions == 1 && !sheetOnShow(); }));
        EXPECT_FALSE(sheetUpAtCompletion) << kind;
    }
}

TEST_F(SystemAccountTest, WithoutASheetToShowThePostCompletesWithNoOnce) {
    fake.configure({"twitter"});
    int completions = 0;
    // Starts as true and is overwritten by the first callback, then combined with the second by
    // "or". It ends as false only if both callbacks ran and both reported false.
    bool sent = true;
    KxIos6SharingController(2).postStatus("Hi", std::nullopt, screen, [&](bool s) {
        ++completions;
        sent = s;
    });
    KxTwitterSharingController().postStatus("Hi", std::nullopt, screen, [&](bool s) {
        ++completions;
        sent = sent || s;
    });
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(sent);

    fake.configure();
    // The accounts are configured again here, so what stands in the way this time is the missing
    // window. The callback must still come once, taking the count from 2 to 3.
    auto hidden = std::make_shared<KxViewController>();  // not in a window
    KxIos6SharingController(2).postStatus("Hi", std::nullopt, hidden, [&](bool) { ++completions; });
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions, 3);
}

TEST_F(SystemAccountTest, TheSheetFlowsFinishWhenSentAndCancelOtherwise) {
    std::vector<std::shared_ptr<KxAbstractSharingFlow>> flows = {
        std::make_shared<KxFacebookIos6TextSharingFlow>(), std::make_shared<KxTwitterIos6TextSharingFlow>(),
        std::make_shared<KxTwitterIos5TextSharingFlow>(), std::make_shared<KxSinaWeiboTextSharingFlow>()};
    // Flows at an even index are posted and those at an odd index cancelled, so the order of the
    // list decides which ending each class is tested with.
    for (size_t i = 0; i < flows.size(); ++i) {
        auto& flow = flows[i];
        ASSERT_TRUE(flow->isAvailable()) << flow->className();
        EXPECT_FALSE(flow->shouldShowPublishingView());
        // The cast is unchecked. An entry in the list that does not derive from
        // KxAbstractTextSharingFlow would compile but be undefined behaviour here.
        static_cast<KxAbstractTextSharingFlow&>(*flow).setShareLink(std::string("http://127.0.0.1/v/9"));
        flow->setMessage(std::string("Link"));
        auto o = std::make_shared<Outcome>();
        flow->publishWithFeedback(loggingFeedback(o), screen);
        ASSERT_TRUE(settle([&] { return sheetOnShow() != nullptr; })) << flow->className();
        EXPECT_EQ(sheetOnShow()->initialText(), "Link ");
        if (i % 2 == 0) sheetOnShow()->post();
        else sheetOnShow()->cancel();
        // Waiting for the sheet to go as well keeps the next flow from picking up this one's
        // sheet.
        ASSERT_TRUE(settle([&] { return o->ended() && !sheetOnShow(); })) << flow->className();
        EXPECT_EQ(o->reports, (std::vector<std::string>{"start", i % 2 == 0 ? "finish" : "cancel"})) << flow->className();
    }

    auto image = std::make_shared<KxFacebookIos6ImageSharingFlow>();
    const auto png = (files.path() / "shot.png").string();
    // The file must exist before publishing, as the flow is given only its path and the sheet has
    // to end up with one image from it.
    ASSERT_TRUE(ui::Image::blank(8, 8)->writePNG(png).hasValue());
    image->setShareFile(png);
    auto o = std::make_shared<Outcome>();
    image->publishWithFeedback(loggingFeedback(o), screen);
    ASSERT_TRUE(settle([&] { return sheetOnShow() != nullptr; }));
    EXPECT_EQ(sheetOnShow()->images().size(), 1u);
    EXPECT_TRUE(sheetOnShow()->urls().empty());
    sheetOnShow()->post();
    ASSERT_TRUE(settle([&] { return o->ended(); }));
    EXPECT_EQ(o->reports.back(), "finish");
    EXPECT_NE(fake.seen("/facebook/me/feed").back().fields["media"].find("image/png"), std::string::npos);
}

// --- the factories ---

TEST_F(SystemAccountTest, TheFactoriesOfferTheDeviceAccountFlowsWhereAllowed) {
    // Registration comes before the first factory call, so the device account flows can be among
    // those the factories create.
    KxSystemAccountSharing::registerFlows();
    auto* grid = dynamic_cast<RivuDodiRidi*>(&RivuDodiRidi::sharedRivuDodiRidi());
    ASSERT_TRUE(grid);
    // Gives each flow as id and class, such as "FB:KxFacebookIos6VideoSharingFlow", so a check
    // covers both the service and the class picked for it. The id is dereferenced and so must be
    // set.
    auto names = [](const std::vector<KxSharingFlowPtr>& flows) {
        std::vector<std::string> out;
        for (const auto& f : flows) out.push_back(std::string(*f->id()) + ":" + f->className());
        return out;
    };
    grid->setIsiOSFBSharingEnabled(true);
    auto video = names(KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName(
        "Mewzie.mp4", "cat", nullptr));
    // Looks for single entries instead of comparing whole lists, so other flows and their order do
    // not matter.
    EXPECT_NE(std::find(video.begin(), video.end(), "FB:KxFacebookIos6VideoSharingFlow"), video.end());
    EXPECT_NE(std::find(video.begin(), video.end(), "TW:KxTwitvidIos6VideoSharingFlow"), video.end());
    auto links = names(KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithLink("http://127.0.0.1/v/1"));
    EXPECT_NE(std::find(links.begin(), links.end(), "TW:KxTwitterIos6TextSharingFlow"), links.end());
    EXPECT_NE(std::find(links.begin(), links.end(), "SW:KxSinaWeiboTextSharingFlow"), links.end());

    // The list is built anew after the switch is turned off, which shows that the factory follows
    // the current setting. The grid is a shared object, so the setting stays off after this test.
    grid->setIsiOSFBSharingEnabled(false);
    video = names(KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName("Mewzie.mp4", "cat",
                                                                                                   nullptr));
    EXPECT_EQ(std::find(video.begin(), video.end(), "FB:KxFacebookIos6VideoSharingFlow"), video.end());
}

}  // namespace
