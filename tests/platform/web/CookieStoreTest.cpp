// The shared cookie store: the headless page view keeps the cookies its
// pages set and sends them back; deleting by domain takes only that exact
// domain; a load replaced by another ends as cancelled (-999).

#include <gtest/gtest.h>

#include "support/LoopbackServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/web/CookieStore.h"
#include "RecordingDelegate.h"

using foundation::RunLoop;
using web::Cookie;
using web::CookieStore;
using web::WebView;

namespace {

// Lists the cookies as name@domain in the order the store holds them. The tests compare whole
// vectors, so they pin that order as well as the contents.
std::vector<std::string> names(const CookieStore& store) {
    std::vector<std::string> out;
    for (const auto& c : store.cookies()) out.push_back(c.name + "@" + c.domain);
    return out;
}

// SID and SEC name no Domain and take the answering host; PREF's is kept in lower case with its
// leading dot. EVIL is dropped because other.com does not cover accounts.example.com, and noequals
// because it has no name=value pair.
TEST(CookieStoreTest, SetCookieAnswersAreKeptPerDomainAndPath) {
    CookieStore store;
    net::HeaderFields h;
    h.add("Set-Cookie", "SID=1; Path=/");
    h.add("Set-Cookie", "PREF=2; Domain=.Example.com; Path=/o");
    h.add("Set-Cookie", "EVIL=3; Domain=other.com");
    h.add("Set-Cookie", "SEC=4; Secure");
    h.add("set-cookie", "noequals");
    store.takeCookiesFromResponse("https://accounts.example.com/o/auth", h);
    EXPECT_EQ(names(store), (std::vector<std::string>{"SID@accounts.example.com", "PREF@.example.com",
                                                       "SEC@accounts.example.com"}));
    struct Case {
        std::string url, header;
    } cases[] = {
        {"https://accounts.example.com/o/token", "SID=1; PREF=2; SEC=4"},
        {"http://accounts.example.com/", "SID=1"},
        {"https://www.example.com/o", "PREF=2"},
        {"https://example.com/other", ""},
        {"https://other.com/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(store.cookieHeaderForURL(c.url), c.header) << c.url;

    net::HeaderFields gone;
    // Max-Age=0 removes a kept cookie of the same name, domain and path. This one has no Path, and
    // an answer from "/" gives it "/", which is what SID was set with.
    gone.add("Set-Cookie", "SID=; Max-Age=0");
    store.takeCookiesFromResponse("https://accounts.example.com/", gone);
    EXPECT_EQ(store.cookieHeaderForURL("https://accounts.example.com/o/x"), "PREF=2; SEC=4");
}

TEST(CookieStoreTest, DeletingADomainKeepsParentSiblingAndChildDomains) {
    CookieStore store;
    for (const char* domain : {"accounts.example.com", ".accounts.example.com", ".example.com", "www.example.com",
                               "a.accounts.example.com", "accounts.example.com.evil"})
        store.setCookie({"c", "1", domain, "/", false});
    // The case of the argument does not matter, and the forms with and without the leading dot
    // both go. Matching by suffix or prefix would wrongly take a.accounts.example.com or
    // accounts.example.com.evil too.
    store.deleteCookiesForDomain("Accounts.Example.com");
    EXPECT_EQ(names(store), (std::vector<std::string>{"c@.example.com", "c@www.example.com", "c@a.accounts.example.com",
                                                       "c@accounts.example.com.evil"}));
}

class HeadlessCookiesTest : public testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/set", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.set_header("Set-Cookie", "SID=abc; Path=/");
            res.set_content("<title>Set</title>", "text/html");
        });
        server.server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            // Handlers run on the server's threads while the test reads seenCookie on its own, so
            // both sides take the mutex.
            std::lock_guard<std::mutex> lock(mutex);
            // Gives an empty string when the request has no Cookie header, which is what the test
            // expects after the deletion.
            seenCookie = req.get_header_value("Cookie");
            res.set_content("<title>Echo</title>", "text/html");
        });
        server.server.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            server.gate.wait("slow");
            res.set_content("late", "text/html");
        });
        server.start();
        view = std::make_shared<WebView>(ui::Rect{{0, 0}, {320, 480}}, WebView::Backend::Headless);
        view->setDelegate(delegate);
    }
    void load(const std::string& path) {
        net::URLRequest r;
        r.url = server.url(path);
        view->loadRequest(r);
    }
    zbtest::LoopbackServer server;
    std::mutex mutex;
    std::string seenCookie;
    std::shared_ptr<WebView> view;
    std::shared_ptr<webtest::RecordingDelegate> delegate = std::make_shared<webtest::RecordingDelegate>();
};

TEST_F(HeadlessCookiesTest, APageCookieGoesBackUntilItsDomainIsDeleted) {
    load("/set");
    // ended() counts finishes and failures since the fixture was set up and is not reset, so the
    // later waits ask for 2 and 3.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() == 1; }, 10));
    load("/echo");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() == 2; }, 10));
    {
        // The lock must be released before the next load, or the /echo handler would block on it
        // and the load could not end.
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seenCookie, "SID=abc");
    }
    CookieStore::shared().deleteCookiesForDomain("127.0.0.1");
    load("/echo");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() == 3; }, 10));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seenCookie, "");
}

TEST_F(HeadlessCookiesTest, ALoadReplacedByAnotherEndsAsCancelled) {
    load("/slow");
    // Waits until the server has the first request, so that the second load replaces one truly
    // under way.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.hits() == 1; }, 10));
    load("/echo");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->finishes == 1; }, 10));
    EXPECT_EQ(delegate->fails, 1);
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code, net::kURLErrorCancelled);
    // Pins the number itself, so a changed constant fails here even though the line above would
    // still pass.
    EXPECT_EQ(delegate->error->code, -999);
    // Lets the /slow handler, still waiting at the gate, run to its end.
    server.gate.open("slow");
}

}  // namespace
