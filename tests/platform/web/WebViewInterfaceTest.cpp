// What every web view back end does alike: a refused click leaves the page,
// the page answers its start script, there is a picture of the page, and the
// view's address is the one its owner asked for from the moment it asked.
// The WebKit cases run under a private Xvfb.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"
#include "RecordingDelegate.h"
#include "XvfbDisplay.h"

using foundation::RunLoop;
using web::NavigationType;
using web::WebView;

namespace {

const char* kPage =
    "<html><head><title>Interface</title><script>function iOSinit(){return 'ready';}</script></head>"
    "<body style='margin:0;background:#c02020'>"
    "<a id='go' href='http://zibbo.invalid/next' style='display:block;width:100%;height:300px;background:#2040c0'>go</a>"
    "<a id='pop' href='http://zibbo.invalid/popup' target='_blank' style='display:block;height:100px'>new window</a>"
    "</body></html>";
const char* kBase = "http://zibbo.invalid/page";

class WebViewInterfaceTest : public testing::TestWithParam<WebView::Backend> {
protected:
    void SetUp() override {
        if (GetParam() == WebView::Backend::WebKit) {
            if (!webtest::startXvfb()) GTEST_SKIP() << "Xvfb cannot start here";
            if (!WebView::isWebKitAvailable()) GTEST_SKIP() << "WebKit cannot start here";
        }
        view = std::make_shared<WebView>(ui::Rect{{0, 0}, {320, 480}}, GetParam());
        ASSERT_EQ(view->backend(), GetParam());
        view->layoutIfNeeded();
        delegate = std::make_shared<webtest::RecordingDelegate>();
        delegate->refuse = {NavigationType::LinkClicked};
        view->setDelegate(delegate);
        view->setScriptAnswer("iOSinit()", "ready");
        view->loadHTMLString(kPage, kBase);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, 20));
        ASSERT_EQ(delegate->finishes, 1) << (delegate->error ? delegate->error->message : "");
    }

    // WebKit's processes end before the test's home goes (see WebKitPageTest).
    void TearDown() override {
        view.reset();
        EXPECT_TRUE(WebView::endWebProcesses(20)) << "a web view outlived the test";
    }

    bool offeredClick(const std::string& url) const {
        for (const auto& e : delegate->events)
            if (e == "offer link clicked " + url) return true;
        return false;
    }

    std::shared_ptr<WebView> view;
    std::shared_ptr<webtest::RecordingDelegate> delegate;
};

// One case per back end: each WebKit process costs seconds to start.
TEST_P(WebViewInterfaceTest, KeepsARefusedClickAnswersItsStartScriptAndIsDrawn) {
    SCOPED_TRACE("a refused click leaves the page");
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return view->title() == "Interface"; }, 5));
    ASSERT_TRUE(view->clickLink("http://zibbo.invalid/elsewhere"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return offeredClick("http://zibbo.invalid/elsewhere"); }, 10))
        << testing::PrintToString(delegate->events);
    if (view->backend() == WebView::Backend::WebKit) {
        // A tap on the link in the page is a click too.
        auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {320, 480}});
        window->addSubview(view);
        window->setHidden(false);
        window->tap({160, 100});
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return offeredClick("http://zibbo.invalid/next"); }, 10));
        // A link into a new window is a click in this view.
        window->tap({160, 350});
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return offeredClick("http://zibbo.invalid/popup"); }, 10))
            << testing::PrintToString(delegate->events);
        // For a look by eye: ZB_WEB_SNAPSHOT_DIR=folder keeps the picture.
        if (const char* dir = std::getenv("ZB_WEB_SNAPSHOT_DIR"))
            EXPECT_TRUE(view->snapshot()->writePNG(std::string(dir) + "/webkit.png").hasValue());
    }
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(view->url(), kBase);
    EXPECT_EQ(delegate->finishes, 1);
    EXPECT_FALSE(view->isLoading());

    SCOPED_TRACE("the page answers its start script");
    std::optional<std::string> answer;
    view->evaluateJavaScript("iOSinit()", [&](std::optional<std::string> result, foundation::OptError error) {
        EXPECT_FALSE(error);
        answer = result.value_or("(none)");
    });
    EXPECT_FALSE(answer) << "answers come on a later turn";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answer.has_value(); }, 10));
    EXPECT_EQ(*answer, "ready");
    EXPECT_EQ(view->evaluatedScripts(), std::vector<std::string>{"iOSinit()"});

    SCOPED_TRACE("there is a picture of the page as loaded, and a touch script may wait for it");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->hasDrawnLoadedPage(); }, 10));
    EXPECT_EQ(view->pointForTouchTarget("page"), (ui::Point{160, 240}));
    EXPECT_EQ(view->pointForTouchTarget("close"), std::nullopt);
    auto shot = view->snapshot();
    ASSERT_TRUE(shot);
    if (view->backend() == WebView::Backend::WebKit) {
        // The link's blue block above the page's red.
        auto blue = shot->pixelAt(160, 100), red = shot->pixelAt(160, 450);
        EXPECT_GT(blue.b, 0.6);
        EXPECT_LT(blue.r, 0.3);
        EXPECT_GT(red.r, 0.6);
        EXPECT_LT(red.b, 0.3);
    }
    EXPECT_GE(shot->size().width, 319);
    EXPECT_GE(shot->size().height, 479);
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < shot->pixelHeight(); y += 7)
        for (int x = 0; x < shot->pixelWidth(); x += 7) {
            auto c = shot->pixelAt(x, y);
            colours.insert({int(c.r * 255), int(c.g * 255), int(c.b * 255)});
        }
    EXPECT_GT(colours.size(), 1u) << "not a blank picture";
}

// The owner's screens read the address at once (the gallery's close asks
// whether its list is up): it is the asked one from the moment a load is
// asked for, also while a local page waits for the rule of its folder; a
// load that the delegate refuses, or that is stopped before it began, leaves
// the address as it was.
TEST_P(WebViewInterfaceTest, TheAddressIsTheAskedOneFromTheMomentALoadIsAsked) {
    zbtest::TempDir dir;
    const std::filesystem::path folder = dir.path() / "gallery";
    std::filesystem::create_directories(folder);
    zbtest::writeFile(folder / "index.html", "<html><body><h1>list</h1></body></html>");
    net::URLRequest list;
    list.url = "file://" + (folder / "index.html").string() + "?lc=en";
    view->loadRequest(list);
    EXPECT_EQ(view->url(), list.url) << "right after the load was asked for";
    EXPECT_EQ(view->request().url, list.url);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 1; }, 20));
    ASSERT_EQ(delegate->finishes, 2) << (delegate->error ? delegate->error->message : "");
    EXPECT_EQ(view->url(), list.url);

    SCOPED_TRACE("a page from a string: its base");
    view->loadHTMLString("<html><body>other</body></html>", "http://zibbo.invalid/other");
    EXPECT_EQ(view->url(), "http://zibbo.invalid/other");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 2; }, 20));
    ASSERT_EQ(delegate->finishes, 3);
    EXPECT_EQ(view->url(), "http://zibbo.invalid/other");

    SCOPED_TRACE("refused by the delegate");
    delegate->refuse.insert(NavigationType::Other);
    net::URLRequest refused;
    refused.url = "http://zibbo.invalid/refused";
    view->loadRequest(refused);
    EXPECT_EQ(view->url(), refused.url);
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            for (const auto& e : delegate->events)
                if (e == "offer other " + refused.url) return true;
            return false;
        },
        20))
        << testing::PrintToString(delegate->events);
    EXPECT_EQ(view->url(), "http://zibbo.invalid/other");
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(view->url(), "http://zibbo.invalid/other");
    EXPECT_EQ(delegate->ended(), 3);

    SCOPED_TRACE("stopped before it began");
    delegate->refuse.clear();
    view->loadRequest(list);
    EXPECT_EQ(view->url(), list.url);
    view->stopLoading();
    EXPECT_EQ(view->url(), "http://zibbo.invalid/other");
}

INSTANTIATE_TEST_SUITE_P(Backends, WebViewInterfaceTest,
                         testing::Values(WebView::Backend::Headless, WebView::Backend::WebKit),
                         [](const testing::TestParamInfo<WebView::Backend>& info) {
                             return info.param == WebView::Backend::WebKit ? std::string("WebKit")
                                                                           : std::string("Headless");
                         });

}  // namespace
