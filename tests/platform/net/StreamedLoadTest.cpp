/*
 * Runs blocking streamed loads against a loopback HTTP server and checks how they end: finished,
 * stopped or failed with an error. The fixture registers a chunked, a redirecting, an echoing and
 * a stalling route, then starts the server. A test hands run a request and a pair of handlers, one
 * for the response and one for body bytes, and a handler's return value decides whether the load
 * goes on. The result tells an error apart from the two normal ends, so the tests check isError
 * before they read value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/LoopbackServer.h"
#include "platform/net/StreamedLoad.h"
#include "platform/net/URLConnection.h"

namespace {

using net::StreamedLoad;

class StreamedLoadTest : public testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/chunks", [](const httplib::Request&, httplib::Response& res) {
            // The offset is the number of bytes sent so far. Offsets 0, 10 and 20 give ten times
            // a, b and c, since 'a' + 20 / 10 is 'c'; at 30 the sink is closed. No total length is
            // given, which is why the client can't know it ahead.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 30) {
                    sink.done();
                    return true;
                }
                std::string part(10, static_cast<char>('a' + offset / 10));
                sink.write(part.data(), part.size());
                return true;
            });
        });
        server.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/plain");
            res.set_content("redirect body", "text/plain");
        });
        server.server.Get("/plain", [](const httplib::Request& req, httplib::Response& res) {
            zbtest::takeOverRanges(req);
            // Echoes the Range header in the body, so a test can tell from the client side which
            // headers reached the redirect's target.
            res.set_content("range=" + req.get_header_value("Range"), "text/plain");
        });
        server.server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Promises 100 bytes but sends 10, then waits at the gate on the next call. The body
            // therefore stays incomplete, and the client has to end the load itself.
            res.set_content_provider(100, "application/octet-stream", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("0123456789", 10);
                    return true;
                }
                server.gate.wait("never");
                return false;
            });
        });
        server.start();
    }

    // The starting values can't be mistaken for a real answer: status 0 means the response handler
    // did not run, and length -2 differs from the -1 that stands for an unknown length.
    struct Seen {
        int status = 0;
        std::int64_t length = -2;
        std::string body;
    };
    // Both handlers keep a reference to seen, so it must outlive the load. They answer true to let
    // the load run to its end.
    static StreamedLoad::Handlers record(Seen& seen) {
        return {[&seen](const net::URLResponse& r) {
                    seen.status = r.statusCode;
                    seen.length = r.expectedContentLength;
                    return true;
                },
                [&seen](std::string_view bytes) {
                    seen.body.append(bytes);
                    return true;
                }};
    }

    zbtest::LoopbackServer server;
};

TEST_F(StreamedLoadTest, AChunkedBodyArrivesWholeWithAnUnknownLength) {
    Seen seen;
    auto result = StreamedLoad::run({server.url("/chunks")}, record(seen));
    ASSERT_FALSE(result.isError()) << result.error().message;
    EXPECT_EQ(result.value(), StreamedLoad::End::Finished);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.length, -1);
    EXPECT_EQ(seen.body, std::string(10, 'a') + std::string(10, 'b') + std::string(10, 'c'));
}

TEST_F(StreamedLoadTest, RedirectsAreFollowedWithTheRequestHeadersAndOnlyTheFinalBodyIsSeen) {
    Seen seen;
    net::URLRequest request{server.url("/moved")};
    request.headers.set("Range", "bytes=5-");
    auto result = StreamedLoad::run(request, record(seen));
    ASSERT_FALSE(result.isError()) << result.error().message;
    EXPECT_EQ(result.value(), StreamedLoad::End::Finished);
    EXPECT_EQ(seen.status, 200);
    // The exact match shows two things: Range was sent again to the target, and the text "redirect
    // body" of the 302 was not passed on.
    EXPECT_EQ(seen.body, "range=bytes=5-");
}

TEST_F(StreamedLoadTest, AHandlerAnsweringFalseStopsTheLoad) {
    std::string body;
    // The response handler may be left null; the load then goes straight on to the body handler,
    // which stops it after its first piece.
    StreamedLoad::Handlers handlers{nullptr, [&](std::string_view bytes) {
                                        body.append(bytes);
                                        return false;
                                    }};
    auto result = StreamedLoad::run({server.url("/chunks")}, handlers);
    ASSERT_FALSE(result.isError()) << result.error().message;
    EXPECT_EQ(result.value(), StreamedLoad::End::Stopped);
    EXPECT_EQ(body, std::string(10, 'a'));
}

TEST_F(StreamedLoadTest, TheStopFlagEndsAStalledBodyFromAnotherThread) {
    std::atomic<bool> stop{false};
    // Set on the first bytes, so the stopper acts when the body has begun and not while the client
    // is still connecting. The wait on the atomic returns once the value is no longer false, even
    // if it changed before the wait began.
    std::atomic<bool> gotFirst{false};
    StreamedLoad::Handlers handlers{nullptr, [&](std::string_view) {
                                        gotFirst = true;
                                        gotFirst.notify_all();
                                        return true;
                                    }};
    std::thread stopper([&] {
        gotFirst.wait(false);
        stop = true;
    });
    auto result = StreamedLoad::run({server.url("/stall")}, handlers, &stop);
    // Joined before the first ASSERT, because a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the process.
    stopper.join();
    ASSERT_FALSE(result.isError()) << result.error().message;
    EXPECT_EQ(result.value(), StreamedLoad::End::Stopped);
}

TEST_F(StreamedLoadTest, TransportFailuresAndRefusedUrlsFailWithAnError) {
    Seen seen;
    // One URL is refused for its scheme, the other fails when connecting. Both must give the same
    // error domain, and seen is shared so that one check after the loop covers both.
    for (const std::string& url : {std::string("ftp://127.0.0.1/x"), std::string("http://127.0.0.1:1/none")}) {
        auto result = StreamedLoad::run({url}, record(seen));
        ASSERT_TRUE(result.isError()) << url;
        EXPECT_EQ(result.error().domain, net::kURLErrorDomain);
    }
    EXPECT_EQ(seen.status, 0);
}

}  // namespace
