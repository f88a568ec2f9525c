/*
 * Checks how a news item reads its JSON dictionary, how it judges its age and picks image
 * addresses, and how message texts are taken out of links. The first and last tests are tables of
 * cases, and a new rule is best added as a new row. The clock, the device profile and the
 * installed schemes are global settings, so a test sets those it depends on before it asks the
 * item.
 */
#include <gtest/gtest.h>

#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/News/KxNewsItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/InstalledApps.h"

using nlohmann::json;

namespace {

// Distance between the clock's time scale and that of the received time: a clock at kRef1970 +
// 1000000 matches a received time of 1000000.
constexpr double kRef1970 = 978307200.0;

// The name labels a failure, and the check gets an item freshly built from the dictionary, so no
// case sees another's state.
struct ItemCase {
    const char* name;
    json dict;
    std::function<void(const KxNewsItem&)> check;
};

TEST(KxNewsItemTest, ReadsTheDictionaryKeyByKey) {
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
    // "k" is listed as installed on purpose: the case with the one-character id then fails because
    // of its length, not because the app is missing.
    net::InstalledApps::setInstalledSchemes({"kxcatgame", "k"});
    // A value of the wrong type counts as missing and is not converted: a number gives no title, a
    // numeric timestamp gives 0, and so does a session number written as text.
    const std::vector<ItemCase> cases = {
        {"all texts", json{{"title", "T"}, {"url", "http://a/b"}, {"closeUrl", "http://c"}, {"appId", "kxdog"},
                           {"requiredConnectivity", "wifi"}, {"newsId", "n1"}, {"rp", "true"}, {"reportingId", "r9"},
                           {"impUrl", "http://i"}, {"okButtonText", "OK"}, {"closeButtonText", "X"}},
         [](const KxNewsItem& i) {
             EXPECT_EQ(i.newsTitle(), "T");
             EXPECT_EQ(i.newsActionUrl(), "http://a/b");
             EXPECT_EQ(i.newsCloseUrl(), "http://c");
             EXPECT_EQ(i.newsAppId(), "kxdog");
             EXPECT_EQ(i.newsConnectivity(), "wifi");
             EXPECT_EQ(i.newsId(), "n1");
             EXPECT_EQ(i.newsRewardedPush(), "true");
             EXPECT_EQ(i.newsReportingId(), "r9");
             EXPECT_EQ(i.newsImpressionUrl(), "http://i");
             EXPECT_EQ(i.newsActionButtonText(), "OK");
             EXPECT_EQ(i.newsCloseButtonText(), "X");
         }},
        {"a text that is a number is none", json{{"title", 5}, {"url", json::array()}},
         [](const KxNewsItem& i) {
             EXPECT_FALSE(i.newsTitle());
             EXPECT_FALSE(i.newsActionUrl());
         }},
        {"timestamp: the text's leading integer", json{{"timestamp", "1700000123abc"}},
         [](const KxNewsItem& i) { EXPECT_EQ(i.newsTimestamp(), 1700000123); }},
        {"timestamp given as a number is 0", json{{"timestamp", 1700000123}},
         [](const KxNewsItem& i) { EXPECT_EQ(i.newsTimestamp(), 0); }},
        {"timestamp past 64 bits stays at the limit", json{{"timestamp", "99999999999999999999999"}},
         [](const KxNewsItem& i) { EXPECT_EQ(i.newsTimestamp(), INT64_MAX); }},
        {"appSession as a string is 0", json{{"appSession", "7"}},
         [](const KxNewsItem& i) { EXPECT_EQ(i.newsReportingSession(), 0); }},
        {"appSession as a number", json{{"appSession", 7}},
         [](const KxNewsItem& i) { EXPECT_EQ(i.newsReportingSession(), 7); }},
        {"full page and video: an HTML item", json{{"fullScreenNewsHtmlUrl", "http://p"}, {"videoUrl", "http://v"}},
         [](const KxNewsItem& i) {
             // An item with both a page and a video is an HTML item, so the two kinds exclude each
             // other.
             EXPECT_TRUE(i.isHTMLNews());
             EXPECT_FALSE(i.isVideoNews());
         }},
        {"an empty dialog page still makes an HTML item", json{{"dialogNewsHtmlUrl", ""}},
         [](const KxNewsItem& i) { EXPECT_TRUE(i.isHTMLNews()); }},
        {"video only", json{{"videoUrl", "http://v"}},
         [](const KxNewsItem& i) {
             EXPECT_FALSE(i.isHTMLNews());
             EXPECT_TRUE(i.isVideoNews());
         }},
        {"an installed app", json{{"appId", "kxcatgame"}},
         [](const KxNewsItem& i) { EXPECT_TRUE(i.isAppWithNewsAppIdInstalled()); }},
        {"a one-character id is never installed", json{{"appId", "k"}},
         [](const KxNewsItem& i) { EXPECT_FALSE(i.isAppWithNewsAppIdInstalled()); }},
        {"null dictionary", json(nullptr),
         [](const KxNewsItem& i) {
             // A null dictionary behaves like an empty one: no texts, a timestamp of 0, and no
             // exception.
             EXPECT_FALSE(i.newsTitle());
             EXPECT_EQ(i.newsTimestamp(), 0);
             EXPECT_FALSE(i.isHTMLNews());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(KxNewsItem(c.dict));
    }
}

TEST(KxNewsItemTest, AgeSessionsAndRetinaImages) {
    foundation::Clock::setNow(kRef1970 + 1000000);
    KxNewsItem item(json::object());
    // No received time has been set yet, so the age is unknown.
    EXPECT_FALSE(item.isOldNews()) << "an item of unknown age is never old";
    // The limit itself is still fresh: received at 1000000 - 518400 = 481600 the item is not old,
    // one second earlier, at 481599, it is.
    item.setLocalReceivedTime(1000000 - KxNewsItem::kOldNewsAge);
    EXPECT_FALSE(item.isOldNews()) << "exactly 518400 s is not old";
    item.setLocalReceivedTime(1000000 - KxNewsItem::kOldNewsAge - 1);
    EXPECT_TRUE(item.isOldNews());
    item.setLocalReceivedTime(1000000 - 2.5);
    // The duration is given in whole milliseconds, so 2.5 s becomes "2500".
    EXPECT_EQ(item.getCachedDurationString(), "2500");

    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
    // Both 194s in the file name are doubled to 388, while the folder "a194" keeps its number.
    EXPECT_EQ(KxNewsItem::getRetinaImageUrl("http://h/a194/icon194x194.png"), "http://h/a194/icon388x388.png");
    EXPECT_EQ(KxNewsItem::getRetinaImageUrl("http://h/a194/icon.png"), "http://h/a194/icon.png")
        << "only the last path component is looked at";
    // The same call depends on the selected profile: on this device the address comes back
    // unchanged.
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-low"));
    EXPECT_EQ(KxNewsItem::getRetinaImageUrl("http://h/icon194.png"), "http://h/icon194.png");
}

TEST(KxNewsItemTest, SmsLinks) {
    struct SmsCase {
        const char* url;
        std::optional<std::string> text;
        bool clickCount;
    };
    const std::string encoded = "kxmsg%3A%2F%2FHi%2520there";  // "kxmsg://Hi%20there", encoded once more
    // A wrapped message counts for http but not for https, and the parameter name must match in
    // full, so "xredirectUrl" is passed over. With two redirectUrl values, the one that holds a
    // message is taken. In these rows a click count is due just where a wrapped message was found,
    // not for a direct kxmsg link.
    const std::vector<SmsCase> cases = {
        {"kxmsg://Hello%20cat", "Hello cat", false},
        {"kxmsg://", "", false},
        {"kxmsg://%zz", std::nullopt, false},
        {"http://ads.example/click?a=1&redirectUrl=kxmsg%3A%2F%2FHi%2520there&b=2", "Hi there", true},
        {"https://ads.example/click?redirectUrl=kxmsg%3A%2F%2FHi%2520there", std::nullopt, false},
        {"http://ads.example/click?redirectUrl=http%3A%2F%2Fx&redirectUrl=kxmsg%3A%2F%2FB", "B", true},
        {"http://ads.example/click?xredirectUrl=kxmsg%3A%2F%2FB", std::nullopt, false},
        {"http://ads.example/click", std::nullopt, false},
        {"mailto:x@example.com", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(KxNews::getSmsMsgFromUrl(std::string(c.url)), c.text);
        EXPECT_EQ(KxNews::mustDoClickCountRequest(std::string(c.url)), c.clickCount);
    }
    EXPECT_FALSE(KxNews::getSmsMsgFromUrl(std::nullopt));
}

}  // namespace
