/*
 * Checks how the events of an HTTP upload reach a task feedback through the delegate that sits
 * between them. A loopback server holds or answers the requests, the main run loop carries the
 * callbacks, and the feedback writes its reports into an Outcome that the tests read. One test
 * calls the delegate directly, with no traffic at all.
 */
#include <gtest/gtest.h>

#include "Classes/sharing/feedback/KxTaskFeedbackHttpRequestDelegate.h"
#include "VideoFlowFixture.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace sharingtest;

class HttpFeedbackAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        server.server.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            // The request is recorded first, so the count is 1 during the first attempt and that
            // one is held. The retry makes it 2 and gets its answer at once.
            if (server.hits() == 1) server.gate.wait("never");  // the first attempt times out
            res.set_content("done", "text/plain");
        });
        server.server.Post("/stall", [this](const httplib::Request& req, httplib::Response&) {
            server.record(req);
            server.gate.wait("never");
        });
        server.start();
    }
    // Runs the main loop while it waits, for at most 20 s, because blocking the thread would also
    // stop the callbacks.
    static bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 20.0); }

    zbtest::LoopbackServer server;
};

// An uploader's request: 15 s time-out and 3 retries. The retry after the
// time-out is the same work: the feedback hears one start.
TEST_F(HttpFeedbackAdapterTest, OneStartOverARetriedTimeOut) {
    auto o = std::make_shared<Outcome>();
    auto adapter = std::make_shared<KxTaskFeedbackHttpRequestDelegate>(loggingFeedback(o));
    auto request = net::UploadRequest::create(server.url("/upload"));
    request->setPostBody(std::string(1000, 'v'));
    request->setTimeOutSeconds(15);
    request->setNumberOfTimesToRetryOnTimeout(3);
    request->setDelegate(adapter);
    request->startAsynchronous();
    // The first attempt must have reached the handler before the time-out runs down, or the server
    // might not count it.
    ASSERT_TRUE(waitFor([&] { return server.gate.waiting() == 1; }));
    foundation::RunLoop::main().runFor(15.0);
    ASSERT_TRUE(waitFor([&] { return o->ended(); }));
    // One of the three allowed retries was needed: two hits on the server, yet a single "start".
    EXPECT_EQ(request->retryCount(), 1);
    EXPECT_EQ(server.hits(), 2);
    EXPECT_EQ(std::count(o->reports.begin(), o->reports.end(), "start"), 1);
    EXPECT_EQ(o->reports.front(), "start");
    EXPECT_EQ(o->reports.back(), "finish");
    // The cast works only for exactly this pointer type; anything else in the result throws
    // std::bad_any_cast.
    auto finished = std::any_cast<std::shared_ptr<net::UploadRequest>>(o->result);
    EXPECT_EQ(finished, request) << "the finish carries the request";
    EXPECT_EQ(finished->responseData(), "done");
}

TEST_F(HttpFeedbackAdapterTest, ACancelIsOnCancelAndOtherFailuresPassUnchanged) {
    auto cancelled = std::make_shared<Outcome>();
    auto adapter = std::make_shared<KxTaskFeedbackHttpRequestDelegate>(loggingFeedback(cancelled));
    auto request = net::UploadRequest::create(server.url("/stall"));
    request->setPostBody("x");
    request->setDelegate(adapter);
    request->startAsynchronous();
    ASSERT_TRUE(waitFor([&] { return server.gate.waiting() == 1; }));
    request->cancel();
    // Read straight after cancel(), with no further turn of the loop, so the cancel has to be
    // reported within that call.
    EXPECT_EQ(cancelled->reports.front(), "start");
    EXPECT_EQ(cancelled->reports.back(), "cancel");
    // A cancel may not be reported as a failure as well, or the user would see an error for a
    // choice of their own.
    EXPECT_FALSE(cancelled->saw("error"));

    auto failed = std::make_shared<Outcome>();
    auto other = std::make_shared<KxTaskFeedbackHttpRequestDelegate>(loggingFeedback(failed));
    auto refused = net::UploadRequest::create("http://127.0.0.1:1/upload");  // nothing listens there
    refused->setPostBody("x");
    refused->setDelegate(other);
    refused->startAsynchronous();
    ASSERT_TRUE(waitFor([&] { return failed->ended(); }));
    EXPECT_EQ(failed->reports.back(), "error");
    EXPECT_EQ(failed->error, refused->error()) << "the client's error itself";
}

TEST_F(HttpFeedbackAdapterTest, EqualProgressIsPassedOnOnce) {
    auto o = std::make_shared<Outcome>();
    KxTaskFeedbackHttpRequestDelegate adapter(loggingFeedback(o));
    auto request = net::UploadRequest::create(server.url("/upload"));
    // Five calls give three reports, as a value equal to the one before is dropped. The request is
    // never started; it only fills the parameter.
    for (float p : {0.25f, 0.25f, 0.5f, 0.5f, 1.0f}) adapter.setProgress(*request, p);
    EXPECT_EQ(o->reports, (std::vector<std::string>{"progress 0.25", "progress 0.5", "progress 1"}));
    EXPECT_FLOAT_EQ(adapter.lastProgress(), 1.0f);
}

}  // namespace
