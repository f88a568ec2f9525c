// The older gallery's lists, the user's ratings and their signed report.
#include <gtest/gtest.h>

#include <mutex>

#include "Classes/recording/gallery/MediaList.h"
#include "Classes/recording/gallery/MyMediaList.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "support/NetFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "support/ScopedAppContext.h"

using namespace zbtest;
using json = nlohmann::json;

namespace {

// Fixture with a loopback endpoint that stands in for the report service. It stores the body and
// the query of each request and answers with `status`, so a test makes a report fail by changing
// that number before sending. The httplib handler runs on a server thread, which is why it takes
// the mutex before touching the vectors.
class LegacyGalleryTest : public KxNetTest {
protected:
    void SetUp() override {
        KxNetTest::SetUp();
        server.server.Post(R"(/rest/fluffkins/v1/video/report-event/YouTube/)",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               std::lock_guard<std::mutex> lock(mutex);
                               bodies.push_back(req.body);
                               // An empty map goes in first and is then filled, so bodies[i] and
                               // queries[i] belong to the same request. A parameter that came
                               // twice would keep its last value.
                               queries.push_back({});
                               for (const auto& [k, v] : req.params) queries.back()[k] = v;
                               res.status = status;
                               res.set_content("{}", "application/json");
                           });
        startServer();
        // The salt goes into the signature. sendData() returns an error without it, so it must be
        // set before a test sends.
        foundation::Config::shared().setValue(MediaReport::kSaltConfig, "abc123def45");
    }
    static MediaInfoPtr video(const std::string& id) {
        return MediaInfo::fromListEntry({{"title", "T " + id}, {"videoId", id}, {"thumbnailUrl", "http://t/" + id},
                                         {"videoUrl", "http://v/" + id}});
    }
    // Sends and waits for the answer; answers whether a request went out.
    bool sendAndWait(MediaReport& report) {
        // The callback writes to this local by reference, so the wait below has to see the answer
        // before the function returns.
        bool answered = false;
        auto sent = report.sendData([&](bool) { answered = true; });
        EXPECT_TRUE(sent.hasValue());
        // A result of false means there was nothing to send, so no answer is awaited. An error
        // also ends here, after the expectation above has failed.
        if (!sent.hasValue() || !*sent) return false;
        EXPECT_TRUE(runUntil([&] { return answered; }));
        return true;
    }
    size_t requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return bodies.size();
    }

    std::mutex mutex;
    std::vector<std::string> bodies;
    std::vector<std::map<std::string, std::string>> queries;
    int status = 200;
};

TEST_F(LegacyGalleryTest, ARowArchivesItsFlagsAsOneNumber) {
    MediaReportRow row{"v1", true, true, true, false};
    // 14 is 8 + 4 + 2: three set bits for the three true fields, and a clear lowest bit for the
    // false one.
    EXPECT_EQ(row.encode(), (json{{"videoid", "v1"}, {"f", 14}}));
    auto back = MediaReportRow::decode(row.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->packedFlags(), 14);
}

TEST_F(LegacyGalleryTest, RatingUpTwiceKeepsOneCopyInFrontAndDownRemovesIt) {
    zbtest::ScopedAppContext process(zbtest::ScopedAppContext::Over::CurrentContext);
    auto& mine = MyMediaList::sharedMyMediaList();
    mine.updateMedia(video("a"), true, false, false);
    mine.updateMedia(video("b"), true, false, false);
    mine.updateMedia(video("a"), true, false, false);
    ASSERT_EQ(mine.myList().size(), 2u);
    // Rating a, b, a leaves b first and a second: the repeated rating neither adds another copy
    // nor puts a in front.
    EXPECT_EQ(mine.myList()[0]->videoId, "b");
    mine.updateMedia(video("b"), false, true, false);
    ASSERT_EQ(mine.myList().size(), 1u);
    EXPECT_EQ(mine.myList()[0]->videoId, "a");
    // The list and the ratings survive a new process.
    ASSERT_TRUE(MyMediaList::save(mine).hasValue());
    // Saving comes before this renewal. The list is then fetched again instead of using `mine`, so
    // what is checked below was read back from the saved data.
    process.renew();
    auto& again = MyMediaList::sharedMyMediaList();
    ASSERT_EQ(again.myList().size(), 1u);
    EXPECT_EQ(again.myList()[0]->title, "T a");
    // The down rating took b off the list, but its row stays in the report and is saved along with
    // the list.
    ASSERT_TRUE(again.mediaReport().rowFor("b"));
    EXPECT_TRUE(again.mediaReport().rowFor("b")->thumbDown);
}

TEST_F(LegacyGalleryTest, BlankEntriesAndReportedVideosAreLeftOut) {
    // The video is reported before the list arrives, so it is updateListWithJson() that has to
    // filter it out.
    MyMediaList::sharedMyMediaList().updateMedia(video("bad"), false, false, true);
    MediaList::sharedMediaList().updateListWithJson(
        {{"topList", json::array({{{"title", "  \n"}, {"videoId", "x"}, {"thumbnailUrl", "t"}, {"videoUrl", "v"}},
                                  {{"title", "ok"}, {"videoId", "y"}, {"thumbnailUrl", "t"}, {"videoUrl", "v"}},
                                  {{"title", "bad"}, {"videoId", "bad"}, {"thumbnailUrl", "t"}, {"videoUrl", "v"}}})}});
    const auto& lists = MediaList::sharedMediaList().mediaArray();
    // Of three entries, x goes for a title of nothing but whitespace and bad for its report, which
    // leaves y.
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0]->videoId, "y");
    EXPECT_TRUE(MediaList::sharedMediaList().isDataReady());
    // True when the address is new and false when it was added before, so a caller can use the
    // answer to send an impression once.
    EXPECT_TRUE(MediaList::sharedMediaList().addSentVideoImpressUrl("http://imp/1"));
    EXPECT_FALSE(MediaList::sharedMediaList().addSentVideoImpressUrl("http://imp/1"));
}

TEST_F(LegacyGalleryTest, TheReportIsSignedAndClearsTheRowsItCarried) {
    MediaReport report;
    EXPECT_FALSE(sendAndWait(report)) << "no dirty rows: nothing is sent";
    report.updateMedia("v1", true, false, false);
    report.updateMedia("v2", false, false, true);
    ASSERT_TRUE(sendAndWait(report));
    ASSERT_EQ(requests(), 1u);
    const auto& q = queries[0];
    EXPECT_EQ(q.at("uid"), KxUtils::appUUID());
    // Clock seconds turned into whole milliseconds. The equality holds only while the clock still
    // reads what it read when the report was signed.
    EXPECT_EQ(q.at("timestamp"), std::to_string(static_cast<long long>(foundation::Clock::now() * 1000)));
    // The digest covers "YouTube", uid, timestamp, body and salt, joined in this order without
    // separators. It needs the raw body as received, since parsing and writing it again could
    // change the bytes.
    EXPECT_EQ(q.at("sig"), KxURLUtils::sha1StringWithString("YouTube" + q.at("uid") + q.at("timestamp") + bodies[0] +
                                                            "abc123def45"));
    // Comparing parsed JSON ignores the order of keys, but the rows inside the array must still
    // come as v1, then v2.
    EXPECT_EQ(json::parse(bodies[0]),
              (json{{"eventReports", json::array({{{"videoId", "v1"}, {"up", 1}, {"down", 0}, {"flag", 0}},
                                                  {{"videoId", "v2"}, {"up", 0}, {"down", 0}, {"flag", 1}}})}}));
    EXPECT_FALSE(report.rowFor("v1")->dirty);
    EXPECT_FALSE(report.rowFor("v2")->dirty);
    EXPECT_FALSE(sendAndWait(report)) << "nothing left to send";
}

TEST_F(LegacyGalleryTest, AFailedReportOrARowChangedMeanwhileStaysDirty) {
    MediaReport report;
    report.updateMedia("v1", true, false, false);
    status = 500;
    ASSERT_TRUE(sendAndWait(report));
    EXPECT_TRUE(report.rowFor("v1")->dirty) << "a 500 keeps the rating for the next report";

    status = 200;
    bool answered = false;
    report.updateMedia("v2", true, false, false);
    // Sent by hand instead of through sendAndWait(), because the rating has to change between the
    // sending and the answer.
    ASSERT_EQ(report.sendData([&](bool) { answered = true; }).valueOr(false), true);
    // Rated again while the report is on its way.
    report.updateMedia("v2", false, true, false);
    ASSERT_TRUE(runUntil([&] { return answered; }));
    // v1 was still dirty from the failed report, so this one carried it again, and the success
    // clears it.
    EXPECT_FALSE(report.rowFor("v1")->dirty);
    EXPECT_TRUE(report.rowFor("v2")->dirty) << "the change was not in the report";
}

TEST_F(LegacyGalleryTest, WithoutTheSigningValueNothingIsSent) {
    // The null takes away the salt that SetUp() stored.
    foundation::Config::shared().setValue(MediaReport::kSaltConfig, nullptr);
    MediaReport report;
    report.updateMedia("v1", true, false, false);
    auto sent = report.sendData();
    // An empty report gives a plain false, but a missing salt is an error, and the row stays dirty
    // so the rating is not lost.
    ASSERT_TRUE(sent.isError());
    EXPECT_EQ(sent.error().domain, MediaReport::kErrorDomain);
    EXPECT_TRUE(report.rowFor("v1")->dirty);
}

}  // namespace
