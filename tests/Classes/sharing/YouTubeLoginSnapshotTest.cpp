// The login page drawn by WebKit under a private X server, on a phone and a
// tablet, for a look by eye: ZB_SHARING_SNAPSHOT_DIR=folder keeps the
// pictures ("youtube-login-<device>.png"). WebKit runs in a child process
// of this test (its libraries keep memory for the whole process).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/sharing/youtube/KxYouTubeWebViewController.h"
#include "LoginPageSnapshot.h"
#include "support/VirtualDisplay.h"

using namespace sharingtest;

namespace {

constexpr const char* kYouTubeChildFlag = "ZB_YT_SNAPSHOT_CHILD";

class YouTubeLoginSnapshotChild : public LoginPageSnapshotTest {};

TEST_F(YouTubeLoginSnapshotChild, DrawsTheLoginPage) {
    if (!std::getenv(kYouTubeChildFlag)) GTEST_SKIP() << "runs in the child of YouTubeLoginSnapshot";
    if (!web::WebView::isWebKitAvailable()) GTEST_SKIP() << "WebKit cannot start here";
    drawLoginPage<KxYouTubeWebViewController>(
        "youtube-login",
        [] { return std::make_shared<KxYouTubeWebViewController>(std::make_shared<KxYouTubeSessionManager>()); },
        [](KxYouTubeWebViewController& page) { return page.webView()->title().find("Sign in") == 0; });
}

TEST(YouTubeLoginSnapshot, TheLoginPageIsDrawnByWebKit) {
    if (std::getenv(kYouTubeChildFlag)) GTEST_SKIP();
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "no Xvfb";
    EXPECT_EQ(zbtest::runTestInChildOnVirtualDisplay("YouTubeLoginSnapshotChild.*", kYouTubeChildFlag), 0);
}

}  // namespace
