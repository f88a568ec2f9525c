// Renren against the fake services: the request signature, the session and
// its expiry, the login redirects, the three-step upload with its progress,
// cancel and answers, the logout's cookies, and the "RR" flow through the
// headless login page.
#include <gtest/gtest.h>

#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"
#include "Classes/sharing/renren/KxRenrenHelper.h"
#include "Classes/sharing/renren/KxRenrenSessionData.h"
#include "Classes/sharing/renren/KxRenrenSessionManager.h"
#include "Classes/sharing/renren/KxRenrenVideoSharingFlow.h"
#include "Classes/sharing/renren/KxRenrenVideoUploader.h"
#include "Classes/sharing/renren/KxRenrenWebViewController.h"
#include "YouTubeFixture.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/CookieStore.h"
#include "support/FakeFacebookRenrenServices.h"

using namespace sharingtest;

namespace {

// Writes the uploader's callbacks down as text in the order they come. The three endings share one
// path that also counts them, so a test can tell a single ending from a repeated one.
class RecordingRenrenDelegate : public KxRenrenVideoUploaderDelegate {
public:
    void renrenVideoUploadStarted() override { log.push_back("started"); }
    void renrenVideoUploadProgress(float p) override {
        char b[32];
        // Two decimals make the floats comparable as text: 0.1 becomes "progress 0.10".
        std::snprintf(b, sizeof b, "progress %.2f", p);
        log.push_back(b);
    }
    void renrenVideoUploadCanceled() override { end("cancel"); }
    void renrenVideoUploadFinished() override { end("finish"); }
    void renrenVideoUploadError(const foundation::Error& e) override {
        // Domain and code form one line, so an API error "quota" with code 7 reads "error quota
        // 7".
        end("error " + e.domain + " " + std::to_string(e.code));
    }
    void end(const std::string& what) {
        log.push_back(what);
        ++outcomes;
    }
    std::vector<std::string> log;
    // Counts finish, cancel and error together; an upload must end with exactly 1.
    int outcomes = 0;
};

class RenrenTest : public YouTubeTest {
protected:
    void SetUp() override {
        // The base fixture comes first, then the services start, and only then is the
        // configuration pointed at them.
        YouTubeTest::SetUp();
        rr.start();
        rr.configure();
        delegate = std::make_shared<RecordingRenrenDelegate>();
        uploader = std::make_shared<KxRenrenVideoUploader>();
    }
    void storeRenrenSession(double seconds) {
        auto& s = KxRenrenSessionData::instance();
        s.setAccessToken(rr.rrToken);
        // The expiry is a point in time, not a duration, so the seconds are added to the current
        // clock.
        s.setExpiryDate(foundation::Clock::now() + seconds);
        s.saveNow();
    }
    void upload() {
        // An hour is well beyond the margin the session needs, so the upload finds a session it
        // can use.
        storeRenrenSession(3600);
        uploader->uploadVideo(videoFile(), "My title", "My text", delegate);
    }
    // Returns at the first ending. A second one that comes later shows only if the test runs the
    // loop on and reads the count again.
    bool ended() {
        return waitFor([&] { return delegate->outcomes > 0; });
    }
    // The test's own login state, as the login page's address carries it.
    std::string loginState(KxRenrenSessionManager& m) {
        // Building the address also gives the manager the state it will accept, so the check must
        // go to this same manager. The state is cut out from behind "&state=", which is 7
        // characters long, up to the end of the address.
        auto url = m.createLoginUrl();
        EXPECT_TRUE(url);
        return url ? url->substr(url->find("&state=") + 7) : "";
    }

    zbtest::FakeFacebookRenrenServices rr;
    std::shared_ptr<RecordingRenrenDelegate> delegate;
    std::shared_ptr<KxRenrenVideoUploader> uploader;
};

TEST(RenrenSignature, SortedFieldsValuesCutTo50CharactersThenTheSecret) {
    const std::string secret = "fedcba9876543210fedcba9876543210";
    // The map orders the fields by name whatever the order here: access_token, call_id, v. The
    // signature is added to the same map as "sig".
    std::map<std::string, std::string> params = {{"v", "1.0"}, {"call_id", "1.500000"}, {"access_token", "abc"}};
    KxRenrenHelper::makeSigFromParams(params, secret);
    EXPECT_EQ(params["sig"], "bf160789f8739af5aeb92663476fff8f");
    EXPECT_EQ(params["v"], "1.0") << "the fields themselves are unchanged";

    // Of the 60 letters 50 enter the signature, but the stored field has to keep all 60.
    std::map<std::string, std::string> longValue = {{"title", std::string(60, 'a')}};
    KxRenrenHelper::makeSigFromParams(longValue, secret);
    EXPECT_EQ(longValue["sig"], "3819042ecd29f5ae1f97829d9b8042aa") << "only the first 50 characters are signed";
    EXPECT_EQ(longValue["title"].size(), 60u) << "the whole value is sent";

    // Cut by characters: 60 two-byte characters give 50 whole ones.
    std::string wide;
    // Sixty characters of two bytes are 120 bytes; the first 50 characters take 100. A cut by
    // bytes would have given 50.
    for (int i = 0; i < 60; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(KxRenrenHelper::prefixCharacters(wide, 50).size(), 100u);
    // The literal is split because "c" and "d" are hex digits and would be read as part of the
    // escape before them. Three characters are "a", "b" and one of three bytes, 5 bytes in all.
    EXPECT_EQ(KxRenrenHelper::prefixCharacters("ab\xE4\xBD\xA0" "cd", 3), "ab\xE4\xBD\xA0");
    // The last sequence lacks its third byte. Its two bytes count one each, so with "a" that makes
    // 3, below the limit of 5, and the text comes back whole.
    EXPECT_EQ(KxRenrenHelper::prefixCharacters("a\xE4\xBD", 5), "a\xE4\xBD") << "a cut sequence counts bytewise";
    EXPECT_EQ(KxRenrenHelper::stringMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(RenrenTest, TheSessionNeedsNinetySecondsLeftAndLastsExpiresInOverAThousand) {
    KxRenrenSessionManager manager;
    // With no stored session at all, a login is needed.
    EXPECT_TRUE(manager.needToLogin());
    storeRenrenSession(60);
    EXPECT_TRUE(manager.needToLogin()) << "60 s left is within the 90 s margin";
    storeRenrenSession(120);
    EXPECT_FALSE(manager.needToLogin());

    const double now = foundation::Clock::now();
    // The state has to be asked for before the redirect is checked, since a redirect with another
    // state is refused.
    const std::string state = loginState(manager);
    EXPECT_EQ(manager.checkUrlAndParseLoginData("https://127.0.0.1:9/renren_login_ok?access_token=t-2&expires_in=3600000&state=" + state),
              KxRenrenSessionManager::kSuccess);
    auto& s = KxRenrenSessionData::instance();
    EXPECT_EQ(s.accessToken(), "t-2");
    ASSERT_TRUE(s.expiryDate());
    // 3600000 divided by 1000 is 3600 s from now. The tolerance covers the time that passes
    // between reading the clock and parsing.
    EXPECT_NEAR(*s.expiryDate() - now, 3600.0, 5.0) << "expires_in is in milliseconds";

    // Reads the stored session back over the one in memory, so the next check sees what was really
    // kept.
    s.load();  // what a restarted app reads
    EXPECT_EQ(s.accessToken(), "t-2") << "kept in the keychain";
    // The token may not lie in the user defaults, which are no place for secrets.
    EXPECT_FALSE(foundation::UserDefaults::standard().hasObjectForKey("KxRenrenSessionData"));
}

TEST_F(RenrenTest, OnlyTheExactRedirectWithThisLoginsStateAndAUsableTokenLogsIn) {
    KxRenrenSessionManager manager;
    struct Case {
        const char* label;
        std::string url;  // "STATE" stands for the login's state
        // kNone means that the address is not one of the login's redirects and the page may go on.
        // kError means that it is the right redirect but its state, token or lifetime cannot be
        // used.
        KxRenrenSessionManager::LoginResult result;
    } cases[] = {
        {"success", "https://127.0.0.1:9/renren_login_ok?access_token=t&expires_in=1000&state=STATE",
         KxRenrenSessionManager::kSuccess},
        {"token in the fragment", "https://127.0.0.1:9/renren_login_ok#access_token=t&expires_in=1000&state=STATE",
         KxRenrenSessionManager::kSuccess},
        {"cancel", "https://127.0.0.1:9/renren_login_not_ok?x=1", KxRenrenSessionManager::kCancel},
        {"longer path", "https://127.0.0.1:9/renren_login_ok_evil?access_token=t&expires_in=1000&state=STATE",
         KxRenrenSessionManager::kNone},
        {"other host", "https://127.0.0.2:9/renren_login_ok?access_token=t&expires_in=1000&state=STATE",
         KxRenrenSessionManager::kNone},
        {"plain http", "http://127.0.0.1:9/renren_login_ok?access_token=t&expires_in=1000&state=STATE",
         KxRenrenSessionManager::kNone},
        {"wrong state", "https://127.0.0.1:9/renren_login_ok?access_token=t&expires_in=1000&state=other",
         KxRenrenSessionManager::kError},
        {"no token", "https://127.0.0.1:9/renren_login_ok?expires_in=1000&state=STATE", KxRenrenSessionManager::kError},
        {"empty token", "https://127.0.0.1:9/renren_login_ok?access_token=&expires_in=1000&state=STATE",
         KxRenrenSessionManager::kError},
        {"zero lifetime", "https://127.0.0.1:9/renren_login_ok?access_token=t&expires_in=0&state=STATE",
         KxRenrenSessionManager::kError},
        {"no lifetime", "https://127.0.0.1:9/renren_login_ok?access_token=t&state=STATE", KxRenrenSessionManager::kError},
        {"a page on the way", "http://127.0.0.1:5/mlogin/auth/auth", KxRenrenSessionManager::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the token of an earlier success would still be there and the last check of
        // the loop would mean nothing.
        KxRenrenSessionData::instance().clearNow();
        std::string url = c.url;
        // Each address with the placeholder gets a newly made state; 5 is the length of "STATE".
        // The search minds capitals, so the parameter name "state" is left alone. The cancel and
        // wrong-state cases have no placeholder and pass through unchanged.
        if (auto at = url.find("STATE"); at != std::string::npos) url.replace(at, 5, loginState(manager));
        EXPECT_EQ(manager.checkUrlAndParseLoginData(url), c.result);
        // Only a success may leave a token behind; a refused redirect must store nothing.
        EXPECT_EQ(KxRenrenSessionData::instance().accessToken().has_value(), c.result == KxRenrenSessionManager::kSuccess);
    }
}

// Follows one upload from both sides, the delegate's log and the requests the services saw. The
// first step fetches an upload address, the second sends the file, the third saves title and text.
TEST_F(RenrenTest, AnUploadRunsThreeSignedStepsAndReportsAWeightedProgress) {
    upload();
    ASSERT_TRUE(ended());
    EXPECT_EQ(delegate->log.front(), "started");
    EXPECT_EQ(delegate->log.back(), "finish");
    auto has = [&](const char* p) { return std::find(delegate->log.begin(), delegate->log.end(), p) != delegate->log.end(); };
    // The weights follow from these marks: 0.10 for the first step, 0.80 for the file and 0.10 for
    // the save.
    EXPECT_TRUE(has("progress 0.10")) << "after the first step";
    EXPECT_TRUE(has("progress 0.90")) << "after the upload";
    EXPECT_TRUE(has("progress 1.00")) << "after the save";
    EXPECT_EQ(std::count(delegate->log.begin(), delegate->log.end(), "started"), 1);

    auto getUrl = rr.seen("/api/video/getUrl");
    ASSERT_EQ(getUrl.size(), 1u);
    EXPECT_EQ(getUrl[0].params["v"], "1.0");
    // The service works the signature out again from the fields it received, so a field changed
    // after signing would show here.
    EXPECT_EQ(getUrl[0].params["sig"], rr.signatureOf(getUrl[0].params));
    // A point and six digits are 7 characters: "1.500000" has 8, and its point is at index 1.
    EXPECT_EQ(getUrl[0].params["call_id"].find('.'), getUrl[0].params["call_id"].size() - 7) << "six decimals";
    auto file = rr.seen("/rr/upload");
    ASSERT_EQ(file.size(), 1u);
    // The number of bytes that arrived: the file must be sent whole.
    EXPECT_EQ(file[0].files["upload"].size(), 200000u);
    EXPECT_EQ(file[0].fileNames["upload"], "AR_Video.mp4");
    EXPECT_EQ(file[0].contentTypes["upload"], "video/mp4");
    EXPECT_EQ(file[0].params.count("access_token"), 0u) << "the token goes only to the API";
    auto save = rr.seen("/api/video/save");
    ASSERT_EQ(save.size(), 1u);
    // Ties the save to the file just sent, under the item code that the first step's answer
    // carries.
    EXPECT_EQ(save[0].params["item_code"], "item-7");
    EXPECT_EQ(save[0].params["title"], "My title");
    EXPECT_EQ(save[0].params["description"], "My text");
    EXPECT_EQ(save[0].params["sig"], rr.signatureOf(save[0].params));
}

// Spoils one answer at a time and expects one error each. An error from the API keeps its own
// message and code, a refused request carries its HTTP status, and an answer that cannot be used
// gives code 0. An upload answer without a result has an error of its own, "Upload failed 5".
TEST_F(RenrenTest, BadAnswersAreErrorsNeverAFinish) {
    struct Case {
        const char* label;
        // Changes a single field of the fake services; the others keep their usual answers, so the
        // steps before the spoiled one succeed.
        std::function<void(zbtest::FakeFacebookRenrenServices&)> script;
        std::string outcome;
    } cases[] = {
        {"API error", [](auto& f) { f.getUrlAnswer = R"({"error_msg":"quota","code":7})"; }, "error quota 7"},
        {"step 1 refused", [](auto& f) { f.getUrlStatus = 500; }, "error Unexpected Renren answer 500"},
        {"step 1 not JSON", [](auto& f) { f.getUrlAnswer = "<html>busy</html>"; }, "error Unexpected Renren answer 0"},
        {"step 1 without url", [](auto& f) { f.getUrlAnswer = R"({"item_code":"i"})"; }, "error Unexpected Renren answer 0"},
        {"step 1 without item", [](auto& f) { f.getUrlAnswer = R"({"url":"http://127.0.0.1:1/x"})"; },
         "error Unexpected Renren answer 0"},
        {"upload refused", [](auto& f) { f.uploadAnswer = R"({"result":3,"message":"too big","code":9})"; }, "error too big 9"},
        {"upload without result", [](auto& f) { f.uploadAnswer = R"({"ok":true})"; }, "error Upload failed 5"},
        {"HTML in step 3", [](auto& f) { f.saveAnswer = "<html><body>Maintenance</body></html>"; f.saveContentType = "text/html"; },
         "error Unexpected Renren answer 0"},
        {"save error", [](auto& f) { f.saveAnswer = R"({"error_msg":"denied","code":200})"; }, "error denied 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has its own services, so a spoiled answer does not carry over. They are
        // scripted before they start, and configure() then directs the uploader to them instead of
        // the fixture's.
        zbtest::FakeFacebookRenrenServices fresh;
        c.script(fresh);
        fresh.start();
        fresh.configure();
        // A new delegate starts its count at 0; with the old one ended() would be true at once.
        delegate = std::make_shared<RecordingRenrenDelegate>();
        uploader = std::make_shared<KxRenrenVideoUploader>();
        storeRenrenSession(3600);
        uploader->uploadVideo(videoFile(), "t", "d", delegate);
        ASSERT_TRUE(ended());
        EXPECT_EQ(delegate->log.back(), c.outcome);
        EXPECT_EQ(delegate->outcomes, 1);
    }
}

TEST_F(RenrenTest, CancellingDuringTheUploadReportsCancelledNeverAnError) {
    // Set before the upload starts, so that the file request is held and the cancel cannot come
    // too late.
    rr.holdUpload = true;
    upload();
    // A waiting request shows that the second step has reached the server, so the cancel strikes
    // in the middle of the file's upload.
    ASSERT_TRUE(waitFor([&] { return rr.gate.waiting() > 0; }));
    uploader->cancel();
    ASSERT_TRUE(ended());
    // Lets the held handler go, which also gives a late answer its chance to arrive after the
    // cancel.
    rr.gate.openAll();
    EXPECT_EQ(delegate->log.back(), "cancel");
    EXPECT_EQ(delegate->outcomes, 1);
    // Half a second more of the loop: a late answer must not bring a second ending.
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(delegate->outcomes, 1);
    // The cancel also ends the chain of steps, so nothing is saved.
    EXPECT_TRUE(rr.seen("/api/video/save").empty());
}

TEST_F(RenrenTest, TheTokenGoesOnlyToASecureOrLoopbackApi) {
    // Overrides what the fixture configured. The host is neither https nor loopback, so the upload
    // must end before a request with the token goes out.
    foundation::Config::shared().setValue("/renren/apiBaseURL", "http://api.renren.example");
    upload();
    ASSERT_TRUE(ended());
    EXPECT_EQ(delegate->log.back(), "error Insecure Renren address 1");
    foundation::Config::shared().setValue("/renren/secret", "");
    // Fresh ones again, since the first attempt has already counted an ending.
    delegate = std::make_shared<RecordingRenrenDelegate>();
    uploader = std::make_shared<KxRenrenVideoUploader>();
    // The good address is put back, so the empty secret is the only thing wrong in this second
    // attempt.
    foundation::Config::shared().setValue("/renren/apiBaseURL", rr.base());
    uploader->uploadVideo(videoFile(), "t", "d", delegate);
    ASSERT_TRUE(ended());
    EXPECT_EQ(delegate->log.back(), "error Renren is not configured 1");
    // Neither attempt may have reached the first step of the API.
    EXPECT_TRUE(rr.seen("/api/video/getUrl").empty());
}

TEST_F(RenrenTest, LogoutForgetsTheSessionAndOnlyRenrensCookies) {
    foundation::Config::shared().setValue("/renren/cookieDomain", "renren.com");
    storeRenrenSession(3600);
    auto& store = web::CookieStore::shared();
    // The match is on whole labels: the domain itself, with or without a leading point, and its
    // subdomains go. "notrenren.com" merely ends in the same letters and "renren.com.example"
    // merely begins with them, so both stay.
    for (const char* domain : {"renren.com", ".renren.com", "www.renren.com", "notrenren.com", ".notrenren.com",
                               "renren.com.example"})
        store.setCookie({"id", "1", domain});
    KxRenrenSessionManager::logout();
    std::vector<std::string> left;
    for (const auto& c : store.cookies()) left.push_back(c.domain);
    EXPECT_EQ(left, (std::vector<std::string>{"notrenren.com", ".notrenren.com", "renren.com.example"}));
    EXPECT_FALSE(KxRenrenSessionData::instance().accessToken());
    // Reads the store again, as clearing only the copy in memory would bring the session back at
    // the next start.
    KxRenrenSessionData::instance().load();
    EXPECT_FALSE(KxRenrenSessionData::instance().accessToken()) << "gone from the keychain too";
}

// Adds the sharing flow and a screen to present its login page on. The id, file, title and message
// are set by hand, in place of a factory.
class RenrenFlowTest : public RenrenTest {
protected:
    void SetUp() override {
        RenrenTest::SetUp();
        flow = std::make_shared<KxRenrenVideoSharingFlow>();
        flow->setId(std::string("RR"));
        flow->setShareFile(videoFile());
        flow->setVideoTitle(std::string("Zibbo"));
        flow->setMessage(std::string("Look at this"));
        screen = presentingScreen();
    }
    // Runs one login to its end by clicking the link with the given address on the page. It checks
    // with EXPECT because GoogleTest's ASSERT macros need a function that returns void, so a
    // missing page is guarded by the conditions instead.
    std::shared_ptr<Outcome> authorize(const std::string& click) {
        auto outcome = std::make_shared<Outcome>();
        flow->authorizeWithFeedback(loggingFeedback(outcome), screen);
        // The page is expected as soon as the authorization has been started, before the loop has
        // turned.
        auto page = flow->viewController();
        EXPECT_TRUE(page);
        if (page) {
            // The link can be found only once the page has loaded, and the title shows that it
            // has.
            EXPECT_TRUE(settle([&] { return page->webView() && page->webView()->title() == "Renren login"; }));
            if (page->webView()) { EXPECT_TRUE(page->webView()->clickLink(click)); }
        }
        EXPECT_TRUE(settle([&] { return outcome->ended(); }));
        return outcome;
    }
    std::shared_ptr<KxRenrenVideoSharingFlow> flow;
    std::shared_ptr<KxViewController> screen;
};

TEST_F(RenrenFlowTest, TheFactoryOffersRenrenOnlyWhenTheServerListsIt) {
    auto ids = [] {
        std::vector<std::string> out;
        for (auto& f : KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName("z.mp4", "a", nullptr))
            out.push_back(f->id().value_or(""));
        return out;
    };
    // No priority list is set in this test, so these are the default flows, and Renren may not be
    // among them.
    auto without = ids();
    EXPECT_EQ(std::count(without.begin(), without.end(), "RR"), 0);
    EXPECT_TRUE(flow->shouldEditMessage());
    EXPECT_TRUE(flow->canCancelPublishing());
    // The login brings its own page, so no separate view for authorizing is asked for.
    EXPECT_FALSE(flow->shouldShowAuthorizingView());
    EXPECT_FALSE(flow->canCancelAuthorization());
}

TEST_F(RenrenFlowTest, LoginOnThePageThenUpload) {
    // No session has been stored in this test, so the flow has to ask for a login first.
    ASSERT_TRUE(flow->shouldAuthorize());
    auto auth = authorize("/mlogin/allow");
    EXPECT_EQ(auth->reports, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(flow->viewController()) << "the page is gone";
    // The login's session counts at once: the same flow needs no second login and can publish.
    EXPECT_FALSE(flow->shouldAuthorize());
    EXPECT_EQ(KxRenrenSessionData::instance().accessToken(), rr.rrToken);
    auto login = rr.seen("/mlogin/auth/auth");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].params["scope"], "feed.publishFeed,feed.read");
    EXPECT_EQ(login[0].params["response_type"], "token");
    // These are the same addresses that the manager later compares redirects with; if the two
    // differed, the login would not be recognized as done.
    EXPECT_EQ(login[0].params["redirect_uri"], "https://127.0.0.1:9/renren_login_ok");
    EXPECT_EQ(login[0].params["cancel_url"], "https://127.0.0.1:9/renren_login_not_ok");

    auto outcome = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(outcome), screen);
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    EXPECT_EQ(outcome->reports.front(), "start");
    EXPECT_EQ(outcome->reports.back(), "finish");
    // The uploader is let go once the upload has ended.
    EXPECT_FALSE(flow->uploader());
}

TEST_F(RenrenFlowTest, TheCancelRedirectClosesThePageAsACancelledLogin) {
    auto auth = authorize("/mlogin/deny");
    EXPECT_EQ(auth->reports, (std::vector<std::string>{"start", "cancel"}));
    EXPECT_FALSE(flow->viewController());
    // A cancelled login stores no session, so the next attempt has to ask again.
    EXPECT_TRUE(flow->shouldAuthorize());
}

TEST_F(RenrenFlowTest, APageThatCannotLoadShowsTheLocalErrorAndWaitsForClose) {
    // Nothing is expected to listen on port 1, so the page cannot load.
    foundation::Config::shared().setValue("/renren/loginBaseURL", "http://127.0.0.1:1");
    auto outcome = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(outcome), screen);
    auto page = flow->viewController();
    ASSERT_TRUE(page);
    ASSERT_TRUE(settle([&] {
        // The error page is loaded under an address of its own, which tells it apart from the
        // login page that failed. The load must also be over before the test goes on.
        return page->webView() && page->webView()->url() == KxRenrenWebViewController::kErrorPageBase &&
               !page->webView()->isLoading();
    }, 20.0));
    EXPECT_TRUE(outcome->saw("start"));
    EXPECT_FALSE(outcome->ended()) << "the login stays open";
    // Closing is the user's choice, so the login ends as a cancel and not as an error, even though
    // the page had failed.
    page->onClosePress();
    ASSERT_TRUE(settle([&] { return outcome->ended(); }));
    EXPECT_EQ(outcome->reports.back(), "cancel");
    EXPECT_NE(KxRenrenWebViewController::errorPage().find("<h2>Error</h2>"), std::string::npos);
}

}  // namespace
