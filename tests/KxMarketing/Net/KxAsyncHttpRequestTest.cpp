/*
 * Runs the asynchronous HTTP request class against a local server whose handlers answer by path,
 * from queueing and joining of equal requests to redirects, time-outs, cancelling and resumed
 * downloads. Requests are sent and called back on the main thread while the handlers run on server
 * threads, so a test sends, pumps the run loop until its callback has filled local variables, and
 * then checks them. Gates hold chosen answers back, which fixes the order in which requests
 * finish. Running and waiting requests and the spinner count are shared by the whole process.
 * Tests that queue requests therefore let them all finish before their locals go away. Resuming is
 * one parameterised test over a table of server answers.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "KxMarketing/Utils/KxURLUtils.h"
#include "support/NetFixture.h"
#include "platform/foundation/Bundle.h"

using nlohmann::json;
using Ptr = KxAsyncHttpRequest::Ptr;

namespace {

class KxAsyncHttpRequestTest : public zbtest::KxNetTest {
protected:
    void SetUp() override {
        KxNetTest::SetUp();
        auto& s = server.server;
        // Each path waits at a gate of its own name, so a test can let "/r/5" finish while its
        // neighbours stay in flight.
        s.Get(R"(/r/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            server.gate.wait(req.path);
            res.set_content("answer " + req.path, "text/plain");
        });
        // Sends back as JSON what the server received, which lets a test check the method, body
        // and headers as they went over the wire.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            // Held so that a second equal request can be sent while the first is still running.
            if (req.path == "/shared") server.gate.wait("shared");
            json out = {{"method", req.method},
                        {"body", req.body},
                        {"accept", req.get_header_value("Accept")},
                        {"contentType", req.get_header_value("Content-Type")},
                        {"authorization", req.get_header_value("Authorization")},
                        {"userAgent", req.get_header_value("User-Agent")},
                        {"acceptEncoding", req.get_header_value("Accept-Encoding")}};
            res.set_content(out.dump(), "application/json");
        };
        for (const char* path : {"/echo", "/shared"}) {
            s.Get(path, echo);
            s.Post(path, echo);
        }
        s.Get("/partial", [](const httplib::Request&, httplib::Response& res) {
            // The head promises 100 bytes with status 200, then the body breaks off after 10: a
            // transport failure that comes after a good status.
            res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("0123456789", 10);
                return false;  // drop the connection with 90 bytes missing
            });
        });
        s.Get("/redir302", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/echo");
        });
        s.Get("/redir308", [](const httplib::Request&, httplib::Response& res) {
            res.status = 308;
            res.set_header("Location", "/echo");
        });
        s.Get("/file206", [this](const httplib::Request& req, httplib::Response& res) {
            // httplib serves ranges on its own. The handler takes that over so that the 206 goes
            // out exactly as written here.
            zbtest::takeOverRanges(req);
            // Written on a server thread without a lock; the test reads it only after the request
            // has called back.
            rangeSeen = req.get_header_value("Range");
            res.status = 206;
            res.set_header("Content-Range", "bytes 1000-1999/2000");
            res.set_content(std::string(1000, 'B'), "application/octet-stream");
        });
        s.Get("/file206zero", [this](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            rangeSeen = req.get_header_value("Range");
            res.status = 206;
            // Ignores the start that was asked for and sends the whole file as a part from 0.
            res.set_header("Content-Range", "bytes 0-1999/2000");
            res.set_content(std::string(2000, 'C'), "application/octet-stream");
        });
        // Partial answers that end before the file does. The rest is asked
        // for; what a server answers to that decides the outcome.
        s.Get("/file206short", [this](const httplib::Request& req, httplib::Response& res) {
            seeRange(req);
            // The first request, from 1000, gets 500 bytes; the follow-up from 1500 gets a 404, so
            // the file cannot be completed.
            if (req.get_header_value("Range") != "bytes=1000-") {
                res.status = 404;
                return;
            }
            res.status = 206;
            res.set_header("Content-Range", "bytes 1000-1499/2000");
            res.set_content(std::string(500, 'B'), "application/octet-stream");
        });
        s.Get("/file206parts", [this](const httplib::Request& req, httplib::Response& res) {
            std::int64_t from = seeRange(req);
            // Asked from 1000 the part ends at 1399; asked from 1800 it would end at 2199 and is
            // cut to 1999, which gives 200 bytes.
            std::int64_t last = std::min<std::int64_t>(from + 399, 1999);  // parts of 400 bytes at most
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/2000");
            res.set_content(std::string(static_cast<size_t>(last - from + 1), 'B'), "application/octet-stream");
        });
        s.Get("/file206dribble", [this](const httplib::Request& req, httplib::Response& res) {
            // One byte per answer out of a million, so that only a limit on the number of requests
            // can end the download.
            std::int64_t from = seeRange(req);
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(from) + "/1000000");
            res.set_content("B", "application/octet-stream");
        });
        // Answers whose length disagrees with their Content-Range.
        s.Get("/file206longer", [this](const httplib::Request& req, httplib::Response& res) {
            seeRange(req);
            res.status = 206;
            // The range covers 500 bytes but the body has 1000. set_content sends a
            // Content-Length, so the client can see the mismatch before the body arrives.
            res.set_header("Content-Range", "bytes 1000-1499/2000");
            res.set_content(std::string(1000, 'B'), "application/octet-stream");
        });
        s.Get("/file206overrun", [this](const httplib::Request& req, httplib::Response& res) {
            seeRange(req);
            res.status = 206;
            res.set_header("Content-Range", "bytes 1000-1499/2000");
            // The same mismatch without a Content-Length; it shows only once more than 500 bytes
            // have come in. The provider writes everything on its first call and ends the body on
            // the next, when the offset is 1000.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) sink.write(std::string(1000, 'B').data(), 1000);
                else sink.done();
                return true;
            });
        });
        // No complete length: the part's end is all that is known.
        s.Get("/file206star", [this](const httplib::Request& req, httplib::Response& res) {
            seeRange(req);
            res.status = 206;
            // The total is unknown, but the Content-Length of 1000 agrees with the range, so the
            // client has two figures that confirm each other.
            res.set_header("Content-Range", "bytes 1000-1999/*");
            res.set_content(std::string(1000, 'B'), "application/octet-stream");
        });
        s.Get("/file206starchunked", [this](const httplib::Request& req, httplib::Response& res) {
            seeRange(req);
            res.status = 206;
            res.set_header("Content-Range", "bytes 1000-1999/*");
            // Neither a total nor a Content-Length: nothing confirms that the part came through
            // whole.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) sink.write(std::string(1000, 'B').data(), 1000);
                else sink.done();
                return true;
            });
        });
        s.Get("/file206bad", [](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            res.status = 206;
            // Starts at 500 although the file already holds 1000 bytes; appending it would spoil
            // the file.
            res.set_header("Content-Range", "bytes 500-1999/2000");
            res.set_content(std::string(1500, 'X'), "application/octet-stream");
        });
        // A plain 200 to a range request means that the whole content follows, not the missing
        // rest.
        s.Get("/file200", [](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            res.set_content(std::string(2000, 'D'), "application/octet-stream");
        });
        s.Get("/file416", [](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            res.status = 416;
            res.set_header("Content-Range", "bytes */1000");
        });
        s.Get("/file404", [](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            res.status = 404;
            // The error has a body on purpose, so that a client writing it to the download file
            // would be caught.
            res.set_content("<html>not found</html>", "text/html");
        });
        s.Get("/nolength", [](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            // Chunked, so the client is never told how long the content is.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) sink.write("abcdefgh", 8);
                else sink.done();
                return true;
            });
        });
        // Comes last, when all the routes above have been registered.
        startServer();
    }

    // A GET whose callback records its order and result.
    Ptr request(const std::string& path, std::vector<std::string>* order = nullptr) {
        auto r = KxAsyncHttpRequest::initWithStringURL(server.url(path));
        // The callback keeps the bare pointer, so the vector has to outlive the request. Without a
        // vector the callback does nothing.
        r->setCallbackSelector([order, path](KxAsyncHttpRequest&) {
            if (order) order->push_back(path);
        });
        return r;
    }

    // Records the Range of a request whose ranges the handler answers itself;
    // answers its first byte.
    std::int64_t seeRange(const httplib::Request& req) {
        zbtest::takeOverRanges(req);
        std::string range = req.get_header_value("Range");
        std::lock_guard<std::mutex> lock(rangesMutex);
        rangesSeen.push_back(range);
        // "bytes=1400-" gives 1400, as stoll stops at the dash. A request without such a header
        // counts as starting at 0.
        return range.rfind("bytes=", 0) == 0 ? std::stoll(range.substr(6)) : 0;
    }
    std::vector<std::string> ranges() {
        // Returns a copy made under the lock, because handlers may still be adding to the list on
        // their own threads.
        std::lock_guard<std::mutex> lock(rangesMutex);
        return rangesSeen;
    }

    // Set by "/file206" and "/file206zero"; the handlers that may be asked several times add to
    // rangesSeen instead.
    std::string rangeSeen;
    std::mutex rangesMutex;
    std::vector<std::string> rangesSeen;
};

// The limit is applied in two ways. On sending, the table counts running, waiting and new
// together, so the tenth request already waits and nine run. When one finishes, only running ones
// count, so eight are left and two waiting ones start, which makes ten.
TEST_F(KxAsyncHttpRequestTest, TenConnectionsAtMostAndAFifoQueue) {
    std::vector<std::string> done;
    std::vector<Ptr> reqs;
    for (int i = 0; i < 12; ++i) {
        reqs.push_back(request("/r/" + std::to_string(i), &done));
        ASSERT_TRUE(reqs.back()->sendRequest());
    }
    // The table counts the waiting entries and the new request itself.
    EXPECT_EQ(KxAsyncHttpRequest::runningCount(), 9);
    EXPECT_EQ(KxAsyncHttpRequest::waitingCount(), 3);
    // Requests 0 to 8 hold a connection; 9, 10 and 11 wait.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(reqs[i]->hasConnection(), i < 9) << i;
    // Waiting requests do not count for the spinner.
    EXPECT_EQ(KxNetworkActivityIndicator::count(), 9);
    EXPECT_TRUE(KxNetworkActivityIndicator::isSpinnerVisible());

    // One finishes: waiting requests start in order while fewer than 10 run.
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 9; }));
    server.gate.open("/r/0");
    ASSERT_TRUE(runUntil([&] { return done.size() == 1; }));
    EXPECT_EQ(KxAsyncHttpRequest::runningCount(), 10);
    EXPECT_EQ(KxAsyncHttpRequest::waitingCount(), 1);
    EXPECT_TRUE(reqs[9]->hasConnection());
    EXPECT_TRUE(reqs[10]->hasConnection());
    EXPECT_FALSE(reqs[11]->hasConnection());

    server.gate.open("/r/5");
    ASSERT_TRUE(runUntil([&] { return done.size() == 2; }));
    // Nine were left running after "/r/5" finished, which makes room for the last one.
    EXPECT_TRUE(reqs[11]->hasConnection());
    server.gate.openAll();
    ASSERT_TRUE(runUntil([&] { return done.size() == 12; }));
    // Only the first two places are certain; the others were let go together and may finish in any
    // order.
    EXPECT_EQ(done[0], "/r/0");
    EXPECT_EQ(done[1], "/r/5");
    EXPECT_EQ(reqs[11]->getDataAsString(), "answer /r/11");
    EXPECT_FALSE(KxNetworkActivityIndicator::isSpinnerVisible());
}

TEST_F(KxAsyncHttpRequestTest, EqualRequestsShareOneConnection) {
    std::vector<std::string> order;
    std::vector<std::shared_ptr<const std::string>> buffers;
    // Makes requests with the same method and address; with the same body as well they count as
    // equal. The callback notes the order and keeps the buffer for the comparison below.
    auto make = [&](const std::string& name) {
        auto r = KxAsyncHttpRequest::initWithURL(server.url("/shared"), "POST");
        r->setCallbackSelector([&, name](KxAsyncHttpRequest& req) {
            order.push_back(name + " " + std::to_string(req.httpStatus()));
            buffers.push_back(req.receivedData());
        });
        return r;
    };
    auto first = make("first");
    auto second = make("second");
    std::optional<bool> thirdAccepted;
    bool thirdCalled = false;
    // Replaces the callback from make(), because the first request also has to try sending an
    // equal one from inside its own callback.
    first->setCallbackSelector([&](KxAsyncHttpRequest& req) {
        order.push_back("first " + std::to_string(req.httpStatus()));
        buffers.push_back(req.receivedData());
        // An equal request sent while the owner is in its callback is dropped.
        auto third = KxAsyncHttpRequest::initWithURL(server.url("/shared"), "POST");
        third->setCallbackSelector([&](KxAsyncHttpRequest&) { thirdCalled = true; });
        thirdAccepted = third->sendRequestWithBody(std::string("k=v"));
    });
    ASSERT_TRUE(first->sendRequestWithBody(std::string("k=v")));
    ASSERT_TRUE(second->sendRequestWithBody(std::string("k=v")));
    // One connection serves both, yet both count for the spinner.
    EXPECT_EQ(KxAsyncHttpRequest::runningCount(), 1);
    EXPECT_EQ(KxNetworkActivityIndicator::count(), 2);
    server.gate.open("shared");
    ASSERT_TRUE(runUntil([&] { return order.size() == 2; }));
    // Gives the third request a chance to call back, so that its silence means something.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"first 200", "second 200"}));
    // Compares the pointers, not the text.
    EXPECT_EQ(buffers[0], buffers[1]);  // the very same buffer
    EXPECT_EQ(server.hits(), 1);
    // An optional, so this also fails if the first callback never got as far as sending.
    EXPECT_EQ(thirdAccepted, false);
    EXPECT_FALSE(thirdCalled);
    auto body = json::parse(*buffers[0]);
    EXPECT_EQ(body["body"], "k=v");
    // The request set no headers of its own; JSON is the default for both.
    EXPECT_EQ(body["accept"], "application/json");
    EXPECT_EQ(body["contentType"], "application/json");
}

TEST_F(KxAsyncHttpRequestTest, RequestKeyParts) {
    auto a = KxAsyncHttpRequest::initWithURL(server.url("/x"), "POST");
    // No body and an empty body give different keys, so such requests are not taken for equal.
    EXPECT_EQ(a->requestHashWithBody(std::nullopt), "POST601(null)" + server.url("/x"));
    EXPECT_EQ(a->requestHashWithBody(std::string()),
              "POST601da39a3ee5e6b4b0d3255bfef95601890afd80709" + server.url("/x"));
    // sameKey tells whether the changed request still has the key of the plain one. Settings with
    // true do not keep two requests apart: a gzip request can join one sent without it, and the
    // owner's settings then hold for both.
    struct Variant {
        const char* what;
        std::function<void(KxAsyncHttpRequest&)> change;
        bool sameKey;
    } variants[] = {
        {"timeout", [](KxAsyncHttpRequest& r) { r.setTimeoutInterval(30); }, false},
        {"json flag", [](KxAsyncHttpRequest& r) { r.setIsContentTypeJSON(false); }, false},
        {"download file", [](KxAsyncHttpRequest& r) { r.setResumableDLFilePath(std::string("/tmp/f")); }, false},
        {"authorisation", [](KxAsyncHttpRequest& r) { r.setBase64Auth(std::string("dXNlcjpwdw==")); }, false},
        {"gzip", [](KxAsyncHttpRequest& r) { r.setAcceptEncodingGZip(true); }, true},
        {"tags", [](KxAsyncHttpRequest& r) { r.setRequestId(7); r.setRequestIdStr("t"); }, true},
        {"redirects", [](KxAsyncHttpRequest& r) { r.setRedirectDisabled(true); }, true},
    };
    for (const auto& v : variants) {
        auto b = KxAsyncHttpRequest::initWithURL(server.url("/x"), "POST");
        v.change(*b);
        // Both sides use the same body, so a difference can come only from the changed setting.
        EXPECT_EQ(a->requestHashWithBody(std::string("x")) == b->requestHashWithBody(std::string("x")), v.sameKey)
            << v.what;
    }
    // The credentials never appear in the key as written.
    auto c = KxAsyncHttpRequest::initWithURL(server.url("/x"), "POST");
    c->setBase64Auth(std::string("dXNlcjpwdw=="));
    EXPECT_EQ(c->requestHashWithBody(std::nullopt).find("dXNlcjpwdw=="), std::string::npos);
}

// The time-out is part of the key, so requests alike in everything else do not join and the server
// is hit twice.
TEST_F(KxAsyncHttpRequestTest, DifferentTimeoutsMakeTwoConnections) {
    int calls = 0;
    auto a = KxAsyncHttpRequest::initWithURL(server.url("/echo"), "POST");
    auto b = KxAsyncHttpRequest::initWithURL(server.url("/echo"), "POST");
    a->setTimeoutInterval(30);
    b->setTimeoutInterval(60);
    for (auto& r : {a, b}) r->setCallbackSelector([&](KxAsyncHttpRequest&) { ++calls; });
    ASSERT_TRUE(a->sendRequestWithBody(std::string("same")));
    ASSERT_TRUE(b->sendRequestWithBody(std::string("same")));
    EXPECT_EQ(KxAsyncHttpRequest::runningCount(), 2);
    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
    EXPECT_EQ(server.hits(), 2);
}

TEST_F(KxAsyncHttpRequestTest, EqualRequestWithCallbackDisabledIsDropped) {
    int calls = 0;
    auto a = request("/echo");
    a->setCallbackSelector([&](KxAsyncHttpRequest&) { ++calls; });
    auto b = request("/echo");
    // With this set the request does not join a running equal one; sending answers false and its
    // callback is not kept.
    b->setCallbackDisbledIfEqualRequestInProgress(true);
    // Adds 100 so that a wrongly made call shows in the sum: 101 instead of 1.
    b->setCallbackSelector([&](KxAsyncHttpRequest&) { calls += 100; });
    ASSERT_TRUE(a->sendRequest());
    EXPECT_FALSE(b->sendRequest());
    EXPECT_FALSE(b->sendRequest());  // and it cannot be sent again
    ASSERT_TRUE(runUntil([&] { return calls >= 1; }));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
}

TEST_F(KxAsyncHttpRequestTest, HeadersAndUserAgent) {
    // The user agent takes "kxzibbo", the second scheme in the list, so it is not simply the first
    // entry.
    foundation::Bundle::main().setInfoValue(
        "CFBundleURLTypes", json::parse(R"([{"CFBundleURLSchemes": ["fbapp123", "kxzibbo", "other"]}])"));
    EXPECT_EQ(KxAsyncHttpRequest::userAgent(), "kxzibbo " + foundation::Bundle::main().version());
    auto r = request("/echo");
    r->setIsContentTypeJSON(false);
    r->setAcceptEncodingGZip(true);
    r->setBase64Auth(std::string("dXNlcjpwdw=="));
    std::optional<json> body;
    r->setCallbackSelector([&](KxAsyncHttpRequest& req) { body = json::parse(*req.getDataAsString()); });
    ASSERT_TRUE(r->sendRequest());
    ASSERT_TRUE(runUntil([&] { return body.has_value(); }));
    EXPECT_EQ((*body)["accept"], "*/*");  // the loader's default, not JSON
    EXPECT_EQ((*body)["authorization"], "Basic dXNlcjpwdw==");
    // Asking for gzip also adds " gzip" to the user agent, after the version.
    EXPECT_EQ((*body)["userAgent"], "kxzibbo " + foundation::Bundle::main().version() + " gzip");
    EXPECT_EQ((*body)["acceptEncoding"], "gzip, deflate");
    // The bundle is shared by the whole process, so the value is taken out again for the tests
    // that follow.
    foundation::Bundle::main().setInfoValue("CFBundleURLTypes", nullptr);
}

TEST_F(KxAsyncHttpRequestTest, TransportFailureAfterSuccessIsNeverASuccess) {
    std::optional<int> status;
    std::string error;
    auto r = request("/partial");
    r->setCallbackSelector([&](KxAsyncHttpRequest& req) {
        status = req.httpStatus();
        error = req.getErrorString();
    });
    ASSERT_TRUE(r->sendRequest());
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    // The server had already sent status 200; the broken body turns it into -1, so that code
    // looking at the status alone does not take ten bytes for the whole answer.
    EXPECT_EQ(*status, -1);
    // The text has to come from the transport error, not from the general fallback.
    EXPECT_NE(error, "unknown http error");
    EXPECT_FALSE(r->isHTTPSuccess());
}

TEST_F(KxAsyncHttpRequestTest, RedirectStopAndFollow) {
    // `status` is what the callback sees in the end, and `followed` whether the answer came from
    // "/echo".
    struct Case {
        const char* path;
        bool disabled;
        int status;
        bool followed;
    } cases[] = {
        {"/redir302", true, 302, false},
        {"/redir302", false, 200, true},
        {"/redir308", true, 200, true},  // a 308 is followed even with redirects off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.disabled ? " off" : " on"));
        std::optional<int> status;
        // Starts as true, so the check passes only if the callback really found no error; a
        // redirect that was stopped is not an error.
        bool hadError = true;
        std::optional<std::string> body;
        auto r = request(c.path);
        r->setRedirectDisabled(c.disabled);
        r->setCallbackSelector([&](KxAsyncHttpRequest& req) {
            status = req.httpStatus();
            hadError = req.httpError().has_value();
            body = req.getDataAsString();
        });
        ASSERT_TRUE(r->sendRequest());
        ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
        // The condition is never true, so this pumps for the full 0.05 s. A second callback in
        // that time would overwrite the captured values and fail the checks.
        foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(*status, c.status);
        EXPECT_FALSE(hadError);
        // Only the echo handler writes "method", so finding it proves that the redirect was
        // followed. A missing body counts as not followed.
        EXPECT_EQ(body && body->find("\"method\"") != std::string::npos, c.followed);
    }
}

TEST_F(KxAsyncHttpRequestTest, TimeoutOnTheLoopClock) {
    std::optional<int> status;
    std::optional<foundation::Error> error;
    auto r = request("/r/99");
    r->setTimeoutInterval(10);
    r->setCallbackSelector([&](KxAsyncHttpRequest& req) {
        status = req.httpStatus();
        error = req.httpError();
    });
    ASSERT_TRUE(r->sendRequest());
    // The request must have reached the server before the clock moves, so that it is waiting for
    // an answer when the time runs out.
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));
    // 9.5 s is short of the 10 s limit and must not call back; one more second makes 10.5 s and
    // must.
    foundation::RunLoop::main().runFor(9.5);
    EXPECT_FALSE(status);
    foundation::RunLoop::main().runFor(1.0);
    ASSERT_TRUE(status);
    // Unlike the -1 of a transfer that broke off after its head.
    EXPECT_EQ(*status, 0);  // no response came
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, net::kURLErrorTimedOut);
    EXPECT_EQ(r->getErrorString(), "The request timed out.");
}

// Joined requests depend on the owner's connection. When the owner is cancelled they are called
// back with status 0 inside cancelRequest itself, so no pumping is needed before the check, and
// the owner is not called.
TEST_F(KxAsyncHttpRequestTest, CancellingTheOwnerCallsTheJoinedBackAtOnce) {
    std::vector<std::string> calls;
    auto owner = request("/r/1");
    owner->setCallbackSelector([&](KxAsyncHttpRequest&) { calls.push_back("owner"); });
    auto joined = request("/r/1");
    joined->setCallbackSelector([&](KxAsyncHttpRequest& r) { calls.push_back("joined " + std::to_string(r.httpStatus())); });
    ASSERT_TRUE(owner->sendRequest());
    ASSERT_TRUE(joined->sendRequest());
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));
    joined->cancelRequest();  // joined requests hold no connection: nothing happens
    EXPECT_TRUE(calls.empty());
    owner->cancelRequest();
    EXPECT_EQ(calls, (std::vector<std::string>{"joined 0"}));
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
    owner->cancelRequest();  // finished: nothing happens
    EXPECT_EQ(calls.size(), 1u);
    // The handler is still waiting at its gate although nobody wants its answer.
    server.gate.openAll();
}

TEST_F(KxAsyncHttpRequestTest, SendingOffTheMainThreadOrTwiceIsRefused) {
    auto r = request("/echo");
    // -1 means that the thread has not answered. It is atomic because it is written on that thread
    // and read here.
    std::atomic<int> answer{-1};
    std::thread t([&] { answer = r->sendRequest() ? 1 : 0; });
    t.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
    bool done = false;
    r->setCallbackSelector([&](KxAsyncHttpRequest&) { done = true; });
    // Being refused on the wrong thread does not use the request up; it can still be sent from the
    // main thread. What it cannot do is be sent again while it is running.
    ASSERT_TRUE(r->sendRequest());
    EXPECT_FALSE(r->sendRequest());
    ASSERT_TRUE(runUntil([&] { return done; }));
}

TEST_F(KxAsyncHttpRequestTest, QueuedRequestWhoseStartFailsStillCallsBack) {
    zbtest::TempDir dir;
    // An ordinary file at a place where the download path needs a folder makes the start fail on
    // every run.
    zbtest::writeFile(dir.path() / "plainfile", "x");
    std::vector<Ptr> blockers;
    std::vector<std::string> done;
    // Nine held requests, so that the tenth has to wait in the queue.
    for (int i = 0; i < 9; ++i) {
        blockers.push_back(request("/r/" + std::to_string(i), &done));
        ASSERT_TRUE(blockers.back()->sendRequest());
    }
    // Its download file cannot be created (its folder would be a file).
    std::string bad = (dir.path() / "plainfile" / "sub" / "f.bin").string();
    auto queued = request("/file200");
    queued->setResumableDLFilePath(bad);
    std::vector<std::string> results;
    queued->setCallbackSelector([&](KxAsyncHttpRequest& r) { results.push_back("queued " + std::to_string(r.httpStatus())); });
    auto joined = request("/file200");
    joined->setResumableDLFilePath(bad);
    joined->setCallbackSelector([&](KxAsyncHttpRequest& r) { results.push_back("joined " + std::to_string(r.httpStatus())); });
    // Answers true although the start is bound to fail: the request is only queued, and its file
    // is not touched until its turn comes.
    ASSERT_TRUE(queued->sendRequest());
    ASSERT_TRUE(joined->sendRequest());
    EXPECT_EQ(KxAsyncHttpRequest::waitingCount(), 1);
    // Nine running and the joined one; the queued request itself does not count yet.
    EXPECT_EQ(KxNetworkActivityIndicator::count(), 10);
    // The finished request makes room, the queued one is started and fails. As sending had
    // answered true, both it and the one joined to it are owed a callback, in that order.
    server.gate.open("/r/0");
    ASSERT_TRUE(runUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<std::string>{"queued -1", "joined -1"}));
    ASSERT_TRUE(queued->httpError());
    EXPECT_EQ(queued->httpError()->code, KxAsyncHttpRequest::kStartFailedCode);
    EXPECT_EQ(KxAsyncHttpRequest::waitingCount(), 0);
    server.gate.openAll();
    // The callbacks write to `done`, so all nine have to finish before it goes out of scope.
    ASSERT_TRUE(runUntil([&] { return done.size() == 9; }));
}

TEST_F(KxAsyncHttpRequestTest, StartThatFailsAtOnceAnswersNoWithoutCallback) {
    zbtest::TempDir dir;
    zbtest::writeFile(dir.path() / "plainfile", "x");
    bool called = false;
    auto r = request("/file200");
    r->setResumableDLFilePath((dir.path() / "plainfile" / "f.bin").string());
    r->setCallbackSelector([&](KxAsyncHttpRequest&) { called = true; });
    // With a free place the request starts inside sendRequest, so the caller learns of the failure
    // from the answer. A callback on top would report it twice.
    EXPECT_FALSE(r->sendRequest());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
    // The failed start has to take back its place in the table and on the spinner, or later
    // requests would wait for it.
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
    EXPECT_EQ(KxNetworkActivityIndicator::count(), 0);
}

TEST_F(KxAsyncHttpRequestTest, UrlWithAControlCharacterNeverReachesAServer) {
    using namespace std::string_literals;
    // libcurl would load "/echo"; the host was judged on the whole text.
    const std::string url = server.url("/echo") + "\0@maker.example/"s;
    // Started at once: refused, no callback, nothing left in flight.
    bool called = false;
    // The address has a null character in its middle, kept by the `s` suffix of the literal; read
    // as a C string it would end after "/echo".
    auto direct = KxAsyncHttpRequest::initWithStringURL(url);
    direct->setCallbackSelector([&](KxAsyncHttpRequest&) { called = true; });
    EXPECT_FALSE(direct->sendRequest());
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
    EXPECT_EQ(KxNetworkActivityIndicator::count(), 0);

    // Started from the waiting queue: called back with error 91.
    std::vector<Ptr> blockers;
    std::vector<std::string> done;
    // Fills the running places, so that the same address is tried again from the queue.
    for (int i = 0; i < 9; ++i) {
        blockers.push_back(request("/r/" + std::to_string(i), &done));
        ASSERT_TRUE(blockers.back()->sendRequest());
    }
    std::optional<int> status;
    std::optional<foundation::Error> error;
    auto queued = KxAsyncHttpRequest::initWithStringURL(url);
    queued->setCallbackSelector([&](KxAsyncHttpRequest& r) {
        status = r.httpStatus();
        error = r.httpError();
    });
    // Accepted, because the address is refused only when the request is started.
    ASSERT_TRUE(queued->sendRequest());
    EXPECT_EQ(KxAsyncHttpRequest::waitingCount(), 1);
    server.gate.open("/r/0");
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, KxAsyncHttpRequest::kStartFailedCode);
    server.gate.openAll();
    ASSERT_TRUE(runUntil([&] { return done.size() == 9; }));
    // Checked at the end, after the loop has run for a long time, so that a late callback would be
    // noticed.
    EXPECT_FALSE(called);
    // The log may hold the nine held requests and nothing else; a line for "/echo" would mean that
    // the cut address was loaded.
    for (const auto& line : server.log()) EXPECT_EQ(line.rfind("GET /r/", 0), 0u) << line;
}

// One answer of the server and what must follow from it for a file that already holds 1000 bytes.
struct DownloadCase {
    const char* path;
    int status;
    std::optional<std::string> file;  // none: deleted
    // None means that the callback must see no error at all; a failed status can come without one,
    // as with "/file404".
    std::optional<long> errorCode;
    // Left empty, the requested ranges are not compared.
    std::vector<std::string> ranges = {};  // asked for, when the handler records them
};

// gtest finds this through the argument's namespace and prints the path for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.path; }

class KxResumableDownloadTest : public KxAsyncHttpRequestTest,
                                public testing::WithParamInterface<DownloadCase> {};

TEST_P(KxResumableDownloadTest, ResumesFromTheFileLength) {
    const auto& c = GetParam();
    zbtest::TempDir dir;
    auto path = dir.path() / "dl" / "video.bin";
    // The length of this file is the point to resume from, and its 'A's can be told apart from the
    // 'B', 'C' or 'D' sent by the server.
    zbtest::writeFile(path, std::string(1000, 'A'));
    std::optional<int> status;
    std::optional<foundation::Error> error;
    bool fileAtCallback = false;
    auto r = request(c.path);
    r->setResumableDLFilePath(path.string());
    r->setCallbackSelector([&](KxAsyncHttpRequest& req) {
        status = req.httpStatus();
        error = req.httpError();
        fileAtCallback = std::filesystem::exists(path);
    });
    ASSERT_TRUE(r->sendRequest());
    // Fixed when the request is sent, before an answer is there to be compared with it.
    EXPECT_EQ(r->expectedDataRange(), "bytes 1000-");
    // With a download file set, the body goes to the file and not to memory.
    EXPECT_EQ(r->receivedData(), nullptr);
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    // The deletion comes after the callback, so the loop has to run on before the file is looked
    // at.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(*status, c.status);
    EXPECT_TRUE(fileAtCallback);  // a file to be deleted is deleted after the callback
    if (c.file) {
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(zbtest::readFile(path), *c.file);
    } else {
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Compares as optionals, so an unexpected error and a missing one both fail.
    EXPECT_EQ(error ? std::optional<long>(error->code) : std::nullopt, c.errorCode);
    if (std::string(c.path) == "/file206") {
        EXPECT_EQ(rangeSeen, "bytes=1000-");
    }
    if (!c.ranges.empty()) {
        EXPECT_EQ(ranges(), c.ranges);
    }
}

// Gives the requests a client makes when each answer brings one byte: from 1000 with a count of 3
// they are "bytes=1000-", "bytes=1001-" and "bytes=1002-".
std::vector<std::string> rangesFrom(std::int64_t first, std::int64_t count) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < count; ++i) out.push_back("bytes=" + std::to_string(first + i) + "-");
    return out;
}

// Test names are the paths without their slash. gtest wants them unique and made of letters,
// digits and underscores, so a path can stand in the table only once. The one-byte case counts the
// first request as well: 100 further ones make 101 requests and 101 new bytes.
INSTANTIATE_TEST_SUITE_P(
    Answers, KxResumableDownloadTest,
    testing::Values(
        // The part continues the file: appended, 2000 bytes, a success.
        DownloadCase{"/file206", 206, std::string(1000, 'A') + std::string(1000, 'B'), std::nullopt},
        // The part starts at 0: the file is cut first.
        DownloadCase{"/file206zero", 206, std::string(2000, 'C'), std::nullopt},
        // A whole answer replaces the file.
        DownloadCase{"/file200", 200, std::string(2000, 'D'), std::nullopt},
        // Range not satisfiable: error 89, status -1, the file deleted.
        DownloadCase{"/file416", -1, std::nullopt, KxAsyncHttpRequest::kRangeNotSatisfiableCode},
        // A part that starts elsewhere is refused; the file stays as it was.
        DownloadCase{"/file206bad", -1, std::string(1000, 'A'), KxAsyncHttpRequest::kUnexpectedRangeCode},
        // An error page never lands in the file.
        DownloadCase{"/file404", -1, std::string(1000, 'A'), std::nullopt},
        // "bytes 1000-1499/2000" leaves the file short of 2000 bytes: the
        // rest is asked for, and a failure to get it is no success; the
        // part stays for the next resume.
        DownloadCase{"/file206short", -1, std::string(1000, 'A') + std::string(500, 'B'), std::nullopt,
                     {"bytes=1000-", "bytes=1500-"}},
        // A server that answers in parts of 400 bytes: asked until whole.
        DownloadCase{"/file206parts", 206, std::string(1000, 'A') + std::string(1000, 'B'), std::nullopt,
                     {"bytes=1000-", "bytes=1400-", "bytes=1800-"}},
        // One byte per answer: asked at most 100 times more, then error 93.
        DownloadCase{"/file206dribble", -1,
                     std::string(1000, 'A') + std::string(KxAsyncHttpRequest::kMaxFurtherRangeRequests + 1, 'B'),
                     KxAsyncHttpRequest::kIncompleteRangesCode,
                     rangesFrom(1000, KxAsyncHttpRequest::kMaxFurtherRangeRequests + 1)},
        // A body longer than its Content-Range: refused before a byte lands
        // (Content-Length), or once the part is full (chunked); error 92.
        DownloadCase{"/file206longer", -1, std::string(1000, 'A'), KxAsyncHttpRequest::kRangeMismatchCode},
        DownloadCase{"/file206overrun", -1, std::string(1000, 'A') + std::string(500, 'B'),
                     KxAsyncHttpRequest::kRangeMismatchCode},
        // Complete length unknown ("*"): whole when the file ends with the
        // part and the answer's length agrees; with no length, no success.
        DownloadCase{"/file206star", 206, std::string(1000, 'A') + std::string(1000, 'B'), std::nullopt},
        DownloadCase{"/file206starchunked", -1, std::string(1000, 'A') + std::string(1000, 'B'), std::nullopt}),
    [](const testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.path + 1); });

TEST_F(KxAsyncHttpRequestTest, DownloadWithoutLengthEndsAsFailure) {
    zbtest::TempDir dir;
    // The folder "new" does not exist yet; starting the download has to create it.
    auto path = dir.path() / "new" / "file.bin";
    std::optional<int> status;
    auto r = request("/nolength");
    r->setResumableDLFilePath(path.string());
    r->setCallbackSelector([&](KxAsyncHttpRequest& req) { status = req.httpStatus(); });
    ASSERT_TRUE(r->sendRequest());
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, -1);                           // unknown length counts as 1 byte
    EXPECT_EQ(zbtest::readFile(path), "abcdefgh");    // kept for the next resume
}

// Needs no server, so it uses no fixture and drives the counter directly.
TEST(KxNetworkActivityIndicator, CountAndSpinner) {
    struct StatusBar : KxNetworkActivityIndicator::Spinner {
        std::vector<bool> shown;
        // Keeps every notice, so that repeated ones would show up as well.
        void setSpinnerVisible(bool visible) override { shown.push_back(visible); }
    };
    auto statusBar = std::make_shared<StatusBar>();
    foundation::Context::current().provide<KxNetworkActivityIndicator::Spinner>(statusBar);
    KxNetworkActivityIndicator::init();
    // Switching off at zero must not go below zero, or the next on() would leave the count at 0
    // and the spinner hidden.
    KxNetworkActivityIndicator::off();
    EXPECT_EQ(KxNetworkActivityIndicator::count(), 0);
    EXPECT_FALSE(KxNetworkActivityIndicator::isSpinnerVisible());
    KxNetworkActivityIndicator::on();
    KxNetworkActivityIndicator::on();
    KxNetworkActivityIndicator::off();
    EXPECT_TRUE(KxNetworkActivityIndicator::isSpinnerVisible());
    KxNetworkActivityIndicator::off();
    EXPECT_FALSE(KxNetworkActivityIndicator::isSpinnerVisible());
    // Notices come only when the visible state changes: one false from the start, true at the
    // first on(), nothing at the second on() or the first off(), and false when the count is back
    // at 0.
    EXPECT_EQ(statusBar->shown, (std::vector<bool>{false, true, false}));
}

TEST_F(KxAsyncHttpRequestTest, JsonStringWithContentsOfURL) {
    // Answers with the text or an error as its return value, so there is no callback and no loop
    // to pump here.
    auto text = KxURLUtils::jsonStringWithContentsOfURL(server.url("/echo"), std::string("dXNlcjpwdw=="));
    ASSERT_FALSE(text.isError()) << text.error().message;
    auto body = json::parse(text.value());
    EXPECT_EQ(body["accept"], "application/json");
    EXPECT_EQ(body["authorization"], "Basic dXNlcjpwdw==");
    text = KxURLUtils::jsonStringWithContentsOfURL(server.url("/file404"), std::nullopt);
    ASSERT_TRUE(text.isError());
    // The HTTP status is found only in the domain text; the code is -1000 and does not carry the
    // 404.
    EXPECT_EQ(text.error().domain, "HTTP status code 404.");
    EXPECT_EQ(text.error().code, -1000);
}

}  // namespace
