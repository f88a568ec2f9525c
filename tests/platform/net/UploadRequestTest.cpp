/*
 * Runs upload requests against a loopback server and checks their bodies, progress, time-outs,
 * retries and cancelling. The fixture's run attaches a Reports delegate and starts the request;
 * the test then turns the main run loop until the log holds an outcome. The handlers run on the
 * server's threads and leave what they received in form, which is shared with the test under a
 * mutex. Time-outs are reached by moving the loop's clock once the server holds the request, not
 * by waiting in real time.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/LoopbackServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UploadRequest.h"
#include "support/TestSupport.h"

namespace {

using net::UploadRequest;

// Logs the request's reports: "started 0", "progress", "finished", "failed".
class Reports : public net::UploadRequestDelegate {
public:
    void requestStarted(UploadRequest& r) override { log.push_back("started " + std::to_string(r.retryCount())); }
    void requestFinished(UploadRequest&) override { log.push_back("finished"); }
    void requestFailed(UploadRequest&) override { log.push_back("failed"); }
    // Kept apart from log, because the number of progress reports is not fixed and the tests
    // compare log exactly.
    void setProgress(UploadRequest&, float p) override { progress.push_back(p); }
    // Looks at the last entry alone: after a time-out with retries left, the log ends in another
    // "started", which doesn't count as an end.
    bool ended() const { return !log.empty() && (log.back() == "finished" || log.back() == "failed"); }
    std::vector<std::string> log;
    std::vector<float> progress;
};

class UploadRequestTest : public testing::Test {
protected:
    void SetUp() override {
        server.server.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            std::lock_guard<std::mutex> lock(mutex);
            // Four slots in a fixed order: title, file name, file type, file content. The raw
            // route below fills the same vector with body, X-Upload, Content-Length and an empty
            // fourth slot.
            form = {req.get_file_value("title").content, req.get_file_value("video").filename,
                    req.get_file_value("video").content_type, req.get_file_value("video").content};
            res.set_content("{\"ok\":true}", "application/json");
        });
        server.server.Put("/raw", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            std::lock_guard<std::mutex> lock(mutex);
            form = {req.body, req.get_header_value("X-Upload"), req.get_header_value("Content-Length"), ""};
            res.status = 201;
        });
        server.server.Post("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            // The request is recorded before it is counted, so the first attempt sees 1 and waits,
            // while the retry sees 2 and is answered.
            server.record(req);
            // The first attempt gets no answer until the test ends.
            if (server.hits() == 1) server.gate.wait("never");
            res.set_content("second", "text/plain");
        });
        server.server.Post("/stall", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            server.gate.wait("never");
        });
        server.start();
    }
    // The delegate is set before the start, because a request can fail inside startAsynchronous
    // and that report must be logged too. The caller keeps the returned object to read it.
    std::shared_ptr<Reports> run(const std::shared_ptr<UploadRequest>& r) {
        auto reports = std::make_shared<Reports>();
        r->setDelegate(reports);
        r->startAsynchronous();
        return reports;
    }
    static bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 20.0); }

    zbtest::LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> form;
};

TEST_F(UploadRequestTest, AMultipartBodyCarriesValuesAndFilesWithProgressToTheEnd) {
    zbtest::TempDir dir;
    std::string video(300000, '\0');
    // Since 31 is odd, the values run through all 256 bytes before they repeat, NUL included. A
    // body cut at a NUL or with bytes shifted would therefore not match.
    for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>(i * 31);
    zbtest::writeFile(dir.path() / "v.mp4", video);
    auto r = UploadRequest::create(server.url("/form"));
    r->setPostValue("My cat", "title");
    r->addFile(dir.path() / "v.mp4", "Mewzie.mp4", "video/mp4", "video");
    auto reports = run(r);
    ASSERT_TRUE(waitFor([&] { return reports->ended(); }));
    EXPECT_EQ(reports->log, (std::vector<std::string>{"started 0", "finished"}));
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->responseData(), "{\"ok\":true}");
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(form.size(), 4u);
    EXPECT_EQ(form[0], "My cat");
    EXPECT_EQ(form[1], "Mewzie.mp4");
    EXPECT_EQ(form[2], "video/mp4");
    // Compared with == inside EXPECT_TRUE, so a mismatch doesn't print two strings of 300000
    // bytes.
    EXPECT_TRUE(form[3] == video);
    ASSERT_FALSE(reports->progress.empty());
    // The last report must be the full 1.0, and the sorted check shows that progress does not fall
    // back on the way.
    EXPECT_FLOAT_EQ(reports->progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(reports->progress.begin(), reports->progress.end()));
}

TEST_F(UploadRequestTest, ARawPutSendsItsBodyHeadersAndLength) {
    auto r = UploadRequest::create(server.url("/raw"));
    r->setRequestMethod("PUT");
    r->addRequestHeader("X-Upload", "yes");
    r->setPostBody("raw bytes");
    auto reports = run(r);
    ASSERT_TRUE(waitFor([&] { return reports->ended(); }));
    EXPECT_EQ(r->responseStatusCode(), 201);
    std::lock_guard<std::mutex> lock(mutex);
    // The 9 is the length of "raw bytes", as text because it comes from the header.
    EXPECT_EQ(form, (std::vector<std::string>{"raw bytes", "yes", "9", ""}));
}

// A time-out sends the request again (retryCount 1); with the retries used
// up it is a failure with code 2.
TEST_F(UploadRequestTest, ATimedOutRequestIsSentAgainThenFails) {
    struct Case {
        const char* path;
        int retries;
        std::vector<std::string> log;
    } cases[] = {
        {"/slow", 3, {"started 0", "started 1", "finished"}},
        {"/stall", 0, {"started 0", "failed"}},
    };
    // Counts the handlers held at the gate over both cases. The first attempt on /slow is still
    // waiting when /stall begins, so the second case must wait for 2 and not for 1.
    int stalled = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retries);
        auto r = UploadRequest::create(server.url(c.path));
        r->setPostBody("x");
        r->setTimeOutSeconds(15);
        r->setNumberOfTimesToRetryOnTimeout(c.retries);
        auto reports = run(r);
        ++stalled;
        ASSERT_TRUE(waitFor([&] { return server.gate.waiting() == stalled; }));
        // 14.9 leaves the request just inside its 15, with nothing new in the log; the next 0.1
        // reaches the limit. The retry then goes over the real connection, so its outcome is
        // waited for and not timed.
        foundation::RunLoop::main().runFor(14.9);
        EXPECT_EQ(reports->log, (std::vector<std::string>{"started 0"}));
        foundation::RunLoop::main().runFor(0.1);
        ASSERT_TRUE(waitFor([&] { return reports->ended(); }));
        EXPECT_EQ(reports->log, c.log);
        if (c.retries) {
            EXPECT_EQ(r->retryCount(), 1);
            EXPECT_EQ(r->responseData(), "second");
        } else {
            ASSERT_TRUE(r->error());
            EXPECT_EQ(r->error()->domain, net::kUploadRequestErrorDomain);
            EXPECT_EQ(r->error()->code, net::kUploadTimedOut);
        }
    }
}

TEST_F(UploadRequestTest, CancelIsAFailureWithCode4) {
    auto r = UploadRequest::create(server.url("/stall"));
    r->setPostBody("x");
    auto reports = run(r);
    ASSERT_TRUE(waitFor([&] { return server.gate.waiting() == 1; }));
    r->cancel();
    // The loop is not turned between cancel and this check, so the failure must be reported from
    // within cancel.
    EXPECT_EQ(reports->log, (std::vector<std::string>{"started 0", "failed"}));
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->domain, "UploadRequestErrorDomain");
    EXPECT_EQ(r->error()->code, 4);
    // A second cancel after the outcome must add no report.
    r->cancel();
    EXPECT_EQ(reports->log.size(), 2u) << "one outcome";
}

TEST_F(UploadRequestTest, AFileThatCannotBeReadFailsAtStart) {
    auto r = UploadRequest::create(server.url("/form"));
    r->addFile("/nonexistent/v.mp4", "v.mp4", "video/mp4", "video");
    auto reports = run(r);
    // The log is read right after run, without turning the loop: the failure comes from within the
    // start, and no "started" precedes it. The hit count of 0 shows that nothing was sent.
    EXPECT_EQ(reports->log, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(r->error()->code, net::kUploadUnableToCreateRequest);
    EXPECT_EQ(server.hits(), 0);
}

}  // namespace
