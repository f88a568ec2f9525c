// The headless page view against a loopback server: what reaches the
// delegate for redirects, error pages, transport errors, file URLs and the
// time-out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LoopbackServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Renderer.h"
#include "support/TestSupport.h"
#include "RecordingDelegate.h"

using foundation::RunLoop;
using web::NavigationType;
using web::WebView;

namespace {

class HeadlessWebViewTest : public testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server;
        s.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.set_content("<html><title>Page</title><a href=\"next\">next</a></html>", "text/html");
        });
        s.Get("/next", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.set_content("<title>Next</title>", "text/html");
        });
        s.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.status = 302;
            res.set_header("Location", "/page");
        });
        s.Get("/to-file", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.status = 302;
            res.set_header("Location", "file://" + secret.string());
        });
        s.Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.status = 404;
            res.set_content("<title>Not here</title>", "text/html");
        });
        s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            server.gate.wait("slow");
            res.set_content("late", "text/html");
        });
        server.start();
        zbtest::writeFile(secret, "<title>Secret</title>");
        view = std::make_shared<WebView>(ui::Rect{{0, 0}, {320, 480}}, WebView::Backend::Headless);
        delegate = std::make_shared<webtest::RecordingDelegate>();
        view->setDelegate(delegate);
    }

    void load(const std::string& url, double timeout = 60) {
        net::URLRequest r;
        r.url = url;
        r.timeoutInterval = timeout;
        view->loadRequest(r);
    }
    bool settle(int ended = 1) {
        return RunLoop::main().runUntil([&] { return delegate->ended() >= ended; }, 10);
    }

    zbtest::TempDir dir;
    std::filesystem::path secret = dir.path() / "secret.html";
    zbtest::LoopbackServer server;
    std::shared_ptr<WebView> view;
    std::shared_ptr<webtest::RecordingDelegate> delegate;
};

// Allows the owner's own load and refuses every later navigation.
struct RefuseAfterFirst : webtest::RecordingDelegate {
    bool shouldStartLoad(WebView& v, const net::URLRequest& r, NavigationType t) override {
        RecordingDelegate::shouldStartLoad(v, r, t);
        return offers == 1;
    }
};

TEST_F(HeadlessWebViewTest, EveryRedirectIsOfferedAndARefusedOneFailsTheLoad) {
    struct Case {
        bool refuseRedirect;
        std::vector<std::string> events;
        std::vector<std::string> served;
    };
    const std::string start = server.url("/redirect"), target = server.url("/page");
    const Case cases[] = {
        {false, {"offer other " + start, "start", "offer other " + target, "finish"}, {"GET /redirect", "GET /page"}},
        {true, {"offer other " + start, "start", "offer other " + target, "fail 102"}, {"GET /redirect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refuseRedirect ? "refused" : "allowed");
        delegate = c.refuseRedirect ? std::make_shared<RefuseAfterFirst>() : std::make_shared<webtest::RecordingDelegate>();
        view = std::make_shared<WebView>(ui::Rect{{0, 0}, {320, 480}}, WebView::Backend::Headless);
        view->setDelegate(delegate);
        auto before = server.log().size();
        load(start);
        ASSERT_TRUE(settle());
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(delegate->events, c.events);
        auto log = server.log();
        EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()), c.served);
        EXPECT_EQ(view->url(), c.refuseRedirect ? start : target);
        EXPECT_EQ(view->title(), c.refuseRedirect ? "" : "Page");
    }
}

TEST_F(HeadlessWebViewTest, AnHttpErrorPageFinishesAndATransportErrorFails) {
    load(server.url("/missing"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->finishes, 1);
    EXPECT_EQ(delegate->fails, 0);
    EXPECT_EQ(view->title(), "Not here");

    load("http://127.0.0.1:" + std::to_string(zbtest::closedLoopbackPort()) + "/page");
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(delegate->fails, 1);
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->domain, net::kURLErrorDomain);
    EXPECT_FALSE(view->isLoading());
}

TEST_F(HeadlessWebViewTest, LinksAreOfferedAsClicksAndBackIsBackForward) {
    load(server.url("/page"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view->clickLink("next"));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(view->url(), server.url("/next"));
    EXPECT_TRUE(view->canGoBack());
    view->goBack();
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(view->url(), server.url("/page"));
    EXPECT_FALSE(view->canGoBack());
    const std::vector<std::string> offers = {"offer other " + server.url("/page"),
                                             "offer link clicked " + server.url("/next"),
                                             "offer back/forward " + server.url("/page")};
    std::vector<std::string> seen;
    for (auto& e : delegate->events)
        if (e.rfind("offer", 0) == 0) seen.push_back(e);
    EXPECT_EQ(seen, offers);
}

TEST_F(HeadlessWebViewTest, AWebPageNeverReachesAFileURL) {
    const std::string fileURL = "file://" + secret.string();
    // A link from a page loaded over http: refused before the delegate hears of it.
    view->loadHTMLString("<a href=\"" + fileURL + "\">x</a>", server.url("/page"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view->clickLink(fileURL));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->offers, 1);
    EXPECT_EQ(view->url(), server.url("/page"));

    // A redirect to a file fails the load.
    load(server.url("/to-file"));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(delegate->fails, 1);
    EXPECT_NE(view->title(), "Secret");

    // The owner may load a file, and a file page may link to another file.
    load(fileURL);
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(view->title(), "Secret");
    EXPECT_TRUE(view->clickLink(fileURL + "?again"));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(view->url(), fileURL + "?again");
    EXPECT_EQ(delegate->finishes, 3);
}

TEST_F(HeadlessWebViewTest, ALoadFailsWhenItsTimeOutPassesOnTheLoopClock) {
    load(server.url("/slow"), 120);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.gate.waiting() == 1; }, 10));
    RunLoop::main().runFor(119.9);
    EXPECT_EQ(delegate->ended(), 0);
    EXPECT_TRUE(view->isLoading());
    RunLoop::main().runFor(0.2);
    ASSERT_EQ(delegate->fails, 1);
    EXPECT_EQ(delegate->error->code, net::kURLErrorTimedOut);
    EXPECT_FALSE(view->isLoading());
    server.gate.open("slow");
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate->ended(), 1) << "nothing more after the time-out";
}

// The loop was busy elsewhere while the owner asked for the next page: the
// time-out of the page before fell due before the next one began. The page
// before ends as replaced, and the owner's next page still loads.
TEST_F(HeadlessWebViewTest, ATimeOutOfThePageBeforeTheOwnersNextOneBeganLeavesTheNextOneGoing) {
    load(server.url("/slow"), 5);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.gate.waiting() == 1; }, 10));
    RunLoop::main().skipManualTime(6);
    delegate->events.clear();
    load(server.url("/page"));
    EXPECT_EQ(view->url(), server.url("/page"));
    ASSERT_TRUE(settle(2)) << testing::PrintToString(delegate->events);
    const std::vector<std::string> heard{"fail " + std::to_string(net::kURLErrorCancelled),
                                         "offer other " + server.url("/page"), "start", "finish"};
    EXPECT_EQ(delegate->events, heard);
    EXPECT_EQ(view->url(), server.url("/page"));
    EXPECT_EQ(view->title(), "Page");
    server.gate.open("slow");
    RunLoop::main().runFor(100);
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate->ended(), 2) << "nothing more of the page before";
    EXPECT_EQ(view->title(), "Page");
}

TEST_F(HeadlessWebViewTest, AMissingFileFailsAndStopEndsALoadSilently) {
    load("file://" + (dir.path() / "none.html").string());
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->error->code, web::kWebErrorFileNotFound);

    load(server.url("/slow"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.gate.waiting() == 1; }, 10));
    view->stopLoading();
    server.gate.open("slow");
    RunLoop::main().runFor(200);
    EXPECT_EQ(delegate->ended(), 1);
    EXPECT_FALSE(view->isLoading());

    // Stopped as it starts: nothing is fetched and nothing more is heard.
    const int hits = server.hits();
    delegate->onStart = [this] { view->stopLoading(); };
    load(server.url("/page"));
    view->loadHTMLString("<title>x</title>", "");
    RunLoop::main().runFor(1);
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(delegate->ended(), 1);
    EXPECT_EQ(server.hits(), hits);
    EXPECT_NE(view->title(), "x");
}

// The placeholder shows where the page is, never the ids and tokens its
// query carries: a page with a query draws exactly as the same page without.
TEST_F(HeadlessWebViewTest, ThePlaceholderDrawsTheAddressWithoutItsQuery) {
    load(server.url("/page"));
    ASSERT_TRUE(settle());
    const std::string plain = ui::Renderer::snapshot(*view, 1)->pngData();
    load(server.url("/page?uid=0123456789abcdef&token=secret#frag"));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(ui::Renderer::snapshot(*view, 1)->pngData(), plain);
}

// A page from the app's files (a file, or text with a folder of files as its
// base: an app's own page from its resources, the news from their container)
// shows its title and says it is a page from the app's files: no file's or
// folder's name (index.html, resources/), nor where it lies on this machine.
// Every such page of one title draws alike.
TEST_F(HeadlessWebViewTest, ThePlaceholderOfAPageFromTheAppsFilesSaysSoAndNamesNoFile) {
    const std::filesystem::path folders[2] = {dir.path() / "a", dir.path() / "build" / "resources" / "deeper"};
    std::vector<std::string> drawn;
    auto draw = [&] {
        ASSERT_TRUE(settle(static_cast<int>(drawn.size()) + 1));
        ASSERT_EQ(view->title(), "About");
        drawn.push_back(ui::Renderer::snapshot(*view, 1)->pngData());
    };
    for (const char* name : {"about.html", "index.html"}) {
        const std::filesystem::path page = folders[drawn.size() % 2] / name;
        zbtest::writeFile(page, "<title>About</title>");
        load("file://" + page.string());
        draw();
    }
    for (const char* base : {"resources", "other"}) {
        view->loadHTMLString("<title>About</title><h2>About</h2>", "file://" + (folders[1] / base).string() + "/");
        draw();
    }
    ASSERT_EQ(drawn.size(), 4u);
    for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i] == drawn[0]) << "page " << i << " differs";
}

// The title and the address keep clear of the top right corner, where a
// screen puts its close button over the page; they run on below it.
TEST_F(HeadlessWebViewTest, ThePlaceholdersTextKeepsClearOfTheCloseButtonsCorner) {
    view->loadHTMLString("<title>" + std::string(60, 'W') + "</title>", "http://" + std::string(200, 'w') + ".example/");
    ASSERT_TRUE(settle());
    const auto shot = ui::Renderer::snapshot(*view, 1);
    auto inked = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const ui::Color c = shot->pixelAt(x, y);
                count += c.r < 0.5 && c.g < 0.5 && c.b < 0.5;
            }
        return count;
    };
    EXPECT_EQ(inked(320 - 44, 4, 320 - 4, 44), 0) << "the corner a close button covers";
    EXPECT_GT(inked(12, 4, 200, 44), 50) << "the title";
    EXPECT_GT(inked(12, 44, 276, 100), 50) << "the address, below it";
}

// Below the title and the address the placeholder says where pages are
// drawn (in the window), in grey lines of its own.
TEST_F(HeadlessWebViewTest, ThePlaceholderSaysWherePagesAreDrawn) {
    view->loadHTMLString("<title>News</title>", "http://news.example/");
    ASSERT_TRUE(settle());
    const auto shot = ui::Renderer::snapshot(*view, 1);
    auto inkedRows = [&](int y0, int y1) {
        int rows = 0;
        for (int y = y0; y < y1; ++y) {
            bool ink = false;
            for (int x = 12; x < 320 - 12 && !ink; ++x) {
                const ui::Color c = shot->pixelAt(x, y);
                ink = c.r < 0.8 && c.g < 0.8 && c.b < 0.8;
            }
            rows += ink;
        }
        return rows;
    };
    EXPECT_GT(inkedRows(4, 56), 20) << "the title and the address";
    EXPECT_GT(inkedRows(60, 120), 16) << "two lines of the note below them";
    EXPECT_EQ(inkedRows(130, 470), 0) << "nothing more";
}

TEST_F(HeadlessWebViewTest, TheDelegateMayReleaseTheViewWhenALoadEnds) {
    delegate->onFinish = [this] { view.reset(); };
    load(server.url("/page"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view);
}

}  // namespace
