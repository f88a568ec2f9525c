// Renren's login page drawn by WebKit under a private X server, on a phone
// and a tablet, for a look by eye: ZB_SHARING_SNAPSHOT_DIR=folder keeps the
// pictures ("renren-login-<device>.png"). WebKit runs in a child process of
// this test (its libraries keep memory for the whole process).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/sharing/renren/KxRenrenWebViewController.h"
#include "LoginPageSnapshot.h"
#include "support/FakeFacebookRenrenServices.h"
#include "support/VirtualDisplay.h"

using namespace sharingtest;

namespace {

constexpr const char* kRenrenChildFlag = "ZB_RR_SNAPSHOT_CHILD";

class RenrenLoginSnapshotChild : public LoginPageSnapshotTest {};

TEST_F(RenrenLoginSnapshotChild, DrawsTheLoginPage) {
    if (!std::getenv(kRenrenChildFlag)) GTEST_SKIP() << "runs in the child of RenrenLoginSnapshot";
    if (!web::WebView::isWebKitAvailable()) GTEST_SKIP() << "WebKit cannot start here";
    zbtest::FakeFacebookRenrenServices rr;
    rr.start();
    rr.configure();
    drawLoginPage<KxRenrenWebViewController>(
        "renren-login",
        [] { return std::make_shared<KxRenrenWebViewController>(std::make_shared<KxRenrenSessionManager>()); },
        [](KxRenrenWebViewController& page) { return page.webView()->title() == "Renren login"; },
        [](KxRenrenWebViewController& page) { EXPECT_EQ(page.navItem().title, "Renren"); });
}

TEST(RenrenLoginSnapshot, TheLoginPageIsDrawnByWebKit) {
    if (std::getenv(kRenrenChildFlag)) GTEST_SKIP();
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "no Xvfb";
    EXPECT_EQ(zbtest::runTestInChildOnVirtualDisplay("RenrenLoginSnapshotChild.*", kRenrenChildFlag), 0);
}

}  // namespace
