// Facebook over the social client against the fake Graph service: the login
// in the browser and its return (at launch and in the running app), the
// permission check, the posts and their parameters, progress, cancels, and
// the flows' stages.
#include <gtest/gtest.h>

#include "Classes/recording/AnimRecording.h"
#include "Classes/sharing/KxVideoSharingOpener.h"
#include "Classes/sharing/facebook/KxFacebookImageSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookSdkPostHelper.h"
#include "Classes/sharing/facebook/KxFacebookSdkSessionManager.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/sharing/facebook/KxFacebookTextSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookVideoSharingFlow.h"
#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"
#include "Classes/sharing/screen/KxSharingViewController.h"
#include "Classes/sharing/youtube/KxYouTubeVideoSharingFlow.h"
#include "YouTubeFixture.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/InstalledApps.h"
#include "support/FakeFacebookRenrenServices.h"
#include "support/ScopedAppContext.h"

using namespace sharingtest;

namespace {

// Replaces the browser with a recorder: an address the app wants opened lands in a list, and the
// test makes the visit itself. A login thus has separate halves, the app's request and the return
// address, and a test can stop, alter or repeat what happens between them.
class FacebookTest : public YouTubeTest {
protected:
    void SetUp() override {
        YouTubeTest::SetUp();
        fb.start();
        fb.configure();
        // The video flows factory offers the Facebook flow while this app counts as installed;
        // TheVideoFactoryOffersTheSocialClientsFlow takes it away again to see the flow go.
        net::InstalledApps::install("fb");
        // The "browser": the fake's dialog answers at once when a test asks.
        foundation::Context::current().provide(net::ExternalURL::handler([this](const std::string& url) {
            // The address is recorded even when the answer is a refusal, so the list tells what
            // was asked for, not what was opened.
            opened.push_back(url);
            return browserTakes;
        }));
        sso = std::make_shared<KxFacebookSsoManager>();
    }
    // The browser's visit of the login page (the fake keeps its state).
    void visitLoginPage() {
        // Visits the latest address, since a test may start more than one login. A failed
        // assertion here leaves this helper and not the test that called it.
        ASSERT_FALSE(opened.empty());
        httplib::Client client("127.0.0.1", fb.server.port);
        // Cuts the service's base off the full address, because the client already has host and
        // port: what is left starts with "/dialog/oauth?client_id=4242".
        auto path = opened.back().substr(fb.base().size());
        ASSERT_TRUE(client.Get(path.c_str()));
    }
    // Logged in as the fake's user, the way a return from the browser does.
    void logIn() {
        // The order matters: the request makes the state, the visit hands it to the fake, and only
        // then can the fake build a return address whose state the manager accepts.
        ASSERT_TRUE(sso->authorizeOutside());
        visitLoginPage();
        ASSERT_TRUE(sso->determineIfComingFromFacebookAndLoadSessionData(fb.facebookReturn(), std::nullopt));
    }
    // Gives the requests in the order the fake saw them, as method and path, for instance "GET
    // /me/permissions", so one comparison checks both the set of calls and their sequence.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& s : fb.seen()) out.push_back(s.method + " " + s.path);
        return out;
    }

    zbtest::FakeFacebookRenrenServices fb;
    std::shared_ptr<KxFacebookSsoManager> sso;
    std::vector<std::string> opened;
    // Set to false, it stands for a device where nothing opens the address, and authorizeOutside()
    // then reports that no login began.
    bool browserTakes = true;
};

TEST_F(FacebookTest, TheLoginOpensTheDialogInTheBrowserWithOurRedirectAndAState) {
    int restarts = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxFacebookSsoManager::kSingleSignOnRestartNotification, nullptr, [&](const auto&) { ++restarts; });
    ASSERT_TRUE(sso->authorizeOutside());
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(opened.size(), 1u);
    const std::string& url = opened[0];
    EXPECT_EQ(url.rfind(fb.base() + "/dialog/oauth?client_id=4242&redirect_uri=fb4242%3A%2F%2Fauthorize"
                                    "&scope=publish_actions&response_type=token&state=", 0), 0u) << url;
    // The 7 is the length of "&state=", so the difference is the length of the value after it: an
    // address with a 32 character state gives 32, and 17 is the least that passes.
    EXPECT_GT(url.size() - url.find("&state=") - 7, 16u) << "a state of its own";

    browserTakes = false;
    EXPECT_FALSE(sso->authorizeOutside()) << "no browser: the login does not start";
}

TEST_F(FacebookTest, OnlyOurSchemeWithTheLoginsStateIsAReturn) {
    ASSERT_TRUE(sso->authorizeOutside());
    visitLoginPage();
    // Taken once and kept, so that the very same address can be tried again after it has been
    // accepted.
    const std::string good = fb.facebookReturn();
    const std::string state = fb.facebookState();
    struct Case {
        const char* label;
        std::string url;
    } refused[] = {
        {"other app id", "fb999://authorize#access_token=t&expires_in=60&state=" + state},
        {"not facebook", "kxzibbo://authorize#access_token=t&expires_in=60&state=" + state},
        {"wrong state", "fb4242://authorize#access_token=t&expires_in=60&state=x" + state},
        {"no state", "fb4242://authorize#access_token=t&expires_in=60"},
        {"other host", "fb4242://evil#access_token=t&expires_in=60&state=" + state},
    };
    // A refused address must not use up the waiting login: all five are tried before the good one,
    // which still has to work with the same state.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(sso->determineIfComingFromFacebookAndLoadSessionData(c.url, std::nullopt));
        EXPECT_FALSE(sso->singleSignOn());
    }
    EXPECT_TRUE(sso->determineIfComingFromFacebookAndLoadSessionData(good, std::nullopt));
    EXPECT_TRUE(sso->sessionManager()->isSessionValid());
    EXPECT_TRUE(sso->sessionManager()->hasPublishPermission());
    // The first acceptance consumed the state, so an address that was valid a moment ago is now
    // treated like one with a wrong state.
    EXPECT_FALSE(sso->determineIfComingFromFacebookAndLoadSessionData(good, std::nullopt)) << "a state serves once";
}

TEST_F(FacebookTest, ARestartedAppResumesTheSavedFlowAndKeepsTheToken) {
    auto flow = std::make_shared<KxFacebookVideoSharingFlow>(sso);
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(flow->shouldAuthorize());
    EXPECT_TRUE(flow->shouldSaveData());
    // Besides opening the browser this saves the flow's class, which the restarted manager reads
    // back below. Only "start" is reported, as the stage ends with the return and not with the
    // opened page.
    flow->authorizeWithFeedback(loggingFeedback(outcome), nullptr);
    EXPECT_EQ(outcome->reports, (std::vector<std::string>{"start"})) << "the stage waits for the return";
    visitLoginPage();
    const std::string back = fb.facebookReturn();

    auto restarted = std::make_shared<KxFacebookSsoManager>();  // the next launch
    // The new manager made no request itself, so it can match the state only against what the
    // first one stored. The second argument names the app that sent the address; a browser is
    // accepted there.
    ASSERT_TRUE(restarted->determineIfComingFromFacebookAndLoadSessionData(back, std::string("com.example.browser")));
    EXPECT_TRUE(restarted->singleSignOn());
    // No stage was waiting in this manager, which tells a launch by the return from a return into
    // the running app: there this flag is true and singleSignOn() false.
    EXPECT_FALSE(restarted->resumedWaitingLogin());
    EXPECT_EQ(restarted->lastFlowClass(), "KxFacebookVideoSharingFlow");
    auto resumed = std::make_shared<KxFacebookVideoSharingFlow>(restarted);
    EXPECT_FALSE(resumed->shouldAuthorize());

    auto third = std::make_shared<KxFacebookSsoManager>();  // and a later one opens the cached session
    EXPECT_TRUE(third->sessionManager()->isSessionValid());
    // Clearing has to reach the stored session too and not just this manager's own copy; the fresh
    // manager on the next line would otherwise open it again.
    third->clearSessionData();
    EXPECT_FALSE(std::make_shared<KxFacebookSsoManager>()->sessionManager()->isSessionValid());
}

TEST_F(FacebookTest, InTheRunningAppTheReturnEndsTheWaitingStageAndNoReturnCancelsAfterAGrace) {
    auto flow = std::make_shared<KxFacebookTextSharingFlow>(sso);
    auto outcome = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(outcome), nullptr);
    visitLoginPage();
    auto& lifecycle = foundation::NotificationCenter::defaultCenter();
    // The app becomes active before the address arrives, which starts the grace period. The second
    // that passes next is still within it, so the return has to finish the stage and stop the
    // timer.
    lifecycle.post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_TRUE(sso->determineIfComingFromFacebookAndLoadSessionData(fb.facebookReturn(), std::nullopt));
    EXPECT_TRUE(sso->resumedWaitingLogin());
    EXPECT_FALSE(sso->singleSignOn()) << "not a launch to resume from";
    // The flow that asked is still alive and has gone on by itself, so a saved class would make a
    // later start resume a share that is already done.
    EXPECT_EQ(sso->lastFlowClass(), std::nullopt);
    EXPECT_EQ(outcome->reports, (std::vector<std::string>{"start", "finish"}));
    foundation::RunLoop::main().runFor(5.0);
    EXPECT_EQ(outcome->reports.size(), 2u) << "the grace timer is gone";

    auto again = std::make_shared<Outcome>();
    flow->authorizeWithFeedback(loggingFeedback(again), nullptr);
    // This time the app comes back without any address, as when the user leaves the browser
    // without logging in.
    lifecycle.post(foundation::AppLifecycle::kDidBecomeActiveNotification);
    // Stops 0.01 s short of the grace period, where nothing may have ended yet; the 0.02 s after
    // it lead 0.01 s past the limit, where the cancel must have come.
    foundation::RunLoop::main().runFor(KxFacebookSsoManager::kReturnGrace - 0.01);
    EXPECT_FALSE(again->ended());
    foundation::RunLoop::main().runFor(0.02);
    EXPECT_EQ(again->reports, (std::vector<std::string>{"start", "cancel"}));
}

TEST_F(FacebookTest, ThePermissionAnswerDecides) {
    struct Case {
        const char* label;
        std::string answer;
        std::optional<long> code;  // none: granted
        // An answer that shows the permission is not granted ends the session, so the next try
        // logs in anew. An answer that cannot be read proves nothing about the permission and
        // leaves the session valid.
        bool loggedOut;
    } cases[] = {
        {"granted", R"({"data":[{"permission":"publish_actions","status":"granted"}]})", std::nullopt, false},
        {"a single object", R"({"data":{"permission":"publish_actions","status":"granted"}})", std::nullopt, false},
        {"declined", R"({"data":[{"permission":"publish_actions","status":"declined"}]})", -667, true},
        {"empty", R"({"data":[]})", -667, true},
        {"no data", R"({"other":1})", -667, false},
        {"not an object", R"([1,2])", -667, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fb.permissionsAnswer = c.answer;
        // Logs in for each case, because a declined or empty answer before it has dropped the
        // session.
        logIn();
        // Two levels: the outer optional tells whether the callback has run, the inner one whether
        // it brought an error. A granted permission is therefore a set outer value with an empty
        // inner one.
        std::optional<foundation::OptError> result;
        sso->sessionManager()->checkForPublishPermissionOnFBAndPublish([&](const foundation::OptError& e) { result = e; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(result->has_value() ? std::optional<long>((*result)->code) : std::nullopt, c.code);
        if (c.code && c.loggedOut) { EXPECT_EQ((*result)->domain, "Publish permission not granted."); }
        if (c.code && !c.loggedOut) { EXPECT_EQ((*result)->domain, "Could not check permissions."); }
        EXPECT_EQ(!sso->sessionManager()->isSessionValid(), c.loggedOut);
    }
    sso->clearSessionData();
    std::optional<foundation::OptError> result;
    sso->sessionManager()->checkForPublishPermissionOnFBAndPublish([&](const foundation::OptError& e) { result = e; });
    // Checked without waiting: with no session there is nothing to ask the service, and the error
    // comes before the call returns.
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->code, -666) << "not logged in";
    EXPECT_EQ((*result)->domain, "Login failed.");
}

TEST(FacebookPostParameters, EmptyValuesAreLeftOut) {
    using P = std::map<std::string, std::string>;
    // Without a link nothing is sent, even though the first case has a name, a description and a
    // picture. In the second a message of two blanks counts as empty and the empty name drops out,
    // which leaves link and picture.
    struct Case {
        std::optional<std::string> message, link, name, description, picture;
        P expected;
    } cases[] = {
        {std::string(""), std::nullopt, std::string("n"), std::string("d"), std::string("p"), P{}},
        {std::string("  "), std::string("http://l"), std::string(""), std::nullopt, std::string("http://p"),
         P{{"link", "http://l"}, {"picture", "http://p"}}},
        {std::string("hi"), std::string("http://l"), std::string("n"), std::string("d"), std::string("http://p"),
         P{{"message", "hi"}, {"link", "http://l"}, {"picture", "http://p"}, {"name", "n"}, {"description", "d"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KxFacebookSdkPostHelper::textParameters(c.message, c.link, c.name, c.description, c.picture), c.expected);
}

// Keeps the fractions in the order they arrive, repeats included; the other reports have no part
// in the test and are ignored.
class ProgressDelegate : public KxFacebookSdkPostHelperVideoDelegate {
public:
    void facebookPostVideoProgress(float f) override { seen.push_back(f); }
    void facebookPostVideoCanceled() override {}
    void facebookPostVideoFinished(const std::string&) override {}
    void facebookPostVideoFailed(const foundation::Error&) override {}
    std::vector<float> seen;
};

TEST_F(FacebookTest, ProgressBelowCompletionComesAtMostEveryTenthOfASecond) {
    logIn();
    // Holding the answer keeps the post alive after its body has gone out, so the upload is still
    // under way while the test feeds in progress of its own.
    fb.holdPost = true;
    auto helper = std::make_shared<KxFacebookSdkPostHelper>(sso->sessionManager());
    auto d = std::make_shared<ProgressDelegate>();
    helper->postVideo(videoFile(1000), std::string("t"), std::string("d"), d);
    // The body goes out while the answer is held; then the test reports.
    ASSERT_TRUE(waitFor([&] { return fb.gate.waiting() > 0; }));
    auto& loop = foundation::RunLoop::main();
    // Longer than the tenth of a second between reports, so the real upload's last report cannot
    // hold back the first one made here. What it reported itself is then dropped.
    loop.runFor(0.2);
    d->seen.clear();
    // The last two numbers make the fraction, bytes sent so far over bytes expected: 500 of 1000
    // gives 0.5. The first number, the bytes of this step, does not show in the result.
    helper->uploadProgress(500, 500, 1000);
    loop.runFor(0.05);
    helper->uploadProgress(0, 500, 1000);
    EXPECT_EQ(d->seen, (std::vector<float>{0.5f})) << "0.05 s later: held back";
    // With the 0.05 s before it this makes 0.11 s since 0.5 was passed on, so 0.6 may go through.
    // The two reports of 1000 out of 1000 follow at once and pass regardless of the interval.
    loop.runFor(0.06);
    helper->uploadProgress(100, 600, 1000);
    helper->uploadProgress(400, 1000, 1000);
    helper->uploadProgress(0, 1000, 1000);
    EXPECT_EQ(d->seen, (std::vector<float>{0.5f, 0.6f, 1.0f, 1.0f})) << "completion always passes";
    // Lets the held answer go before the test ends, so that the fake is not left waiting at its
    // gate.
    fb.gate.openAll();
    helper->cancelPosting();
}

TEST_F(FacebookTest, TheVideoFlowPostsThenOffersItsPageForLinkSharing) {
    logIn();
    auto flow = std::make_shared<KxFacebookVideoSharingFlow>(sso);
    flow->setShareFile(videoFile(5000));
    flow->setVideoTitle(std::string("Zibbo"));
    flow->setMessage(std::string("Look"));
    EXPECT_FALSE(flow->shouldAuthorize());
    EXPECT_TRUE(flow->isAvailable());
    auto outcome = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(outcome), nullptr);
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    EXPECT_EQ(outcome->reports.front(), "start");
    EXPECT_EQ(outcome->reports.back(), "finish");
    EXPECT_EQ(flow->shareLink(), fb.base() + "/photo.php?v=123");
    EXPECT_TRUE(flow->shouldOpenLinkSharing());
    // The helper belongs to one post and is let go once that has ended.
    EXPECT_FALSE(flow->postHelper());
    auto posts = fb.seen("/me/videos");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].files["AR_Video.mp4"].size(), 5000u);
    EXPECT_EQ(posts[0].params["title"], "Zibbo");
    EXPECT_EQ(posts[0].params["description"], "Look");
    // The permission is checked before each post, so it stands between login and upload. The token
    // itself needs no request, as it comes in the return address.
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET /dialog/oauth", "GET /me/permissions", "POST /me/videos"}));

    nlohmann::json saved = nlohmann::json::object();
    flow->saveDataToDictionary(saved);
    // Starts without a link, so the one it has afterwards can only come from the saved data. A
    // start after a login in the browser depends on this to reopen the link screen.
    auto restored = std::make_shared<KxFacebookVideoSharingFlow>(sso);
    restored->restoreDataFromDictionary(saved);
    EXPECT_EQ(restored->shareLink(), flow->shareLink());
}

TEST_F(FacebookTest, PostAnswersWithoutAnIdAreFailures) {
    logIn();
    // Well-formed JSON, so what fails is the missing id and not the parsing. The setting stays for
    // both flows of this test.
    fb.postAnswer = R"({"ok":true})";
    auto image = std::make_shared<KxFacebookImageSharingFlow>(sso);
    image->setShareFile(videoFile(100));
    auto outcome = std::make_shared<Outcome>();
    image->publishWithFeedback(loggingFeedback(outcome), nullptr);
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain, "UNKNOWN");
    // The image flow reports 2 where the video flow below reports 1 for the same answer, so the
    // code tells which kind of post failed.
    EXPECT_EQ(outcome->error->code, 2);
    // No message was set, and the photo post still carries the parameter with an empty value,
    // unlike the link post, which leaves empty values out.
    EXPECT_EQ(fb.seen("/me/photos").at(0).params["message"], "");

    auto video = std::make_shared<KxFacebookVideoSharingFlow>(sso);
    video->setShareFile(videoFile(100));
    auto second = std::make_shared<Outcome>();
    video->publishWithFeedback(loggingFeedback(second), nullptr);
    ASSERT_TRUE(waitFor([&] { return second->ended(); }));
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->code, 1);
    EXPECT_FALSE(video->shareLink());
}

TEST_F(FacebookTest, CancellingTheLinkFlowDuringThePermissionCheckPostsNothing) {
    logIn();
    // Stops the flow between its two requests: the permission question has reached the fake, and
    // the post that would follow has not been made.
    fb.holdPermissions = true;
    auto flow = std::make_shared<KxFacebookTextSharingFlow>(sso);
    flow->setShareLink(std::string("http://video.example/1"));
    flow->setMessage(std::string(""));
    auto outcome = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(outcome), nullptr);
    ASSERT_TRUE(waitFor([&] { return fb.gate.waiting() > 0; }));
    flow->cancelPublishing();
    // Looked at before the run loop turns again, so the cancel is reported from within
    // cancelPublishing().
    EXPECT_EQ(outcome->reports, (std::vector<std::string>{"start", "cancel"}));
    // Now the late answer arrives. Half a second is given for it to start the post or bring a
    // second report, and neither may happen.
    fb.gate.openAll();
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(fb.seen("/me/feed").empty());
    EXPECT_EQ(outcome->reports.size(), 2u);
}

TEST_F(FacebookTest, TheLinkFlowPostsOnlyTheValuesItHas) {
    logIn();
    // Made by the factory rather than by hand, so the title, link and thumbnail checked below have
    // come the way the link screen gets them.
    auto flows = KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithVideoTitle(
        std::string("Zibbo"), "http://video.example/1", std::string("http://video.example/1.jpg"), sso);
    std::shared_ptr<KxFacebookTextSharingFlow> flow;
    for (auto& f : flows)
        if (auto t = std::dynamic_pointer_cast<KxFacebookTextSharingFlow>(f)) flow = t;
    ASSERT_TRUE(flow) << "the factory offers the social client's flow";
    flow->setMessage(std::string(""));
    flow->setLinkDescription(std::nullopt);
    auto outcome = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(outcome), nullptr);
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    EXPECT_EQ(outcome->reports.back(), "finish");
    auto feed = fb.seen("/me/feed");
    ASSERT_EQ(feed.size(), 1u);
    // Asks with count() because the key itself must be missing; reading with brackets would add an
    // empty entry and hide the difference between absent and empty.
    EXPECT_EQ(feed[0].params.count("message"), 0u);
    EXPECT_EQ(feed[0].params.count("description"), 0u);
    EXPECT_EQ(feed[0].params["link"], "http://video.example/1");
    EXPECT_EQ(feed[0].params["name"], "Zibbo");
    EXPECT_EQ(feed[0].params["picture"], "http://video.example/1.jpg");
}

TEST_F(FacebookTest, TheGraphGetsTheTokenOnlyOverHttpsOrTheLoopback) {
    logIn();
    // Changed after the login, which still needs the fake. Plain http is accepted for the fake
    // because it is on the loopback; for this host the flow has to end in an error before the
    // token goes out.
    foundation::Config::shared().setValue("/facebook/graphBaseURL", "http://graph.example");
    auto flow = std::make_shared<KxFacebookVideoSharingFlow>(sso);
    auto outcome = std::make_shared<Outcome>();
    flow->publishWithFeedback(loggingFeedback(outcome), nullptr);
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, services::kSocialInsecureAddress);
}

TEST_F(FacebookTest, TheVideoFactoryOffersTheSocialClientsFlow) {
    auto flows = KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName("z.mp4", "a", sso);
    int facebook = 0;
    for (auto& f : flows)
        if (std::dynamic_pointer_cast<KxFacebookVideoSharingFlow>(f)) ++facebook;
    EXPECT_EQ(facebook, 1);
    net::InstalledApps::uninstall("fb");
    // Built again, because the installed apps are looked at when the flows are made; the list from
    // before would still hold the Facebook flow.
    flows = KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName("z.mp4", "a", sso);
    for (auto& f : flows) EXPECT_FALSE(std::dynamic_pointer_cast<KxFacebookVideoSharingFlow>(f)) << "no Facebook app";
}

// The whole way of a link share whose Facebook login leaves the app: the
// video screen uploads to YouTube and opens the link screen, whose Facebook
// flow goes to the browser to log in; the next start comes back with the
// login's return, its video screen gets the upload's link back from the
// saved data and reopens the link screen, which posts the link.
class FacebookLinkResumeTest : public FacebookTest {
protected:
    // The video screen of a start, as the character screen opens it.
    std::shared_ptr<KxSharingViewController> openVideoScreen(const std::shared_ptr<KxFacebookSsoManager>& manager,
                                                             bool singleSignOnStart) {
        // Used for both starts of the test below. What differs is the manager and the last
        // argument, which makes the screen pick up a saved share instead of waiting for a tap.
        auto root = presentingScreen();
        auto yt = KxYouTubeVideoSharingFlow::createForFactory("cat, talking cat");
        yt->setId(std::string("YT"));
        yt->setVideoTitle(std::string("Zibbo"));
        yt->setShareFile(videoFile());
        // Kept in the fixture so that it outlives this call along with the screen; the second
        // start replaces it with one bound to its own manager.
        linkSharing = std::make_shared<KxVideoSharingOpener::LinkSharing>(manager);
        KxSharingViewController::VideoSharing setup;
        setup.flows = {yt};
        setup.facebookSsoManager = manager;
        setup.delegate = linkSharing;
        setup.closeBlock = [] {};
        setup.singleSignOnStart = singleSignOnStart;
        auto screen = KxSharingViewController::createVideoSharingScreen(std::move(setup));
        KxSharingViewController::present(screen, *root);
        foundation::RunLoop::main().runFor(1.0);
        return screen;
    }
    // Gives null while nothing is presented or when it is another kind of screen, so it can serve
    // directly as the condition of a wait.
    static KxSharingViewController* linkScreenOver(KxSharingViewController& video) {
        return dynamic_cast<KxSharingViewController*>(video.presentedViewController());
    }
    // Taps through the window at the place the screen names, so the touch takes the real way to
    // the button. The second afterwards lets transitions and the steps they start run before the
    // next tap.
    void tap(const KxSharingViewController& screen, const std::string& name) {
        auto point = screen.pointForTouchTarget(name);
        ASSERT_TRUE(point) << name;
        window->tap(*point);
        foundation::RunLoop::main().runFor(1.0);
    }

    std::shared_ptr<KxVideoSharingOpener::LinkSharing> linkSharing;
};

TEST_F(FacebookLinkResumeTest, AFacebookLinkShareResumesInTheNextStart) {
    // The address the YouTube upload gives its video. It is expected as the link in the reopened
    // screen and in the post, which proves that it crossed from one start to the next.
    const std::string watch = fake.base() + "/watch?v=abc";
    std::string back;
    {
        // What this start provides goes with the block, while the fixture's browser handler below
        // it stays reachable and goes on filling the list of opened addresses.
        zbtest::ScopedAppContext firstStart(zbtest::ScopedAppContext::Over::CurrentContext);
        // Stored beforehand so that the upload runs without a YouTube login, and the one address
        // opened later is Facebook's.
        storeSession(3600, true);
        AnimRecording::sharedRecording()->setIsVideoProcessed(true);
        auto manager = std::make_shared<KxFacebookSsoManager>();
        auto video = openVideoScreen(manager, false);
        tap(*video, "YT");
        tap(*video, "OK");
        ASSERT_TRUE(settle([&] { return linkScreenOver(*video) != nullptr; })) << "the upload's link screen";
        foundation::RunLoop::main().runFor(1.0);
        KxSharingViewController& link = *linkScreenOver(*video);
        tap(link, "FB");
        tap(link, "OK");
        ASSERT_EQ(opened.size(), 1u) << "the login went to the browser";
        // The saved class is that of the link flow that asked for the login, not of the YouTube
        // flow that made the upload; this is how the next start knows to go on to the link screen.
        EXPECT_EQ(manager->lastFlowClass(), std::string(KxFacebookTextSharingFlow::kClassName));
        visitLoginPage();
        back = fb.facebookReturn();
        // The window belongs to the fixture and would outlast the block, so it is dropped here,
        // while the context its screens were made in still exists.
        window.reset();
    }
    zbtest::ScopedAppContext nextStart(zbtest::ScopedAppContext::Over::CurrentContext);
    auto manager = std::make_shared<KxFacebookSsoManager>();
    // Has to come before the screen is opened: it loads the login and the saved flow class that
    // the screen needs to resume.
    ASSERT_TRUE(manager->determineIfComingFromFacebookAndLoadSessionData(back, std::nullopt));
    auto video = openVideoScreen(manager, true);
    ASSERT_TRUE(settle([&] { return linkScreenOver(*video) != nullptr; })) << "the link screen reopens";
    KxSharingViewController& link = *linkScreenOver(*video);
    ASSERT_TRUE(link.mainView()->linkSharingFlow());
    // This start's YouTube flow is new and has uploaded nothing, so the link can only have come
    // from the saved data.
    EXPECT_EQ(link.mainView()->linkSharingFlow()->shareLink(), watch);
    // Nobody taps in this start; the reopened screen goes on from the finished login to the post
    // by itself.
    ASSERT_TRUE(settle([&] { return !fb.seen("/me/feed").empty(); })) << "the link is posted";
    auto feed = fb.seen("/me/feed");
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0].params["link"], watch);
    EXPECT_FALSE(manager->lastFlowClass()) << "resumed once";
    // Dropped before the body ends, since the second context is a local and would be gone before
    // the fixture's window.
    window.reset();
}

}  // namespace
