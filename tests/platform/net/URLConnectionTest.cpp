/*
 * Tests the delegate-driven HTTP connection, its synchronous sibling and the URL parsing beside
 * them. Connections start on the main thread and report to a Recorder while the test turns the
 * main run loop; the Recorder's done flag ends the wait. The loopback server answers on threads of
 * its own and logs the requests it saw, so a test can compare what the client reported with what
 * was really sent. The fixture's teardown expects that no connection is left active. The URL tests
 * at the end need neither server nor loop and run from tables.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLParts.h"

using foundation::RunLoop;

namespace {

// The connection a start answered; the test fails when it did not start.
std::unique_ptr<net::URLConnection> mustStart(foundation::ErrorOr<std::unique_ptr<net::URLConnection>> started) {
    // A non-fatal check, because gtest's fatal ones can't be used in a function that returns a
    // value. The caller gets null after a failed start. The message is evaluated just on failure,
    // so error() is not called on a success.
    EXPECT_FALSE(started.isError()) << started.error().message;
    return started.hasValue() ? started.releaseValue() : nullptr;
}

// Records what a connection reports.
struct Recorder : net::URLConnectionDelegate {
    // Redirects, responses and the end, in the order they came. Body pieces are not listed, since
    // the number of pieces a body arrives in is not fixed.
    std::vector<std::string> events;
    std::vector<net::URLResponse> responses;
    std::vector<std::string> redirects;
    std::string body;
    std::optional<foundation::Error> error;
    // Set by both outcomes, failure and finish, so a wait on it ends either way; error tells which
    // one it was.
    bool done = false;
    bool followRedirects = true;
    // Runs inside didReceiveResponse, after the response is recorded. It lets a test act on the
    // connection from within its own callback.
    std::function<void()> onResponse;

    std::optional<net::URLRequest> willSendRequest(net::URLConnection&, const net::URLRequest& proposed,
                                                   const net::URLResponse& redirect) override {
        events.push_back("redirect " + std::to_string(redirect.statusCode));
        redirects.push_back(proposed.method + " " + proposed.url);
        // An empty answer refuses the redirect; returning the proposed request follows it.
        if (!followRedirects) return std::nullopt;
        return proposed;
    }
    void didReceiveResponse(net::URLConnection&, const net::URLResponse& r) override {
        events.push_back("response " + std::to_string(r.statusCode));
        responses.push_back(r);
        if (onResponse) onResponse();
    }
    void didReceiveData(net::URLConnection&, std::string_view bytes) override { body.append(bytes); }
    void didFailWithError(net::URLConnection&, const foundation::Error& e) override {
        events.push_back("fail");
        error = e;
        done = true;
    }
    void didFinishLoading(net::URLConnection&) override {
        events.push_back("finish");
        done = true;
    }
};

class URLConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server;
        s.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.set_header("X-Test", "yes");
            res.set_content("hello world", "text/plain");
        });
        s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.set_content(req.method + ":" + req.body + ":" + req.get_header_value("Content-Type"), "text/plain");
        });
        // Shared by GET and POST, so the server log shows which method a redirect arrived with.
        // The body echoes Authorization and is just "target:" when the header was not sent.
        auto target = [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.set_content("target:" + req.get_header_value("Authorization"), "text/plain");
        };
        s.Get("/target", target);
        s.Post("/target", target);
        for (int code : {301, 302, 303, 307, 308}) {
            // The code is captured by value because the handlers run long after this loop variable
            // is gone.
            auto handler = [this, code](const httplib::Request& req, httplib::Response& res) {
                server.record(req);
                res.status = code;
                res.set_header("Location", "/target");
                res.set_content("moved", "text/plain");
            };
            s.Get("/r" + std::to_string(code), handler);
            s.Post("/r" + std::to_string(code), handler);
        }
        s.Get("/loop", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.status = 302;
            res.set_header("Location", "/loop");
        });
        // Leads back to the same server and port, but under the name localhost instead of the
        // numeric address. To the client that is another host, though no second server is needed.
        s.Get("/offhost", [this](const httplib::Request& req, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "http://localhost:" + std::to_string(server.port) + "/target");
        });
        // Holds the answer at the gate, so the client sees an accepted request with no reply. The
        // gate also counts its waiters, which tells a test that the request has arrived.
        s.Get("/hang", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            server.gate.wait("hang");
            res.set_content("late", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'b'), "application/octet-stream");
        });
        s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'z'), "text/plain");  // compressible: gzip when asked
        });
        server.start();
    }
    // Runs after the test body's locals are destroyed, so connections held there are already gone
    // and the count must be 0.
    void TearDown() override {
        server.stop();
        EXPECT_EQ(net::URLConnection::activeCount(), 0);
    }

    // Turns the loop until the recorder saw an outcome or the limit of 10 is reached. The result
    // must be checked, since after a false the recorder holds a half-done load.
    bool run(const Recorder& r) { return RunLoop::main().runUntil([&] { return r.done; }, 10.0); }

    net::URLRequest get(const std::string& path) {
        net::URLRequest req;
        req.url = server.url(path);
        return req;
    }

    zbtest::LoopbackServer server;
};

TEST_F(URLConnectionTest, GetDeliversResponseBodyAndFinish) {
    Recorder r;
    // start takes a plain pointer to the delegate, so the recorder is declared before the
    // connection. Locals are destroyed in reverse order, and the connection goes first.
    auto c = mustStart(net::URLConnection::start(get("/hello"), &r));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"response 200", "finish"}));
    EXPECT_EQ(r.body, "hello world");
    // The 11 bytes of "hello world". The next line asks for the header in lower case, though the
    // server wrote it as X-Test: names match without regard to case.
    EXPECT_EQ(r.responses[0].expectedContentLength, 11);
    EXPECT_EQ(r.responses[0].headers.value("x-test"), "yes");
}

TEST_F(URLConnectionTest, LargeBodyArrivesWhole) {
    Recorder r;
    auto c = mustStart(net::URLConnection::start(get("/big"), &r));
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.body.size(), 300000u);
}

TEST_F(URLConnectionTest, PostSendsBody) {
    Recorder r;
    auto req = get("/echo");
    req.method = "POST";
    req.body = "a=1&b=2";
    // The body looks like a form, but the type says JSON. The echo shows that the caller's type is
    // sent and not one guessed from the body or method.
    req.headers.set("Content-Type", "application/json");
    auto c = mustStart(net::URLConnection::start(req, &r));
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.body, "POST:a=1&b=2:application/json");
}

TEST_F(URLConnectionTest, GzipIsDecodedWhenAsked) {
    Recorder r;
    auto req = get("/text");
    req.headers.set("Accept-Encoding", "gzip, deflate");
    auto c = mustStart(net::URLConnection::start(req, &r));
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.body, std::string(5000, 'z'));
    // The header is reported as the server sent it, even though the body handed to the delegate is
    // already decoded.
    EXPECT_EQ(r.responses[0].headers.value("Content-Encoding"), "gzip");
    EXPECT_EQ(r.responses[0].expectedContentLength, -1);  // the decoded length is not known ahead
}

TEST_F(URLConnectionTest, RedirectsAreOfferedAndFollowed) {
    // A row gives the redirect code, the method sent and the method expected at the target. A POST
    // becomes a GET on 302 and 303 but stays a POST on 307 and 308; a GET stays a GET.
    struct Case {
        int code;
        std::string method, followedAs;
    } cases[] = {
        {301, "GET", "GET"}, {302, "GET", "GET"},  {303, "POST", "GET"}, {302, "POST", "GET"},
        {307, "POST", "POST"}, {308, "POST", "POST"}, {308, "GET", "GET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.method);
        Recorder r;
        auto req = get("/r" + std::to_string(c.code));
        req.method = c.method;
        if (c.method == "POST") req.body = "x";
        auto conn = mustStart(net::URLConnection::start(req, &r));
        ASSERT_TRUE(run(r));
        // The redirect's own response is offered through willSendRequest and is not reported a
        // second time as a response, so exactly three events are expected.
        EXPECT_EQ(r.events, (std::vector<std::string>{"redirect " + std::to_string(c.code), "response 200", "finish"}));
        EXPECT_EQ(r.redirects[0], c.followedAs + " " + server.url("/target"));
        // currentRequest moves on with the redirect: it names the target and the method used
        // there, not what start was given.
        EXPECT_EQ(conn->currentRequest().url, server.url("/target"));
        EXPECT_EQ(conn->currentRequest().method, c.followedAs);
    }
}

TEST_F(URLConnectionTest, RefusedRedirectIsTheFinalAnswer) {
    Recorder r;
    r.followRedirects = false;
    auto c = mustStart(net::URLConnection::start(get("/r302"), &r));
    ASSERT_TRUE(run(r));
    // After a refusal the 302 itself is reported as the response, its own body follows, and the
    // load finishes without an error. The server log confirms that the target was not asked.
    EXPECT_EQ(r.events, (std::vector<std::string>{"redirect 302", "response 302", "finish"}));
    EXPECT_EQ(r.body, "moved");
    EXPECT_EQ(server.log(), (std::vector<std::string>{"GET /r302"}));
}

TEST_F(URLConnectionTest, RedirectLoopFails) {
    Recorder r;
    auto c = mustStart(net::URLConnection::start(get("/loop"), &r));
    ASSERT_TRUE(run(r));
    // The route redirects to itself, so the load can end only through a limit on redirects, which
    // is reported as an error of its own.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, net::kURLErrorHTTPTooManyRedirects);
}

TEST_F(URLConnectionTest, AuthorizationDoesNotFollowToAnotherHost) {
    Recorder r;
    auto req = get("/offhost");
    req.headers.set("Authorization", "Basic c2VjcmV0");
    auto c = mustStart(net::URLConnection::start(req, &r));
    ASSERT_TRUE(run(r));
    // Nothing after the colon: the header was dropped when the host changed, although the port and
    // the server were the same.
    EXPECT_EQ(r.body, "target:");
    // On the same host it stays.
    Recorder same;
    auto req2 = get("/r302");
    req2.headers.set("Authorization", "Basic c2VjcmV0");
    auto c2 = mustStart(net::URLConnection::start(req2, &same));
    ASSERT_TRUE(run(same));
    EXPECT_EQ(same.body, "target:Basic c2VjcmV0");
}

TEST_F(URLConnectionTest, IdleTimeoutRunsOnTheLoopClock) {
    Recorder r;
    auto req = get("/hang");
    req.timeoutInterval = 20;
    auto c = mustStart(net::URLConnection::start(req, &r));
    // Let the request reach the server; the loop's clock stands still meanwhile.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.gate.waiting() == 1; }, 10.0));
    // 19.9 is just short of the interval of 20 and must not time out; the further 0.2 makes 20.1
    // and must. Waiting for the server first matters, as the request has to be under way when the
    // clock starts to move.
    RunLoop::main().runFor(19.9);
    EXPECT_FALSE(r.done);
    RunLoop::main().runFor(0.2);
    ASSERT_TRUE(r.done);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain, net::kURLErrorDomain);
    EXPECT_EQ(r.error->code, net::kURLErrorTimedOut);
}

TEST_F(URLConnectionTest, CancelInsideACallbackStopsEverything) {
    Recorder r;
    std::unique_ptr<net::URLConnection> c;
    // c is captured by reference and still null here; start fills it on the next line. The
    // response arrives later, when the loop turns, so the reset finds the connection in place.
    r.onResponse = [&] { c.reset(); };  // destroy the connection from its own callback
    c = mustStart(net::URLConnection::start(get("/big"), &r));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !c; }, 10.0));
    // Turns the loop a little longer with a condition that can't come true, so that a late data or
    // finish callback would have a chance to show up in the recorder.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(r.events, (std::vector<std::string>{"response 200"}));
    EXPECT_TRUE(r.body.empty());
}

TEST_F(URLConnectionTest, ConnectionRefusedFails) {
    // A port that nothing listens on: bind one, then close it.
    int port = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces leave sin_port at 0, which asks the system for a free port at bind.
        // getsockname then reads which one it chose, and ntohs turns it into the host's byte order
        // for the URL.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        ::close(fd);
    }
    Recorder r;
    net::URLRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    auto c = mustStart(net::URLConnection::start(req, &r));
    ASSERT_TRUE(run(r));
    ASSERT_TRUE(r.error);
    // A refused connection comes through the delegate, after a start that succeeded; it is not an
    // error from start itself.
    EXPECT_EQ(r.error->code, net::kURLErrorCannotConnectToHost);
}

TEST_F(URLConnectionTest, OnlyHttpUrlsStart) {
    Recorder r;
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "not a url", ""}) {
        net::URLRequest req;
        req.url = url;
        // Other schemes and malformed text are turned down in the return value at once, so the
        // loop is not turned here.
        auto started = net::URLConnection::start(req, &r);
        EXPECT_TRUE(started.isError()) << url;
    }
}

TEST_F(URLConnectionTest, UrlsWithControlCharactersAreNeverLoaded) {
    using namespace std::string_literals;
    // The transfer library would load what stands before the NUL, while
    // whoever judged the URL read all of it.
    for (const std::string& url : {server.url("/hello") + "\0@maker.example/"s, server.url("/hello\x01"),
                                   server.url("/hel\nlo"), server.url("/hello\x7f")}) {
        // PrintToString escapes control characters, so the trace shows where they stand instead of
        // printing them raw.
        SCOPED_TRACE(testing::PrintToString(url));
        EXPECT_TRUE(net::hasControlCharacters(url));
        Recorder r;
        net::URLRequest req;
        req.url = url;
        auto started = net::URLConnection::start(req, &r);
        ASSERT_TRUE(started.isError());
        EXPECT_EQ(started.error().code, net::kURLErrorBadURL);
        // The synchronous call must apply the same rule on its own, with the same error code as
        // start.
        auto answer = net::URLConnection::sendSynchronousRequest(req);
        ASSERT_TRUE(answer.isError());
        EXPECT_EQ(answer.error().code, net::kURLErrorBadURL);
    }
    // Neither way of loading may have sent a request for these URLs, not even for the part before
    // the control character.
    EXPECT_EQ(server.hits(), 0);

    // A delegate that answers a redirect with such a URL fails the load.
    struct Diverter : Recorder {
        std::optional<net::URLRequest> willSendRequest(net::URLConnection& c, const net::URLRequest& proposed,
                                                       const net::URLResponse& redirect) override {
            // Calls the base for its recording and ignores its answer, so the redirect still
            // appears in events.
            Recorder::willSendRequest(c, proposed, redirect);
            net::URLRequest next = proposed;
            // The s suffix keeps the literal's full length. As a plain C string it would end at
            // the leading NUL, and nothing would be appended.
            next.url += "\0/elsewhere"s;
            return next;
        }
    } diverter;
    auto c = mustStart(net::URLConnection::start(get("/r302"), &diverter));
    ASSERT_TRUE(run(diverter));
    // No response event stands between the two: the bad URL ends the load instead of making the
    // 302 the final answer, as a refusal would.
    EXPECT_EQ(diverter.events, (std::vector<std::string>{"redirect 302", "fail"}));
    ASSERT_TRUE(diverter.error);
    EXPECT_EQ(diverter.error->code, net::kURLErrorBadURL);
    EXPECT_EQ(server.log(), (std::vector<std::string>{"GET /r302"}));
}

TEST_F(URLConnectionTest, StartingOffTheMainThreadThrows) {
    Recorder r;
    std::string what;
    std::thread t([&] {
        // The exception has to be caught inside the thread, since one that leaves a thread
        // function ends the process. The text is read after join, so the two threads don't touch
        // it at once.
        try {
            auto c = net::URLConnection::start(get("/hello"), &r);
        } catch (const std::logic_error& e) {
            what = e.what();
        }
    });
    t.join();
    EXPECT_EQ(what, "Not running on main thread");
}

TEST_F(URLConnectionTest, SynchronousRequestFollowsRedirects) {
    auto answer = net::URLConnection::sendSynchronousRequest(get("/r302"));
    ASSERT_FALSE(answer.isError()) << answer.error().message;
    EXPECT_EQ(answer->body, "target:");
    EXPECT_EQ(answer->response.statusCode, 200);
    // The response names the URL it finally came from, not the one asked for.
    EXPECT_EQ(answer->response.url, server.url("/target"));
}

// The loader's multi handle, timer and poll set are made on the first start
// of the process, so the child of a death test (a fresh process) sees it.
TEST(URLConnectionSetUpTest, ALoaderThatCannotBeSetUpFailsTheStartAndIsTriedAgain) {
    // This style runs the test program anew for the child, so no loader made by an earlier test is
    // carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child lowers its descriptor limit to 64, so the dup loop ends soon, and tries a start
    // with none left. It then closes the copies, restores the limit and starts again. Exit code 0
    // needs the first start to fail with the unknown error, the second to give a connection, and
    // no outcome to have reached the recorder. The inner braces destroy each start's result in
    // time, as std::exit does not destroy locals.
    EXPECT_EXIT(
        {
            net::URLRequest req;
            req.url = "http://127.0.0.1:9/x";
            Recorder r;
            // Every descriptor taken: no timer or poll set can be made.
            rlimit old{};
            ::getrlimit(RLIMIT_NOFILE, &old);
            rlimit low = old;
            low.rlim_cur = 64;
            ::setrlimit(RLIMIT_NOFILE, &low);
            std::vector<int> held;
            for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
            bool failedAtOnce = false;
            {
                auto refused = net::URLConnection::start(req, &r);
                failedAtOnce = refused.isError() && refused.error().code == net::kURLErrorUnknown;
            }
            for (int fd : held) ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &old);
            bool startedLater = false;
            {
                auto again = net::URLConnection::start(req, &r);
                startedLater = again.hasValue();
            }
            std::exit(failedAtOnce && startedLater && !r.done ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

// Where a URL leads, as the loader reads it.
TEST(URLPartsTest, OriginsAndLoopback) {
    // Hosts come out in lower case, a missing port becomes 443 or 80 by scheme, and IPv6 brackets
    // are dropped, so the origin text there reads ::1:9. A host that merely begins with the
    // loopback digits is not loopback. The last row gives its length, 17 characters up to the
    // path's slash plus 3, to keep the NUL inside the string.
    struct Case {
        std::string url;
        bool parses;
        std::string origin;  // scheme://host:port
        bool loopback;
    } cases[] = {
        {"https://Accounts.Example.com/o?x=1", true, "https://accounts.example.com:443", false},
        {"http://127.0.0.1:8406/upload", true, "http://127.0.0.1:8406", true},
        {"http://127.0.0.1.evil/x", true, "http://127.0.0.1.evil:80", false},
        {"http://localhost/x", true, "http://localhost:80", true},
        {"http://[::1]:9/x", true, "http://::1:9", true},
        {"ftp://127.0.0.1/x", false, "", false},
        {"not a url", false, "", false},
        {std::string("http://127.0.0.1/a\0b", 20), false, "", false},
    };
    for (const auto& c : cases) {
        auto p = net::URLParts::parse(c.url);
        // A fatal check, because the lines below dereference p; rows that should not parse end at
        // the continue.
        ASSERT_EQ(p.has_value(), c.parses) << c.url;
        if (!p) continue;
        EXPECT_EQ(p->scheme + "://" + p->host + ":" + std::to_string(p->port), c.origin) << c.url;
        EXPECT_EQ(p->isLoopback(), c.loopback) << c.url;
    }
    auto a = net::URLParts::parse("http://127.0.0.1:80/a");
    auto b = net::URLParts::parse("http://127.0.0.1/b?q");
    ASSERT_TRUE(a && b);
    // A written port 80 equals the default one, and path and query don't count. The https URL
    // further down differs in scheme and in port.
    EXPECT_TRUE(a->sameOrigin(*b));
    EXPECT_EQ(b->query, "q");
    EXPECT_FALSE(net::URLParts::parse("https://127.0.0.1/")->sameOrigin(*a));
}

// A scheme as RFC 3986 writes it, in lower case, and a URL cut before what
// may carry tokens.
TEST(URLPartsTest, SchemesAndTheURLWithoutItsQuery) {
    // The scheme is lower-cased, but the cut URL keeps its spelling. The cut falls at the first ?
    // or # and does not need a scheme: "/path?q" becomes "/path". A scheme can't start with a
    // digit, be empty or hold a space.
    struct Case {
        std::string url;
        std::optional<std::string> scheme;
        std::string withoutQuery;
    } cases[] = {
        {"HTTPS://a.example/p?token=1#f", "https", "HTTPS://a.example/p"},
        {"mailto:a@b.example?subject=x", "mailto", "mailto:a@b.example"},
        {"x-App.1+b:rest#frag", "x-app.1+b", "x-App.1+b:rest"},
        {"1abc:rest", std::nullopt, "1abc:rest"},
        {":nothing", std::nullopt, ":nothing"},
        {"no scheme here", std::nullopt, "no scheme here"},
        {"java script:x", std::nullopt, "java script:x"},
        {"/path?q", std::nullopt, "/path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::URLParts::schemeOf(c.url), c.scheme) << c.url;
        EXPECT_EQ(net::URLParts::withoutQuery(c.url), c.withoutQuery) << c.url;
    }
}

// Any scheme's URL split as written: nothing lower-cased, decoded or
// defaulted, user info and brackets dropped, the fragment cut off. The
// parts of what is no URL are not to be read.
TEST(URLPartsTest, AURLAsWritten) {
    // The port stays text and is empty when none is written. An empty query differs from none:
    // "/c?" gives "", "/x" gives no value. In "/p#a?b" the question mark belongs to the fragment,
    // so there is no query either. A port with a letter, an unclosed bracket or text right after
    // the bracket makes the URL invalid.
    struct Case {
        std::string url;
        bool valid;
        std::string scheme, host, port, path;
        std::optional<std::string> query;
    } cases[] = {
        {"Zibbo://reward?ts=1&s=2#frag", true, "Zibbo", "reward", "", "", "ts=1&s=2"},
        {"http://user:pw@Maker.Example:8080/a%20b/c?", true, "http", "Maker.Example", "8080", "/a%20b/c", ""},
        {"https://[::1]:9/x", true, "https", "::1", "9", "/x", std::nullopt},
        {"https://host/p#a?b", true, "https", "host", "", "/p", std::nullopt},
        {"https://host:8x/p", false, "", "", "", "", std::nullopt},
        {"https://[::1/p", false, "", "", "", "", std::nullopt},
        {"https://[::1]x/p", false, "", "", "", "", std::nullopt},
        {"mailto:a@b.example", false, "", "", "", "", std::nullopt},
        {"1x://host/p", false, "", "", "", "", std::nullopt},
        {std::string("https://host/a\0b", 16), false, "", "", "", "", std::nullopt},
        {"https://host/a\x7f", false, "", "", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = net::URLParts::asWritten(c.url);
        ASSERT_EQ(p.valid, c.valid) << c.url;
        // Invalid rows stop here; their empty columns are placeholders and are not compared.
        if (!p.valid) continue;
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.host, c.host) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.path, c.path) << c.url;
        EXPECT_EQ(p.query, c.query) << c.url;
    }
}
