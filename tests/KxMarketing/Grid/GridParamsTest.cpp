// The request parameters: the standard set, the grid request's own keys and
// the optional ones, decoded and compared as sets (their order is not fixed).
#include <cstdlib>
#include <filesystem>
#include <ctime>

#include "GridFixture.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ui/MessageComposer.h"

namespace {

using zbtest::json;
using Pairs = std::map<std::string, std::string>;

const char* kVendorId = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
const std::string kBase = "http://rest.example/rest/fluffkins/v2/iPhone/";

// Builds requests on a device with known identifiers and compares them as whole maps, so a key too
// many fails a test just like a missing one.
class GridParamsTest : public zbtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        security::DeviceIdentifiers::setIdentifierForVendor(kVendorId);
        // Without an advertising id the aid key is left out, which the expected sets here rely on;
        // a test that wants it sets an id itself.
        security::DeviceIdentifiers::setAdvertisingIdentifier(std::nullopt);
    }

    // The news manager's last news file with its time stamp text.
    static void writeNewsFile(const std::string& timestamp) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(KxNewsState::dataFilePath()).parent_path(), ec);
        // The time stamp is stored as the text given, so a test can also write one with spaces
        // around it. A failed assertion ends only this helper, not the calling test.
        ASSERT_TRUE(foundation::PropertyList::writeFile(nlohmann::json{{"timestamp", timestamp}}, KxNewsState::dataFilePath()).hasValue());
    }

    // The set for a device on Wi-Fi that cannot send messages and has no country override. Tests
    // that change one of these patch the returned map. Version and uid are read from the app
    // because they are not fixed here.
    Pairs standard() const {
        return {{"v", foundation::Bundle::main().version()},
                {"lv", "2.24.5"},
                {"model", "iPhone4,1"},
                {"uid", KxUtils::appUUID()},
                {"os", "7.1"},
                {"lc", "en"},
                {"kxmsg", "0"},
                {"wifi", "true"}};
    }
    // Builds the URL anew on each call, so a test sees every change of state made between two
    // calls.
    Pairs gridRequest(bool getNews) {
        return queryPairs(grid->createGridUrlWithParams(kBase, "kxzibbo", getNews));
    }
};

TEST_F(GridParamsTest, StandardParameters) {
    // A null dictionary adds no keys of its own, which leaves the standard set alone.
    EXPECT_EQ(queryPairs(grid->createQueryStringFromDict(nullptr)), standard());
    EXPECT_EQ(grid->genericUrlParameters(true), grid->genericUrlParameters());

    foundation::Config::shared().setValue(services::MessageComposer::kCanSendSetting, true);
    net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWWAN);
    grid->setCountryCodeOverride("DE");
    Pairs expected = standard();
    expected["kxmsg"] = "1";
    expected["wifi"] = "false";
    expected["countryCodeOverride"] = "DE";
    EXPECT_EQ(queryPairs(grid->createQueryStringFromDict(nullptr)), expected);

    Pairs news = queryPairs(grid->createNewsUrlByAddingStdParams("http://news.example/page?item=1"));
    EXPECT_EQ(news["item"], "1");
    // The page's own key is taken out so that the rest can be compared with the standard set in
    // one go.
    news.erase("item");
    EXPECT_EQ(news, expected);
    // A search limited to position 0 is a test for a prefix: the page's query stays in front and
    // the parameters join it with "&", not with a second "?".
    EXPECT_EQ(grid->createNewsUrlByAddingStdParams("http://news.example/page?item=1").rfind(
                  "http://news.example/page?item=1&", 0),
              0u);
}

// Switches on each condition that adds a key, so this map is the fullest request. ut and
// last_update are "0" because no time has passed and there is no grid file.
TEST_F(GridParamsTest, GridRequestWithEveryKey) {
    foundation::Config::shared().setValue(services::MessageComposer::kCanSendSetting, true);
    writeNewsFile("1234567890123");
    grid->setSendRewardedPushParam(true);
    grid->setPushPayloadDataToSend("pnd text");
    grid->setCurrentPlayerId("p1");
    grid->setCountryCodeOverride("DE");
    grid->setVideoSharingGalleryEnabled(true);
    grid->addOptionalUrlParameter("1", "cm");
    // A number is accepted as a value as well and goes out as its decimal text, "1699999000".
    grid->addOptionalUrlParameter(1699999000, "toyZib");
    // 1 is the one stored response that makes agp "true"; AgeGateParameterTable goes through the
    // others.
    foundation::UserDefaults::standard().setInteger(1, "kxagresponse");

    std::string url = grid->createGridUrlWithParams(kBase, "kxzibbo", true);
    EXPECT_EQ(url.rfind(kBase + "?", 0), 0u);
    Pairs expected = standard();
    expected["kxmsg"] = "1";
    expected["countryCodeOverride"] = "DE";
    Pairs own = {{"appname", "kxzibbo"},
                 {"ut", "0"},
                 {"last_update", "0"},
                 {"rp", "true"},
                 {"pnd", "pnd text"},
                 {"h", "480"},
                 {"w", "320"},
                 {"ssc", "2.0"},
                 {"vid", *KxUtils::getKxVendorId()},
                 {"jb", KxUtils::isJailBroken() ? "1" : "0"},
                 {"agp", "true"},
                 {"vsg", "true"},
                 {"tzo", std::to_string(KxUtils::getTimeZoneOffsetNumber())},
                 {"pid", "p1"},
                 {"newsTs", "1234567890123"},
                 {"cm", "1"},
                 {"toyZib", "1699999000"}};
    // insert() keeps a value that is already there, but the two maps share no key, so nothing is
    // hidden by it.
    expected.insert(own.begin(), own.end());
    EXPECT_EQ(queryPairs(url), expected);
    EXPECT_EQ(notices->notices, std::vector<std::string>{"rewarded push"});
}

// On a new grid object these keys must be missing altogether, not present with an empty value. vsg
// and agp are different: they are sent as "false".
TEST_F(GridParamsTest, ConditionalKeysAreLeftOut) {
    Pairs pairs = gridRequest(false);
    for (const char* key : {"rp", "pnd", "pid", "newsTs", "countryCodeOverride", "aid"})
        EXPECT_EQ(pairs.count(key), 0u) << key;
    EXPECT_EQ(pairs["vsg"], "false");
    EXPECT_EQ(pairs["agp"], "false");
}

TEST_F(GridParamsTest, VendorAndAdvertisingIdsOnlyWhenThereAreSome) {
    // The reverse of the set-up: no vendor id, but an advertising id. Only the presence of aid is
    // checked, not its value.
    security::DeviceIdentifiers::setIdentifierForVendor(std::nullopt);
    security::DeviceIdentifiers::setAdvertisingIdentifier("11111111-2222-4333-8444-555555555555");
    Pairs pairs = gridRequest(false);
    EXPECT_EQ(pairs.count("vid"), 0u);
    EXPECT_EQ(pairs.count("aid"), 1u);
}

TEST_F(GridParamsTest, NewsTimestampOnlyWhenNewsIsFetched) {
    // An empty newsTs means that the key must be absent. Debug mode turns the stored 987 into "0",
    // but it does not add the key to a request that fetches no news.
    struct Case {
        bool getNews;
        bool debugMode;
        std::optional<std::string> newsTs;
    };
    for (const auto& c : std::vector<Case>{{false, false, std::nullopt},
                                           {true, false, "987"},
                                           {true, true, "0"},
                                           {false, true, std::nullopt}}) {
        // The spaces are there on purpose: the expected "987" shows that the stored text is
        // trimmed before it is sent.
        writeNewsFile(" 987 ");
        KxNewsState::shared().setDebugMode(c.debugMode);
        Pairs pairs = gridRequest(c.getNews);
        auto it = pairs.find("newsTs");
        EXPECT_EQ(it == pairs.end() ? std::nullopt : std::optional<std::string>(it->second), c.newsTs)
            << c.getNews << c.debugMode;
    }
    // Debug mode has to be off here, or the "0" below would come from it and not from the missing
    // file.
    KxNewsState::shared().setDebugMode(false);
    std::error_code ec;
    std::filesystem::remove(KxNewsState::dataFilePath(), ec);
    EXPECT_EQ(gridRequest(true)["newsTs"], "0");  // no news stored
}

// Only a stored 1 counts as passed. A response that was never stored gives the same "false" as a
// stored 0, 2 or 3.
TEST_F(GridParamsTest, AgeGateParameterTable) {
    struct Case {
        std::optional<long> stored;
        std::string agp;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, "false"}, {0, "false"}, {1, "true"}, {2, "false"}, {3, "false"}}) {
        auto& defaults = foundation::UserDefaults::standard();
        // Removing the key keeps "nothing stored" apart from a stored 0.
        if (c.stored)
            defaults.setInteger(*c.stored, "kxagresponse");
        else
            defaults.removeObjectForKey("kxagresponse");
        EXPECT_EQ(grid->getAgeGatePassedParameter(), c.agp);
        EXPECT_EQ(gridRequest(false)["agp"], c.agp);
    }
}

TEST_F(GridParamsTest, LastUpdateInSecondsSince2001) {
    EXPECT_EQ(KxAppsGrid::getGridLastTimeUpdatedStr(), "0");
    EXPECT_EQ(gridRequest(false)["last_update"], "0");
    zbtest::writeFile(KxAppsGrid::dataFilePath(), "{}");
    // The count starts at 2001-01-01 UTC, which is 978307200 in Unix time: 1388534400 - 978307200
    // = 410227200.
    ASSERT_TRUE(KxFileLib::setFileModificationDate(KxAppsGrid::dataFilePath(), 1388534400.0));  // 2014-01-01 UTC
    EXPECT_EQ(KxAppsGrid::getGridLastTimeUpdatedStr(), "410227200");
    EXPECT_EQ(gridRequest(false)["last_update"], "410227200");
    // 0.4 s after the start of 2001 comes out as the whole second 0, the same text that a missing
    // file gives.
    ASSERT_TRUE(KxFileLib::setFileModificationDate(KxAppsGrid::dataFilePath(), 978307200.4));
    EXPECT_EQ(KxAppsGrid::getFileLastUpdatedTime(KxAppsGrid::dataFilePath()), "0");
    EXPECT_EQ(KxAppsGrid::getFileLastUpdatedTime("/no/such/file"), "0");
}

TEST_F(GridParamsTest, OptionalParametersReplaceOnlyInTheGridRequest) {
    // lc is a standard parameter, but the lookup covers only the optional ones that were added, so
    // it finds nothing yet.
    EXPECT_FALSE(grid->getOptionalParameterForKey("lc"));
    grid->addOptionalUrlParameter("xx", "lc");
    grid->addOptionalUrlParameter("0", "cm");
    // The value comes first and the key second. Adding a key again replaces its earlier value, so
    // "1" is what remains.
    grid->addOptionalUrlParameter("1", "cm");
    EXPECT_EQ(grid->getOptionalParameterForKey("cm"), json("1"));
    EXPECT_EQ(gridRequest(false)["lc"], "xx");
    EXPECT_EQ(gridRequest(false)["cm"], "1");
    // The override reaches only the grid request; the plain query string and the news URL keep the
    // device's own language.
    EXPECT_EQ(queryPairs(grid->createQueryStringFromDict(nullptr))["lc"], "en");
    EXPECT_EQ(queryPairs(grid->createNewsUrlByAddingStdParams("http://n.example/?a=1"))["lc"], "en");
}

TEST_F(GridParamsTest, KeysAndValuesArePercentEncoded) {
    // Holds the characters that would split or end a query if they went out raw, and is used as
    // key and value so that both sides are checked.
    const std::string nasty = "a&b=c+d/e f?g#h%";
    grid->addOptionalUrlParameter(nasty, nasty);
    std::string url = grid->createGridUrlWithParams(kBase, "kx&app=1", false);
    Pairs pairs = queryPairs(url);  // checks one unencoded "=" per pair
    EXPECT_EQ(pairs[nasty], nasty);
    EXPECT_EQ(pairs["appname"], "kx&app=1");
    // Only the part after the first "?" is searched, since the base URL has slashes of its own.
    // "&" and "=" are not in the list because they rightly separate the pairs.
    std::string query = url.substr(url.find('?') + 1);
    for (char c : std::string("+/ ?#")) EXPECT_EQ(query.find(c), std::string::npos) << c;
}

TEST_F(GridParamsTest, UsageTimeIsSentAgainUntilARequestSucceeds) {
    using foundation::Clock;
    // Reads the usage time as a grid request would send it, in whole seconds.
    auto ut = [&] { return gridRequest(false)["ut"]; };
    Clock::advance(100);
    EXPECT_EQ(ut(), "100");
    // A failure parks the 100 s as the previous figure. While it is there, requests send it and
    // the 50 s that follow are counted apart.
    grid->usageTimeGridUpdateFailure();
    Clock::advance(50);
    EXPECT_EQ(ut(), "100");
    grid->usageTimeGridUpdateFailure();  // the parked figure stays
    EXPECT_EQ(ut(), "100");
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("g_put"), 100);

    // The figures survive a restart.
    grid->updateUsageTime(true);
    // A new object takes its figures from the user defaults, so constructing one is enough to play
    // a restart; the update just before has stored them.
    auto restarted = std::make_shared<KxAppsGrid>();
    EXPECT_EQ(restarted->usageTimePrevious(), 100);
    EXPECT_EQ(restarted->usageTimeCurrent(), 50);

    grid->usageTimeGridUpdateSuccess();
    EXPECT_EQ(grid->usageTimePrevious(), 0);
    EXPECT_EQ(grid->usageTimeCurrent(), 0);
    // Whole seconds are sent and stored, and the fraction is dropped, not rounded: 30.7 gives
    // "30".
    Clock::advance(30.7);
    EXPECT_EQ(ut(), "30");
    grid->updateUsageTime(true);
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("g_cut"), 30);
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("g_put"), 0);

    // A stretch in the background does not count.
    grid->resetUsageTimeStartTime();
    Clock::advance(1000);
    // The second reset moves the start past the 1000 s, so the figure is the 30 s from before plus
    // the 5 s that follow, 35.
    grid->resetUsageTimeStartTime();
    Clock::advance(5);
    EXPECT_EQ(ut(), "35");
}

TEST_F(GridParamsTest, PingPushAndVideoParameters) {
    std::string uid = KxUtils::appUUID();
    // The whole object is compared, so an added key fails here too. dm follows the news state's
    // debug mode, as the next check shows.
    EXPECT_EQ(KxAppsGrid::genericProxyPingParams(),
              (json{{"appname", "kxzibbo"}, {"v", foundation::Bundle::main().version()}, {"dm", "0"}, {"uid", uid}}));
    KxNewsState::shared().setDebugMode(true);
    EXPECT_EQ(KxAppsGrid::genericProxyPingParams()["dm"], "1");

    json push = grid->genericPushParameters();
    // Here tzo is a JSON number, while in a query string it is text.
    EXPECT_EQ(push, (json{{"appname", "kxzibbo"},
                          {"v", foundation::Bundle::main().version()},
                          {"model", "iPhone4,1"},
                          {"uid", uid},
                          {"os", "7.1"},
                          {"lc", "en"},
                          {"tz", KxAppsGrid::localTimeZoneName()},
                          {"tzo", KxUtils::getTimeZoneOffsetNumber()}}));
    EXPECT_EQ(grid->genericVideoParameters(), (json{{"languageCode", "en"},
                                                    {"tz", KxAppsGrid::localTimeZoneName()},
                                                    {"tzo", KxUtils::getTimeZoneOffsetNumber()}}));
}

TEST_F(GridParamsTest, TimeZoneNameAndOffset) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the pointer from getenv() may no longer hold the old text after
    // setenv(). The optional also tells an unset variable from an empty one, so that either can be
    // restored.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    EXPECT_EQ(KxAppsGrid::localTimeZoneName(), "Europe/Berlin");
    // The standard offset in milliseconds, whatever the season.
    EXPECT_EQ(KxAppsGrid::getTimeZoneInfoParams(), "timeZoneId=Europe%2FBerlin&timeZoneOffset=3600000");
    // In July Berlin is two hours ahead of UTC, which would be 7200000; the expected 3600000 shows
    // that summer time is left out.
    foundation::Clock::setNow(1690000000.0);  // July
    EXPECT_EQ(KxAppsGrid::getTimeZoneInfoParams(), "timeZoneId=Europe%2FBerlin&timeZoneOffset=3600000");
    ::setenv("TZ", ":/usr/share/zoneinfo/America/New_York", 1);
    // The colon and the zoneinfo folder are stripped, so only the zone's name is left.
    EXPECT_EQ(KxAppsGrid::localTimeZoneName(), "America/New_York");
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(GridParamsTest, ShareVideoUrlTakesItsTemplateLiterally) {
    // The first three "%@" take the app name, the URL and the uid in that order, each
    // percent-encoded. The fourth stays as it is, and so do "%s%d%n", since the template is not
    // treated as a printf format.
    std::string url = grid->getShareVideoUrl("http://video.example/%@/%s%d%n?u=%@&id=%@&extra=%@", "kx app",
                                             "http://x.example/y?z=1");
    std::string uid = KxURLUtils::URL_UTF8EncodedString(KxUtils::appUUID());
    std::string prefix = "http://video.example/kx%20app/%s%d%n?u=http%3A%2F%2Fx.example%2Fy%3Fz%3D1&id=" + uid +
                         "&extra=%@&";
    // Has to stop the test on a mismatch, as the next line cuts the URL at the length of this
    // prefix.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    // The "?" in front makes the remaining pairs look like the query of a URL, the form queryPairs
    // is given elsewhere.
    Pairs video = queryPairs("?" + url.substr(prefix.size()));
    EXPECT_EQ(video, (Pairs{{"languageCode", "en"},
                            {"tz", KxAppsGrid::localTimeZoneName()},
                            {"tzo", std::to_string(KxUtils::getTimeZoneOffsetNumber())}}));
}

// The same "1" or "0" that the grid request sends as jb.
TEST_F(GridParamsTest, JailBrokenText) { EXPECT_EQ(grid->isJailBrokenStr(), KxUtils::isJailBroken() ? "1" : "0"); }

}  // namespace
