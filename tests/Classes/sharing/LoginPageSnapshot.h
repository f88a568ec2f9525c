#pragma once

// A sign-in page drawn by WebKit on a phone and a tablet, for a look by eye:
// ZB_SHARING_SNAPSHOT_DIR=folder keeps the pictures ("<name>-<device>.png").
// WebKit runs in a child process of the test (its libraries keep memory for
// the whole process): the parent test runs the child's test under a private
// X server with zbtest::runTestInChildOnVirtualDisplay.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "YouTubeFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"
#include "platform/web/WebView.h"

namespace sharingtest {

class LoginPageSnapshotTest : public YouTubeTest {
protected:
    // On each device: presents the page `makePage` answers (as a form sheet
    // on a tablet), starts its login, waits until `loaded` holds, runs
    // `check`, and draws the window once WebKit has drawn the page.
    template <class Page>
    void drawLoginPage(const std::string& name, const std::function<std::shared_ptr<Page>()>& makePage,
                       const std::function<bool(Page&)>& loaded, const std::function<void(Page&)>& check = {}) {
        web::WebView::setDefaultBackend(web::WebView::Backend::WebKit);
        for (const char* device : {"iphone5", "ipad"}) {
            foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
            auto screen = presentingScreen();
            auto page = makePage();
            if (foundation::DeviceProfile::current().isTablet())
                page->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            bool shown = false;
            screen->presentCompatibleViewController(page, false, [&] { shown = true; });
            ASSERT_TRUE(settle([&] { return shown; })) << device;
            ASSERT_EQ(page->webView()->backend(), web::WebView::Backend::WebKit);
            page->startLoginWithDelegate({});
            ASSERT_TRUE(waitFor([&] { return loaded(*page) && !page->webView()->isLoading(); })) << device;
            if (check) check(*page);
            // WebKit draws on later turns of the loop.
            foundation::RunLoop::main().runUntil([] { return false; }, 1.5);
            ASSERT_TRUE(page->webView()->snapshot()) << device;
            auto picture = ui::Renderer::renderWindow(*window);
            ASSERT_TRUE(picture);
            if (const char* dir = std::getenv("ZB_SHARING_SNAPSHOT_DIR")) {
                EXPECT_TRUE(picture->writePNG(std::string(dir) + "/" + name + "-" + device + ".png").hasValue());
            }
            page->dismissCompatibleViewControllerAnimated(false);
            settle([] { return false; }, 0.5);
        }
        // WebKit's processes end with the test: its network process writes
        // what it keeps of the page into the home as it ends.
        EXPECT_TRUE(web::WebView::endWebProcesses(30)) << "a web view outlived the snapshots";
    }
};

}  // namespace sharingtest
