// The "YT" flow against the fake services: the login through the headless
// login page, the exchange, the channel check, the upload and its report;
// the stages a stored session skips; the channel answers.
#include <gtest/gtest.h>

#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"
#include "Classes/sharing/youtube/KxYouTubeUnlinkedAccountTester.h"
#include "Classes/sharing/youtube/KxYouTubeVideoSharingFlow.h"
#include "Classes/sharing/youtube/KxYouTubeWebViewController.h"
#include "YouTubeFixture.h"
#include "platform/web/CookieStore.h"

using namespace sharingtest;

namespace {

// Holds a flow ready to share a small file, with helpers that run one stage each to its end and
// return its reports. publish() does not log in, so a test calls authorize() or stores a session
// first.
class YouTubeFlowTest : public YouTubeTest {
protected:
    // The base set-up runs first, so the fake services are configured before the flow is created.
    void SetUp() override {
        YouTubeTest::SetUp();
        flow = KxYouTubeVideoSharingFlow::createForFactory("cat, talking cat");
        flow->setId(std::string("YT"));
        flow->setShareFile(videoFile());
        flow->setVideoTitle(std::string("Zibbo"));
        flow->setMessage(std::string("Look at this"));
        screen = presentingScreen();
    }
    // Runs the authorizing stage; the login page's Allow is clicked when a
    // page comes up.
    std::shared_ptr<Outcome> authorize(const std::string& click = "/o/oauth2/approve") {
        // A login page comes up only if the stored session calls for one; without a page the stage
        // just runs to its outcome. This lets the same helper serve the full login, the renewal
        // and the bare channel check.
        auto outcome = std::make_shared<Outcome>();
        flow->authorizeWithFeedback(loggingFeedback(outcome), screen);
        if (flow->viewController()) {
            auto page = flow->viewController();
            // Uses settle and not waitFor, because the page arrives through a screen transition
            // that needs app time to move. The title must begin with "Sign in", not merely contain
            // it.
            EXPECT_TRUE(settle([&] { return page->webView() && page->webView()->title().find("Sign in") == 0; }));
            if (page->webView()) { EXPECT_TRUE(page->webView()->clickLink(click)); }
        }
        EXPECT_TRUE(settle([&] { return outcome->ended(); }));
        return outcome;
    }
    // Runs with the clock still, since the upload needs no screen transition to end.
    std::shared_ptr<Outcome> publish() {
        auto outcome = std::make_shared<Outcome>();
        flow->publishWithFeedback(loggingFeedback(outcome), screen);
        EXPECT_TRUE(waitFor([&] { return outcome->ended(); }));
        return outcome;
    }
    // Gives the requests as "METHOD /path" in the order the fake lists them, so a test can compare
    // a whole exchange at once.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& s : fake.seen()) out.push_back(s.method + " " + s.path);
        return out;
    }

    std::shared_ptr<KxYouTubeVideoSharingFlow> flow;
    std::shared_ptr<KxViewController> screen;
};

TEST_F(YouTubeFlowTest, TheFactoryMakesTheYouTubeFlow) {
    auto flows = KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName("zibbo.mp4", "a, b", nullptr);
    // Stays null if no flow has the id or if the one that has it is of another type; the assertion
    // below catches both.
    std::shared_ptr<KxYouTubeVideoSharingFlow> yt;
    for (auto& f : flows)
        if (f->id() == std::optional<std::string>("YT")) yt = std::dynamic_pointer_cast<KxYouTubeVideoSharingFlow>(f);
    ASSERT_TRUE(yt);
    EXPECT_EQ(yt->keywords(), "a, b");
    EXPECT_EQ(yt->category(), "Entertainment");
    EXPECT_TRUE(yt->gaeReporter());
    EXPECT_TRUE(yt->shouldEditMessage());
    EXPECT_TRUE(yt->canCancelPublishing());
    EXPECT_TRUE(yt->shouldOpenLinkSharing());
}

TEST_F(YouTubeFlowTest, AFullShareLogsInChecksTheChannelUploadsAndReports) {
    ASSERT_TRUE(flow->shouldAuthorize());
    auto auth = authorize();
    EXPECT_EQ(auth->reports, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(flow->viewController()) << "the page is gone";
    // The login must send a hashed PKCE challenge, not the plain verifier.
    EXPECT_EQ(fake.challengeMethod(), "S256");
    EXPECT_FALSE(flow->shouldAuthorize()) << "valid and linked";
    EXPECT_TRUE(KxYouTubeSessionData::instance().accountLinked());
    // Exactly one channel request is expected, carrying the token that the exchange has just
    // returned.
    auto channels = fake.seen("/youtube/v3/channels");
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].authorization, "Bearer access-1");
    EXPECT_EQ(channels[0].params["mine"], "true");
    // The redirect address was never asked for: only the fake's pages were.
    for (const auto& p : paths()) EXPECT_EQ(p.find("oauth2callback"), std::string::npos) << p;
    EXPECT_FALSE(web::CookieStore::shared().cookies().empty()) << "the sign-in page's cookie";

    auto pub = publish();
    ASSERT_EQ(pub->reports.back(), "finish");
    EXPECT_EQ(pub->reports.front(), "start");
    const std::string watch = fake.base() + "/watch?v=abc";
    EXPECT_EQ(std::any_cast<std::string>(pub->result), watch);
    EXPECT_EQ(flow->shareLink(), watch);
    EXPECT_EQ(flow->shareLink()->rfind("http://", 0), 0u);
    EXPECT_EQ(flow->videoThumbnailUrl(), "http://127.0.0.1/t.jpg");
    EXPECT_FALSE(flow->uploader());
    // The report to the statistics service is a request of its own that may arrive after the
    // finish, so it is waited for separately.
    ASSERT_TRUE(waitFor([&] { return !fake.seen("/rest/").empty(); }));
    EXPECT_EQ(fake.seen("/rest/")[0].params["videoUrl"], watch);
    // The keywords "cat, talking cat" are split at the comma and lose the space after it, giving
    // two tags.
    EXPECT_EQ(nlohmann::json::parse(fake.seen("/upload/youtube")[0].body)["snippet"]["tags"],
              (nlohmann::json{"cat", "talking cat"}));
}

TEST_F(YouTubeFlowTest, AnHttpsWatchAddressBecomesAnHttpShareLink) {
    // The scheme is in capitals to show that it is matched without regard to case.
    foundation::Config::shared().setValue("/youtube/watchBaseURL", "HTTPS://www.video.example");
    storeSession(3600, true);
    auto pub = publish();
    ASSERT_EQ(pub->reports.back(), "finish");
    // Only the share link is rewritten to "http"; the reported result keeps the address as built
    // from the setting. The saved data carries the rewritten link too.
    EXPECT_EQ(std::any_cast<std::string>(pub->result), "HTTPS://www.video.example/watch?v=abc");
    EXPECT_EQ(flow->shareLink(), "http://www.video.example/watch?v=abc");
    nlohmann::json saved = nlohmann::json::object();
    flow->saveDataToDictionary(saved);
    EXPECT_EQ(saved["KxYouTubeVideoSharingFlow.shareLink"], "http://www.video.example/watch?v=abc");
}

TEST_F(YouTubeFlowTest, DenyingOnTheConsentPageCancels) {
    auto auth = authorize("/o/oauth2/deny");
    EXPECT_EQ(auth->reports, (std::vector<std::string>{"start", "cancel"}));
    // No code was granted, so there must be no attempt to exchange one.
    EXPECT_TRUE(fake.seen("/o/oauth2/token").empty());
}

TEST_F(YouTubeFlowTest, AValidLinkedSessionSkipsStraightToTheUpload) {
    storeSession(3600, true);
    EXPECT_FALSE(flow->shouldAuthorize());
    publish();
    auto all = paths();
    ASSERT_FALSE(all.empty());
    // The upload being the very first request proves that neither a token nor a channel request
    // came before it.
    EXPECT_EQ(all[0], "POST /upload/youtube/v3/videos");
}

TEST_F(YouTubeFlowTest, AValidUnlinkedSessionOnlyChecksTheChannel) {
    storeSession(3600, false);
    ASSERT_TRUE(flow->shouldAuthorize());
    auto auth = authorize();
    EXPECT_EQ(auth->reports.back(), "finish");
    // The token is still good for an hour, so there is no login and no renewal, only the question
    // whether the account has a channel.
    EXPECT_EQ(paths(), std::vector<std::string>{"GET /youtube/v3/channels"});
}

TEST_F(YouTubeFlowTest, AnExpiredLinkedSessionIsRenewedWithoutAChannelCheck) {
    // A token with 30 s left already counts as expired, so the flow renews it ahead of its real
    // end.
    storeSession(30, true);
    ASSERT_TRUE(flow->shouldAuthorize());
    auto auth = authorize();
    EXPECT_EQ(auth->reports, (std::vector<std::string>{"start", "finish"}));
    // The refresh token is enough for the renewal, and an account already marked as linked is not
    // asked about again.
    EXPECT_EQ(paths(), std::vector<std::string>{"POST /o/oauth2/token"});
}

TEST_F(YouTubeFlowTest, AnAccountWithoutAChannelIsLoggedOut) {
    fake.channelsAnswer = R"({"items":[{"status":{"isLinked":false}}]})";
    // Puts a cookie in the store beforehand; otherwise the check for an empty store at the end
    // would prove nothing.
    web::CookieStore::shared().setCookie({"SID", "x", "127.0.0.1", "/", false});
    storeSession(3600, false);
    auto auth = authorize();
    ASSERT_TRUE(auth->error);
    EXPECT_EQ(auth->error->domain, "KxYouTube6VideoSharingFlowErrorDomain");
    EXPECT_EQ(auth->error->code, 2001);
    // A clear "not linked" ends the session: the token and the sign-in cookies both go, so another
    // account can be used next time.
    EXPECT_FALSE(KxYouTubeSessionData::instance().accessToken());
    EXPECT_TRUE(web::CookieStore::shared().cookies().empty());
}

TEST_F(YouTubeFlowTest, AnUnreadableChannelAnswerFailsAndKeepsTheSession) {
    // An empty list says nothing either way, so it is a parse error and not a "not linked", and
    // the user stays logged in.
    fake.channelsAnswer = R"({"items":[]})";
    storeSession(3600, false);
    auto auth = authorize();
    ASSERT_TRUE(auth->error);
    EXPECT_EQ(auth->error->domain, "Could not parse YouTube response.");
    EXPECT_EQ(auth->error->code, 2);
    EXPECT_EQ(KxYouTubeSessionData::instance().accessToken(), "access-1");
}

// Pins how the answer is read. A string is linked only if it is exactly "true", so "True" is
// unlinked, while the number 1 is linked. A single object in place of the list is accepted. A null
// or absent flag is an error, not a "no".
TEST(YouTubeChannelAnswer, WhatCountsAsLinked) {
    struct Case {
        std::string answer;
        int expected;  // 1 unlinked, 0 linked, -1 parse error
    } cases[] = {
        {R"({"items":[{"status":{"isLinked":false}}]})", 1}, {R"({"items":[{"status":{"isLinked":true}}]})", 0},
        {R"({"items":[{"status":{"isLinked":"True"}}]})", 1}, {R"({"items":[{"status":{"isLinked":"true"}}]})", 0},
        {R"({"items":[{"status":{"isLinked":1}}]})", 0},      {R"({"items":{"status":{"isLinked":true}}})", 0},
        {R"({"items":[]})", -1},                              {R"({"items":["x"]})", -1},
        {R"({"items":[{"status":{}}]})", -1},                 {R"({"items":[{"status":{"isLinked":null}}]})", -1},
        {R"([1])", -1},                                       {"", -1},
    };
    for (const auto& c : cases) {
        auto r = KxYouTubeUnlinkedAccountTester::readAnswer(c.answer);
        if (c.expected < 0) {
            ASSERT_TRUE(std::holds_alternative<foundation::Error>(r)) << c.answer;
            EXPECT_EQ(std::get<foundation::Error>(r).code, 2) << c.answer;
        } else {
            ASSERT_TRUE(std::holds_alternative<bool>(r)) << c.answer;
            // The returned bool means unlinked, so true matches the expected 1 and false the
            // expected 0.
            EXPECT_EQ(std::get<bool>(r), c.expected == 1) << c.answer;
        }
    }
}

TEST_F(YouTubeFlowTest, CancellingThePublishReportsACancel) {
    storeSession(3600, true);
    // The fake holds back its answer to the upload's PUT, so the upload cannot finish before the
    // cancel.
    fake.holdPut = true;
    auto outcome = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(outcome), screen);
    // Waits for the start, so that the cancel hits a running upload and not one still to begin.
    ASSERT_TRUE(waitFor([&] { return outcome->saw("start"); }));
    flow->cancelPublishing();
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    EXPECT_EQ(outcome->reports.back(), "cancel");
    // Lets the held request go, so the fake is not left with a waiting one when the test is torn
    // down.
    fake.gate.open("put");
}

}  // namespace
