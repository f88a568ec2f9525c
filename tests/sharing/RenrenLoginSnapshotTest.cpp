// Renren's login page drawn by WebKit under a private X server, on a phone
// and a tablet, for a look by eye: ZB_SHARING_SNAPSHOT_DIR=folder keeps the
// pictures ("renren-login-<device>.png"). WebKit runs in a child process of
// this test (its libraries keep memory for the whole process).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/sharing/KxRenrenWebViewController.h"
#include "YouTubeFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"
#include "support/FakeFacebookRenrenServices.h"
#include "support/VirtualDisplay.h"

using namespace sharingtest;

namespace {

// Names the environment variable that splits this binary into two roles. The test that draws skips
// unless it is set, and the test that starts the child skips when it is set, so a child never
// starts a child of its own.
constexpr const char* kChildFlag = "ZB_RR_SNAPSHOT_CHILD";

class RenrenLoginSnapshotChild : public YouTubeTest {};

TEST_F(RenrenLoginSnapshotChild, DrawsTheLoginPage) {
    if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs in the child of RenrenLoginSnapshot";
    if (!web::WebView::isWebKitAvailable()) GTEST_SKIP() << "WebKit cannot start here";
    zbtest::FakeFacebookRenrenServices rr;
    rr.start();
    rr.configure();
    web::WebView::setDefaultBackend(web::WebView::Backend::WebKit);
    // The device is selected before the screen and the page are built, so both are laid out for
    // it.
    for (const char* device : {"iphone5", "ipad"}) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        auto screen = presentingScreen();
        auto page = std::make_shared<KxRenrenWebViewController>(std::make_shared<KxRenrenSessionManager>());
        if (foundation::DeviceProfile::current().isTablet())
            page->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        bool shown = false;
        screen->presentCompatibleViewController(page, false, [&] { shown = true; });
        ASSERT_TRUE(settle([&] { return shown; })) << device;
        ASSERT_EQ(page->webView()->backend(), web::WebView::Backend::WebKit);
        page->startLoginWithDelegate({});
        // Both conditions are needed: a page can have its title while it is still loading the
        // rest.
        ASSERT_TRUE(waitFor([&] { return page->webView()->title() == "Renren login" && !page->webView()->isLoading(); }))
            << device;
        EXPECT_EQ(page->navItem().title, "Renren");
        // WebKit draws on later turns of the loop.
        foundation::RunLoop::main().runUntil([] { return false; }, 1.5);
        ASSERT_TRUE(page->webView()->snapshot()) << device;
        auto picture = ui::Renderer::renderWindow(*window);
        ASSERT_TRUE(picture);
        if (const char* dir = std::getenv("ZB_SHARING_SNAPSHOT_DIR"))
            picture->writePNG(std::string(dir) + "/renren-login-" + device + ".png");
        // The page is taken down and the loop gets half a second more, so the next device starts
        // without the old page on screen.
        page->dismissCompatibleViewControllerAnimated(false);
        settle([] { return false; }, 0.5);
    }
}

TEST(RenrenLoginSnapshot, TheLoginPageIsDrawnByWebKit) {
    if (std::getenv(kChildFlag)) GTEST_SKIP();
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "no Xvfb";
    zbtest::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty());
    const char* old = std::getenv("DISPLAY");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer
    // itself still tells "unset" from "empty", so an unset DISPLAY is removed again afterwards and
    // not left as an empty string.
    const std::string saved = old ? old : "";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    const int status = zbtest::runTestInChild("RenrenLoginSnapshotChild.*", kChildFlag);
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
    else ::unsetenv("DISPLAY");
    // GoogleTest also ends with 0 when tests skip, so a child that cannot start WebKit does not
    // fail this test.
    EXPECT_EQ(status, 0);
}

}  // namespace
