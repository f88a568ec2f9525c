// The resumable upload against the fake upload service: the metadata
// request, the PUT to the session's address, the answer, cancels, progress,
// retries, and where the token may go.
#include <gtest/gtest.h>

#include "Classes/sharing/youtube/KxYouTubeUploader.h"
#include "Classes/sharing/youtube/KxYouTubeVideoGaeReporter.h"
#include "YouTubeFixture.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "support/LoopbackServer.h"

using namespace sharingtest;

namespace {

// Runs whole uploads through the uploader against the fake service. SetUp stores a linked session
// with 3600 s left, well above the 90 s margin. upload() begins a transfer and ended() waits until
// the delegate has counted an outcome. A test steers the path through the fake's fields before it
// calls upload(): the metadata answer's status and location decide whether the file is sent, and
// the file's answer decides between finish and error. The delegate's log keeps the reports in
// order, so a test can compare its first entry, its last or all of it.
class YouTubeUploadTest : public YouTubeTest {
protected:
    void SetUp() override {
        YouTubeTest::SetUp();
        storeSession(3600, true);
        delegate = std::make_shared<RecordingUploadDelegate>();
        uploader = std::make_shared<KxYouTubeUploader>();
    }
    void upload(const std::string& keywords = "a, b, c") {
        uploader->uploadVideo(videoFile(), "My title", "My text", keywords, "Entertainment", delegate);
    }
    // An upload after the first needs a new delegate: with the old one the count is already above
    // zero and this returns at once, before the new transfer has ended.
    bool ended() {
        return waitFor([&] { return delegate->outcomes > 0; });
    }
    std::shared_ptr<RecordingUploadDelegate> delegate;
    std::shared_ptr<KxYouTubeUploader> uploader;
};

TEST(YouTubeTags, KeywordsSplitOnlyAtACommaAndABlank) {
    // The separator is the pair of comma and blank. "a,b" therefore stays one tag, a blank inside
    // a tag is kept, and empty keywords give one empty tag and not an empty list.
    struct Case {
        std::string keywords;
        std::vector<std::string> tags;
    } cases[] = {{"a, b, c", {"a", "b", "c"}}, {"a,b", {"a,b"}}, {"", {""}}, {"cat, talking cat", {"cat", "talking cat"}}};
    for (const auto& c : cases) EXPECT_EQ(KxYouTubeUploader::tagsFromKeywords(c.keywords), c.tags) << c.keywords;
}

TEST_F(YouTubeUploadTest, AnUploadSendsTheMetadataThenTheFileAndReportsTheWatchAddress) {
    upload();
    ASSERT_TRUE(ended());
    // The watch address is built from the id in the service's answer; the second address is the
    // answer's picture, and "-" stands in its place in the cases where the answer has none.
    EXPECT_EQ(delegate->log.back(), "finish " + fake.base() + "/watch?v=abc http://127.0.0.1/t.jpg");
    auto meta = fake.seen("/upload/youtube/v3/videos");
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta[0].params["uploadType"], "resumable");
    EXPECT_EQ(meta[0].params["part"], "snippet,status,contentDetails");
    EXPECT_EQ(meta[0].authorization, "Bearer access-1");
    // The size is announced before the file is sent and has to equal the length of the PUT's body
    // checked below.
    EXPECT_EQ(meta[0].headers["X-Upload-Content-Length"], "200000");
    EXPECT_EQ(meta[0].headers["x-upload-content-type"], "video/*");
    EXPECT_EQ(meta[0].headers["Content-Type"], "application/json; charset=UTF-8");
    auto body = nlohmann::json::parse(meta[0].body);
    EXPECT_EQ(body["snippet"]["tags"], (nlohmann::json{"a", "b", "c"}));
    EXPECT_EQ(body["snippet"]["title"], "My title");
    EXPECT_EQ(body["snippet"]["category"], "Entertainment");
    // The flag travels as the text "True", not as a JSON boolean; a comparison with true would
    // fail.
    EXPECT_EQ(body["status"]["embeddable"], "True");
    EXPECT_EQ(body["status"]["privacyStatus"], "public");
    auto put = fake.seen("/upload/session/");
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].method, "PUT");
    EXPECT_EQ(put[0].body.size(), 200000u);
    EXPECT_EQ(put[0].headers["Content-Type"], "video/*");
    EXPECT_EQ(put[0].authorization, "Bearer access-1");
}

TEST_F(YouTubeUploadTest, ProgressComesOnlyFromTheFileAndOnlyWhenItChanged) {
    upload("a,b");
    ASSERT_TRUE(ended());
    ASSERT_GE(delegate->log.size(), 2u);
    EXPECT_EQ(delegate->log.front(), "started") << "no report from the metadata request";
    // Entry 0 is the start and the last one the outcome, so the progress reports lie between. The
    // first, at 1, has none before it, hence the loop begins at 2: with start, two reports and
    // finish, just entries 2 and 1 are compared.
    for (size_t i = 2; i + 1 < delegate->log.size(); ++i) EXPECT_NE(delegate->log[i], delegate->log[i - 1]);
    EXPECT_EQ(nlohmann::json::parse(fake.seen("/upload/youtube")[0].body)["snippet"]["tags"], (nlohmann::json{"a,b"}));
}

TEST_F(YouTubeUploadTest, TheFileAnswerDecidesTheOutcome) {
    // 201 is as good as 200, and a 500 is an error even with a usable id. The id must be a JSON
    // string, so null and 42 count as missing. It is escaped in the address: without that, "a
    // b&c=d" would end at the "&" and add a parameter of its own.
    struct Case {
        int status;
        std::string answer;
        std::string outcome;
    } cases[] = {
        {200, R"({"id":"abc"})", "finish " + fake.base() + "/watch?v=abc -"},
        {201, R"({"id":"a b&c=d"})", "finish " + fake.base() + "/watch?v=a%20b%26c%3Dd -"},
        {200, R"({"kind":"video"})", "error video URL not found in response 1"},
        {200, R"({"id":null})", "error video URL not found in response 1"},
        {200, R"({"id":42})", "error video URL not found in response 1"},
        {200, "not json", "error video URL not found in response 1"},
        {500, R"({"id":"abc"})", "error Upload error 2"},
    };
    for (const auto& c : cases) {
        fake.fileStatus = c.status;
        fake.fileAnswer = c.answer;
        delegate = std::make_shared<RecordingUploadDelegate>();
        upload();
        ASSERT_TRUE(ended()) << c.answer;
        EXPECT_EQ(delegate->log.back(), c.outcome) << c.answer;
    }
}

TEST_F(YouTubeUploadTest, ARefusedMetadataRequestSendsNoFileAndA401RenewsTheTokenNextTime) {
    fake.metadataStatus = 403;
    upload();
    ASSERT_TRUE(ended());
    EXPECT_EQ(delegate->log, std::vector<std::string>{"error Upload error 403"});

    fake.metadataStatus = 200;
    // The fake now expects another token, while the session still holds access-1 and believes it
    // to be valid; so the refusal comes from the service and not from the expiry check.
    fake.accessToken = "someone-else";  // the stored token is refused
    delegate = std::make_shared<RecordingUploadDelegate>();
    upload();
    ASSERT_TRUE(ended());
    EXPECT_EQ(delegate->log, std::vector<std::string>{"error Upload error 401"});
    EXPECT_TRUE(fake.seen("/upload/session/").empty());
    // The refresh token stays, so the next need is a renewal and not a new login.
    EXPECT_FALSE(KxYouTubeSessionData::instance().isSessionValidForNext(90)) << "marked expired";
    EXPECT_EQ(KxYouTubeSessionData::instance().refreshToken(), "refresh-1");
}

TEST_F(YouTubeUploadTest, AForeignOrMissingLocationNeverSeesTheToken) {
    zbtest::LoopbackServer foreign;
    foreign.server.Put(".*", [&](const httplib::Request& req, httplib::Response&) { foreign.record(req); });
    foreign.start();
    // The first address is on the loopback too but on another server's port, so port as well as
    // host has to match. The third has the right port and a host that just begins like the fake's.
    // None of the four gets as far as a start report.
    const std::vector<std::string> locations = {
        foreign.url("/upload/session/1"), "-",
        "http://127.0.0.1.evil:" + std::to_string(fake.server.port) + "/upload/session/1", "not a url"};
    for (const std::string& location : locations) {
        fake.location = location;
        delegate = std::make_shared<RecordingUploadDelegate>();
        upload();
        ASSERT_TRUE(ended()) << location;
        EXPECT_EQ(delegate->log, std::vector<std::string>{"error Upload error 3"}) << location;
    }
    EXPECT_EQ(foreign.hits(), 0);
    EXPECT_TRUE(fake.seen("/upload/session/").empty());
}

TEST_F(YouTubeUploadTest, ACancelDuringTheMetadataReportsNoStart) {
    upload();
    // The loop has not run since upload(), so the metadata request cannot have been answered yet.
    uploader->cancel();
    ASSERT_TRUE(ended());
    EXPECT_EQ(delegate->log, std::vector<std::string>{"cancel"});
}

TEST_F(YouTubeUploadTest, ACancelDuringTheFileComesAfterTheStart) {
    // The held PUT stays unanswered until the gate opens, which keeps the transfer in progress for
    // the cancel.
    fake.holdPut = true;
    upload();
    ASSERT_TRUE(waitFor([&] { return !delegate->log.empty(); }));
    EXPECT_EQ(delegate->log.front(), "started");
    uploader->cancel();
    ASSERT_TRUE(ended());
    EXPECT_EQ(delegate->log.back(), "cancel");
    fake.gate.open("put");
}

TEST_F(YouTubeUploadTest, ARetriedFileTransferStartsOnce) {
    fake.holdPut = true;
    upload();
    ASSERT_TRUE(waitFor([&] { return fake.seen("/upload/session/").size() == 1; }));
    // Half a second beyond the timeout makes sure that the first attempt has expired; the second
    // PUT seen below is the retry.
    foundation::RunLoop::main().runFor(KxYouTubeUploader::kTimeout + 0.5);  // the first attempt times out
    ASSERT_TRUE(waitFor([&] { return fake.seen("/upload/session/").size() == 2; }));
    fake.gate.open("put");
    ASSERT_TRUE(ended());
    EXPECT_EQ(std::count(delegate->log.begin(), delegate->log.end(), "started"), 1);
    // Searching backwards from position 0 can match just at the beginning, so this asks whether
    // the entry starts with "finish".
    EXPECT_EQ(delegate->log.back().rfind("finish", 0), 0u);
}

TEST_F(YouTubeUploadTest, TheReportGoesOutBeforeTheFinishWithTheSignature) {
    uploader->setGaeReporter(std::make_shared<KxYouTubeVideoGaeReporter>());
    int reportsAtFinish = 0;
    // The count is taken inside the finish callback, because by the time ended() returns the
    // report could already be done.
    delegate->onFinish = [&] { reportsAtFinish = KxAsyncHttpRequest::inFlightCount(); };
    upload();
    ASSERT_TRUE(ended());
    EXPECT_EQ(reportsAtFinish, 1) << "the report is on its way before the finish";
    ASSERT_TRUE(waitFor([&] { return !fake.seen("/rest/").empty(); }));
    auto report = fake.seen("/rest/")[0];
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.path.rfind("/rest/fluffkins/v1/video/register-upload/YouTube/iPhone/", 0), 0u) << report.path;
    const std::string watch = fake.base() + "/watch?v=abc";
    EXPECT_EQ(report.params["videoUrl"], watch);
    EXPECT_EQ(report.params["yv"], "3");
    // The presence is checked first, since reading a missing key with [] would create it empty and
    // the next comparison would pass.
    ASSERT_TRUE(report.params.count("addOns"));
    EXPECT_EQ(report.params["addOns"], "");
    const nlohmann::json push = KxAppsGrid::sharedAppsGrid().genericPushParameters();
    // A text value is taken without its JSON quotes and other values as dumped, so a number 3 and
    // a text "3" enter the signature alike.
    auto text = [&](const char* k) { return push[k].is_string() ? push[k].get<std::string>() : push[k].dump(); };
    // The signature is the SHA-1, 40 hex digits, of the values joined without separators, with the
    // salt last. Changing the order of two values or the form of one gives a different digest.
    EXPECT_EQ(report.params["sig"], security::sha1Hex("YouTubeiPhone" + text("appname") + watch + text("uid") +
                                                      text("lc") + text("v") + text("model") + fake.salt));
    EXPECT_EQ(report.params["uid"], text("uid"));
    EXPECT_EQ(report.params["sig"].size(), 40u);
    // The service's answer to the file is passed on unchanged as the report's body.
    EXPECT_EQ(report.body, fake.fileAnswer);
}

}  // namespace
