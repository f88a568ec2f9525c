// The login page: its bar and web view per device family, the idle timer,
// the tablet's viewport, a single report per login, cancelled loads.
#include <gtest/gtest.h>

#include "Classes/sharing/youtube/KxYouTubeWebViewController.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "YouTubeFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/URLConnection.h"

using namespace sharingtest;

namespace {

// Presents the YouTube login page for each test with a session manager of its own, starts a login,
// and then either waits for the web view to load or calls the web view's callbacks by hand. What
// the page tells its delegate lands as short strings in one ordered log, so comparing the whole
// log proves both what was reported and that nothing followed. A test that picks a device selects
// its profile before presenting, because the presentation style is chosen from the current profile
// at that moment.
class RecordingLogin : public KxYouTubeLoginDelegate {
public:
    void youTubeLoginCanceled() override { log.push_back("cancel"); }
    void youTubeLoginSuccess(const std::string& code) override { log.push_back("success " + code); }
    void youTubeLoginError(const foundation::Error& e) override {
        log.push_back("error " + e.domain + " " + std::to_string(e.code));
    }
    void linkingSuccesfull() override { log.push_back("linked"); }
    std::vector<std::string> log;
};

class YouTubeLoginPageTest : public YouTubeTest {
protected:
    // Returns after the presentation's completion has run, so frames and subviews read by the
    // caller belong to a page on screen. A completion that does not come in time marks the test as
    // failed, but the page is still returned, since EXPECT does not abort.
    std::shared_ptr<KxYouTubeWebViewController> present() {
        auto screen = presentingScreen();
        auto page = std::make_shared<KxYouTubeWebViewController>(std::make_shared<KxYouTubeSessionManager>());
        if (foundation::DeviceProfile::current().isTablet())
            page->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);  // as the flow shows it
        bool shown = false;
        screen->presentCompatibleViewController(page, true, [&] { shown = true; });
        EXPECT_TRUE(settle([&] { return shown; }));
        return page;
    }
    std::shared_ptr<RecordingLogin> login = std::make_shared<RecordingLogin>();
};

TEST_F(YouTubeLoginPageTest, ThePageSitsBelowABarOfFortyFourPoints) {
    struct Case {
        const char* device;
        // The web height is what the bar leaves: 576 + 44 = 620 on the tablet's form sheet, 436 +
        // 44 = 480 and 524 + 44 = 568 on the phones.
        double width, webHeight;
    } cases[] = {{"ipad", 540, 576}, {"iphone-retina", 320, 436}, {"iphone5", 320, 524}};
    for (const auto& c : cases) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        auto page = present();
        ASSERT_TRUE(page->webView()) << c.device;
        EXPECT_EQ(page->navigationBar()->frame(), ui::Rect(0, 0, c.width, 44)) << c.device;
        EXPECT_EQ(page->webView()->frame(), ui::Rect(0, 44, c.width, c.webHeight)) << c.device;
        EXPECT_EQ(page->navigationBar()->titleLabel()->text(), "YouTube");
        EXPECT_EQ(page->spinner()->style(), foundation::DeviceProfile::current().isTablet()
                                                ? ui::ActivityIndicatorStyle::Gray
                                                : ui::ActivityIndicatorStyle::White);
        page->dismissCompatibleViewControllerAnimated(false);
        // The condition is constantly false, so the loop runs for the whole limit of 1.0 and the
        // dismissal can end before the next device's profile is selected.
        settle([] { return false; }, 1.0);
    }
}

TEST_F(YouTubeLoginPageTest, ATabletPageGetsAViewportAndTheIdleTimerRunsAgainAfterALoad) {
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad"));
    auto page = present();
    page->startLoginWithDelegate(login);
    // The title can be there while the page is still loading, so both are awaited before the idle
    // timer, the script and the spinner are read.
    ASSERT_TRUE(settle([&] { return page->webView()->title().find("Sign in") == 0 && !page->webView()->isLoading(); }));
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    ASSERT_FALSE(page->webView()->evaluatedScripts().empty());
    // The viewport is as wide as the form sheet, 540. It is looked for in the last script
    // evaluated, so another script run after it would fail this check.
    EXPECT_NE(page->webView()->evaluatedScripts().back().find("meta.content = 'width=540'"), std::string::npos)
        << page->webView()->evaluatedScripts().back();
    EXPECT_FALSE(page->spinner()->isAnimating());
}

TEST_F(YouTubeLoginPageTest, CancelReportsOnceAndALaterFailureNothingMore) {
    auto page = present();
    page->startLoginWithDelegate(login);
    page->onClosePress();
    EXPECT_FALSE(page->webView()->isLoading()) << "loading stops first";
    // A failure handed in by hand after the cancel stands for one that was already on its way;
    // like the second press on close, it must add nothing to the log.
    page->didFailLoad(*page->webView(), {net::kURLErrorDomain, net::kURLErrorTimedOut, "late"});
    page->onClosePress();
    EXPECT_EQ(login->log, std::vector<std::string>{"cancel"});
}

TEST_F(YouTubeLoginPageTest, ACancelledLoadIsNoErrorButAnotherFailureIs) {
    auto page = present();
    page->startLoginWithDelegate(login);
    // A cancelled load must also leave the login open: if it used up the one report, the
    // connection failure below would go unreported.
    page->didFailLoad(*page->webView(), {net::kURLErrorDomain, net::kURLErrorCancelled, "cancelled"});
    EXPECT_TRUE(login->log.empty());
    page->didFailLoad(*page->webView(), {net::kURLErrorDomain, net::kURLErrorCannotConnectToHost, "down"});
    EXPECT_EQ(login->log, std::vector<std::string>{"error URLErrorDomain -1004"});
}

TEST_F(YouTubeLoginPageTest, TheRedirectIsReportedAndNeverLoaded) {
    auto page = present();
    page->startLoginWithDelegate(login);
    ASSERT_TRUE(settle([&] { return page->webView()->title().find("Sign in") == 0; }));
    // The state is read from this page's own manager once the login has made its URL; a redirect
    // with another state would be reported as an error instead of a success.
    const std::string state = page->sessionManager()->state();
    net::URLRequest redirect;
    redirect.url = "https://127.0.0.1:9/oauth2callback?code=c1&state=" + state;
    EXPECT_FALSE(page->shouldStartLoad(*page->webView(), redirect, web::NavigationType::Other));
    // The login has already ended here, yet the redirect address is still refused for loading; the
    // two decisions are independent.
    redirect.url = "https://127.0.0.1:9/oauth2callback?error=access_denied&state=" + state;
    EXPECT_FALSE(page->shouldStartLoad(*page->webView(), redirect, web::NavigationType::Other));
    EXPECT_EQ(login->log, std::vector<std::string>{"success c1"}) << "one report per login";
    net::URLRequest page2;
    page2.url = fake.base() + "/o/oauth2/approve";
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), page2, web::NavigationType::LinkClicked));
}

TEST_F(YouTubeLoginPageTest, WithoutAConfigurationTheLoginFails) {
    // The configuration has to be gone before the login starts, since that is when the address is
    // needed.
    foundation::Config::shared().clear();
    auto page = present();
    page->startLoginWithDelegate(login);
    // The result of the wait is not checked here: if no report comes, the log stays empty and the
    // comparison below fails.
    settle([&] { return !login->log.empty(); }, 1.0);
    EXPECT_EQ(login->log, std::vector<std::string>{"error YouTube is not configured 1"});
}

}  // namespace
