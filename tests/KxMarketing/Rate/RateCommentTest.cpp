// The written comment after a negative answer, sent to a loopback REST host.
#include <gtest/gtest.h>

#include <mutex>

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "RateFixture.h"
#include "platform/foundation/DeviceProfile.h"

using zbtest::RateTest;

namespace {

// One request as the loopback server saw it, copied so that it outlives the handler. The
// parameters stay in a multimap because a repeated name is then kept twice, and the check that uid
// comes exactly once can notice it.
struct Received {
    std::string path, body, contentType;
    std::multimap<std::string, std::string> params;
};

class RateCommentTest : public RateTest {
protected:
    void SetUp() override {
        RateTest::SetUp();
        // The body is read as a stream: the text comes without a content type
        // of its own, and the server would refuse a form body this long.
        server.server.Post(R"(/rest/fluffkins/v1/rate-app/(.*))", [this](const httplib::Request& req, httplib::Response& res,
                                                                       const httplib::ContentReader& read) {
            std::string body;
            // The reader hands the body over in pieces, so each is appended; returning true asks
            // for the next one.
            read([&](const char* data, size_t n) {
                body.append(data, n);
                return true;
            });
            // The handler runs on a server thread while the test polls seen(), so both take the
            // mutex. It is locked only after the body has been read, so a slow upload does not
            // hold up the test.
            std::lock_guard<std::mutex> lock(mutex);
            Received r{req.path, body, req.get_header_value("Content-Type"), {}};
            for (const auto& [k, v] : req.params) r.params.emplace(k, v);
            received.push_back(std::move(r));
            res.status = 500;  // the answer is ignored
        });
        // The route is registered before the server starts, so no request can arrive ahead of its
        // handler.
        startServer();
    }
    // Returns a copy made under the lock, so a caller may index it while further requests arrive.
    std::vector<Received> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    std::mutex mutex;
    std::vector<Received> received;
};

}  // namespace

TEST_F(RateCommentTest, TheCommentGoesToTheLowerCaseFamilyPathWithItsParametersCutAtCodePoints) {
    // 9999 ASCII characters and two three-byte ones: 10001 characters.
    const std::string comment = std::string(9999, 'a') + "\xE2\x82\xAC\xE2\x82\xAC";
    struct Case {
        const char* device;
        const char* path;
        bool debug;
    };
    const Case cases[] = {{"iphone-retina", "/rest/fluffkins/v1/rate-app/iphone/", false},
                          {"ipad", "/rest/fluffkins/v1/rate-app/ipad/", true}};
    // Counts the requests already checked. Waiting for more than n of them keeps the tablet's
    // round from accepting the phone's request.
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        setNewsDebugMode(c.debug);
        KxRateThisApp::sharedRateApp().sendRateComment(comment, 3);
        bool got = runUntil([&] { return seen().size() > n && KxAsyncHttpRequest::inFlightCount() == 0; });
        ASSERT_TRUE(got);
        auto r = seen()[n++];
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.body, std::string(9999, 'a') + "\xE2\x82\xAC") << "the first 10000 characters, whole";
        // 9999 one-byte characters and one of three bytes make 10000 characters but 10002 bytes:
        // the limit counts characters.
        EXPECT_EQ(r.body.size(), 10002u);
        EXPECT_EQ(r.params.find("stars")->second, "3");
        EXPECT_EQ(r.params.find("appId")->second, KxAppsGridItem::getAppURLScheme());
        EXPECT_EQ(r.params.find("devel")->second, c.debug ? "true" : "false");
        EXPECT_EQ(r.params.count("uid"), 1u) << "the standard parameters come too";
        EXPECT_EQ(r.contentType.find("json"), std::string::npos) << "JSON headers are off";
    }
    // Both requests were answered with status 500, so a retry timed within these 120 seconds would
    // show up as a third request.
    foundation::RunLoop::main().runFor(120);
    EXPECT_EQ(seen().size(), 2u) << "no retry after a failure";
}

TEST(RateCommentCut, ShortTextsStayAndLongOnesEndOnACharacterBoundary) {
    EXPECT_EQ(KxRateThisApp::cutComment("short \xC3\xA9"), "short \xC3\xA9");
    const std::string exact(10000, 'b');
    EXPECT_EQ(KxRateThisApp::cutComment(exact), exact);
    // A four-byte character that would straddle the limit is left out whole.
    const std::string emoji = std::string(9999, 'c') + "\xF0\x9F\x98\x80" + "\xF0\x9F\x98\x80";
    // 9999 letters and the first emoji fill the 10000 characters exactly; the second emoji is
    // dropped with all its four bytes.
    EXPECT_EQ(KxRateThisApp::cutComment(emoji), std::string(9999, 'c') + "\xF0\x9F\x98\x80");
}
