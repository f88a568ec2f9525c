/*
 * Drives the grid through test servers and checks two exchanges: the list of installed apps it
 * reports and the push token it registers. In both, a grid document supplies the input (the items
 * to look for, or the registration URL), a call on the grid sets off the traffic, and the requests
 * the server saw are counted and compared. What must outlast a launch is kept in a saved file and
 * in the user defaults, so tests call newProcess() and repeat the steps of a launch to see what
 * was remembered. The request counts keep growing across such restarts within one test.
 */
#include "GridLoadFixture.h"
#include "KxMarketing/Grid/KxMakerHosts.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Digest.h"

namespace {

using namespace zbtest;

constexpr const char* kReportPath = "/rest/fluffkins/v2/report-ia/";
// Seconds from 1 January 1970 to 1 January 2001. Subtracting it turns the clock's 1970-based time
// into the 2001-based time stored in the defaults.
constexpr double kReference1970 = 978307200.0;

// Builds a grid answer with a single group. An item marked false gets no "ia" key at all, so
// {{"a", false}, {"b", true}} yields {"friendId":"a"} and {"friendId":"b","ia":"1"}.
json itemsDocument(const std::vector<std::pair<std::string, bool>>& items) {
    json list = json::array();
    for (const auto& [id, installed] : items) {
        json e = {{"friendId", id}};
        if (installed) e["ia"] = "1";
        list.push_back(e);
    }
    return {{"appGroups", json::array({{{"appGroupItems", list}}})}};
}

// Reads the record from disk instead of asking the running object, so a check shows what the next
// launch would find. Without a readable file or an "ias" entry the result is a null value, which
// matches no expected array.
json savedIds() {
    auto plist = foundation::PropertyList::readFile(foundation::AppHome::documents() / "GridApps.json");
    return plist ? plist->value("ias", json()) : json();
}

// Holds the app's own scheme, which the tests expect first in the record even when the server does
// not mark it as installed.
class InstalledAppsRecordTest : public GridLoadTest {
protected:
    std::string own = KxAppsGridItem::getAppURLScheme();
};

TEST_F(InstalledAppsRecordTest, ASisterAppInstalledSinceTheLastRunIsReportedSigned) {
    // Of the two foreign items in the answer below only "kxsister" is on the device, so "kxother"
    // must be missing from the report and from the saved file.
    net::InstalledApps::setInstalledSchemes({"kxsister"});
    answer(kGridPath, [&](const std::string&, int) {
        return std::make_pair(200, itemsDocument({{own, false}, {"kxsister", false}, {"kxother", false}}).dump());
    });
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(settle());
    // The second settle is for the report, which can only follow the grid's answer because that
    // answer brings the items to test.
    ASSERT_TRUE(settle());

    auto gridRequests = seen(kGridPath);
    ASSERT_EQ(gridRequests.size(), 1u);
    EXPECT_EQ(gridRequests[0].body, "ia=") << "no items to test before the first grid";
    auto reports = seen(kReportPath);
    ASSERT_EQ(reports.size(), 1u);
    const std::string list = own + ",kxsister";
    EXPECT_EQ(reports[0].method, "POST");
    EXPECT_EQ(reports[0].server, "primary");
    EXPECT_EQ(reports[0].body, "ia=" + list);
    const std::string uid = reports[0].query.at("uid");
    EXPECT_EQ(uid, grid->genericUrlParameters()["uid"]);
    // The signed text is the user id, the comma-separated list and the secret joined without
    // separators. The list is the same text as in the body after "ia=", so its order counts.
    EXPECT_EQ(reports[0].query.at("sig"), security::sha1Hex(uid + list + kInstallsSecret));
    EXPECT_EQ(reports[0].query.count("lc"), 1u) << "with the standard parameters";
    EXPECT_EQ(savedIds(), json::array({own, "kxsister"}));

    // The next launch sends the set with its grid request; the server now
    // knows it, so nothing is reported.
    answer(kGridPath, [&](const std::string&, int) {
        return std::make_pair(200, itemsDocument({{own, false}, {"kxsister", true}}).dump());
    });
    newProcess();
    // A fresh grid file would suppress the request, as the next test relies on. Ageing the file
    // makes this launch ask the server again.
    KxFileLib::setOldFileDate(gridFile().string());
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(settle());
    ASSERT_EQ(seen(kGridPath).size(), 2u);
    EXPECT_EQ(seen(kGridPath)[1].body, "ia=" + list);
    // Gives an unwanted report time to show up; checking the count at once could pass too early.
    linger();
    EXPECT_EQ(seen(kReportPath).size(), 1u);
}

TEST_F(InstalledAppsRecordTest, TheServersRecordIsSavedAndCorrected) {
    // The server believes "kxother" is installed; it is not.
    answer(kGridPath, [&](const std::string&, int) {
        return std::make_pair(200, itemsDocument({{own, false}, {"kxother", true}}).dump());
    });
    // The report fails at first, to show that the saved record is corrected only once the server
    // has accepted the device's view.
    answer(kReportPath, [](const std::string&, int) { return std::make_pair(500, std::string()); });
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(settle());
    EXPECT_EQ(savedIds(), json::array({own, "kxother"})) << "taken from the server and saved";
    auto reports = seen(kReportPath);
    ASSERT_EQ(reports.size(), 1u);
    // "kxother" is dropped because no such scheme is installed, which leaves only the app's own id
    // to report.
    EXPECT_EQ(reports[0].body, "ia=" + own) << "the device's view";
    EXPECT_EQ(savedIds(), json::array({own, "kxother"})) << "a failed report leaves the file";

    // The next launch, offline, finds the difference again.
    answer(kReportPath, [](const std::string&, int) { return std::make_pair(200, std::string()); });
    newProcess();
    grid->startUpGridLoadSequence();  // the grid is fresh: no request
    // No grid answer arrives in this run, so the difference must come from comparing the saved
    // file with the device.
    ASSERT_TRUE(settle());
    EXPECT_EQ(seen(kGridPath).size(), 1u);
    ASSERT_EQ(seen(kReportPath).size(), 2u);
    // The report was answered with 200 this time, so the file now takes over the device's view and
    // "kxother" is gone.
    EXPECT_EQ(savedIds(), json::array({own}));
}

TEST_F(InstalledAppsRecordTest, DamagedFileStartsWithTheOwnIdAndNoSecretNoReport) {
    std::filesystem::create_directories(foundation::AppHome::documents());
    // The text breaks off inside the array and cannot be parsed. It is written before the test
    // first asks for the record, which then falls back to the own id alone.
    writeFile(foundation::AppHome::documents() / "GridApps.json", "{\"ias\": [");
    EXPECT_EQ(KxAppsGridInstalls::sharedInstalls().getInstalledAppsArray(), std::vector<std::string>{own});
    // Takes the signing secret away. "kxsister" is installed and unmarked below, so there is a
    // difference to report, and only the missing secret holds the report back.
    foundation::Config::shared().setValue("/signing/installedApps", nullptr);
    net::InstalledApps::setInstalledSchemes({"kxsister"});
    grid->updateAppsGridWithJSONDict(itemsDocument({{own, false}, {"kxsister", false}}), true);
    KxAppsGridInstalls::sharedInstalls().updateInstalledAppsWithLocalGridApps();
    linger();
    EXPECT_TRUE(seen(kReportPath).empty());
}

// --- push registration ---

class PushRegistrationTest : public GridLoadTest {
protected:
    // The registration URL reaches the grid as the "pnp" entry of a grid document, just as a
    // server would send it. It uses the primary server's authority because the token goes only to
    // the maker's hosts.
    void SetUp() override {
        GridLoadTest::SetUp();
        answer("/push/register", [](const std::string&, int) { return std::make_pair(200, std::string()); });
        enablePush("http://" + primary.authority() + "/push/register");
        services::RemoteNotifications::shared().setDeviceToken(token);
    }
    void enablePush(const std::string& url) { grid->updateAppsGridWithJSONDict(json{{"pnp", url}}, true); }
    std::vector<Seen> registrations() { return seen("/push/register"); }
    static double now2001() { return foundation::Clock::now() - kReference1970; }

    // The middle byte is below 0x10 to show that the hex text keeps its leading zero: these bytes
    // become "AB01FF".
    services::RemoteNotifications::Token token{0xAB, 0x01, 0xFF};
};

TEST_F(PushRegistrationTest, ReRegistersOnlyAfterTheRefreshInterval) {
    // One second to either side of the limit of 604800 s, which is 7 * 24 * 3600. At 604801 a
    // registration is due, at 604799 it is not.
    for (double age : {604801.0, 604799.0}) {
        newProcess();
        enablePush("http://" + primary.authority() + "/push/register");
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setDouble(now2001() - age, "lastAPNReg");
        // The stored status equals the current one, so a changed setting cannot cause the
        // registration and the age alone decides.
        defaults.setString(grid->getPushSubscriptionStatus(), "lastAPNRegStat");
        // Earlier rounds stay in the server's list, so only the growth from here on is compared.
        size_t before = registrations().size();
        // The token arrives; answers are awaited before the clock moves on.
        grid->registerPushNotificationsToken(token);
        // The flag is checked right after the call, before any answer has been awaited.
        EXPECT_EQ(grid->pushTokenUpdateInProgress(), age > 604800) << age;
        ASSERT_TRUE(settle());
        linger();
        EXPECT_EQ(registrations().size() - before, age > 604800 ? 1u : 0u) << age;
    }
}

TEST_F(PushRegistrationTest, TheWatchMakesTwelvePassesAndRegistersOnce) {
    grid->registerPushNotificationsToken(token);
    auto& loop = foundation::RunLoop::main();
    for (int pass = 1; pass <= 12; ++pass) {
        ASSERT_TRUE(settle());
        // Pass 1 is expected before the loop first runs for 5 s, and each later pass after 5 s
        // more. The last runFor() would reveal a thirteenth pass.
        EXPECT_EQ(grid->pushSubStatusLoopCount(), pass);
        loop.runFor(5.0);
    }
    EXPECT_EQ(grid->pushSubStatusLoopCount(), 12);
    EXPECT_FALSE(loop.hasPending(grid.get(), "monitorPushNotificationStatusLoop"));
    linger();
    EXPECT_EQ(registrations().size(), 1u) << "after its success the settings did not change";
}

TEST_F(PushRegistrationTest, FirstRegistrationAndASettingsChangeDuringTheWatch) {
    grid->registerForPushNotifications();
    EXPECT_EQ(services::RemoteNotifications::shared().remoteRequestCount(), 1);
    grid->registerForPushNotifications();
    EXPECT_EQ(services::RemoteNotifications::shared().remoteRequestCount(), 1) << "once per run";
    auto& defaults = foundation::UserDefaults::standard();
    // Both flags are set as soon as the system has been asked, before a token arrives.
    EXPECT_TRUE(defaults.boolForKey("1stpushregtry"));
    EXPECT_TRUE(defaults.boolForKey("APNRegResp2"));

    foundation::RunLoop::main().runUntilIdle();  // the system hands the token over
    EXPECT_EQ(grid->pushDeviceToken(), "AB01FF");
    ASSERT_TRUE(settle());
    ASSERT_EQ(registrations().size(), 1u);
    auto first = registrations()[0];
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.query.at("pt"), "AB01FF");
    // No notification types are allowed yet, so the status is "0"; the same value is stored below
    // as the last registered one.
    EXPECT_EQ(first.query.at("pns"), "0");
    EXPECT_EQ(first.query.at("lv"), "2.24.5");
    EXPECT_EQ(first.query.count("pid"), 0u);
    for (const char* key : {"appname", "v", "model", "uid", "os", "lc", "tz", "tzo"}) EXPECT_EQ(first.query.count(key), 1u) << key;
    EXPECT_EQ(defaults.stringForKey("lastAPNRegStat"), "0");

    // The user allows alerts 20 s later: the next pass registers again.
    foundation::RunLoop::main().runFor(19.0);
    EXPECT_EQ(registrations().size(), 1u);
    services::RemoteNotifications::shared().setAllowedTypes(services::RemoteNotifications::kAlert);
    // 19 s plus 1.5 s reaches past the pass due at 20 s, which notices that the status went from
    // "0" to "4".
    foundation::RunLoop::main().runFor(1.5);
    ASSERT_TRUE(settle());
    ASSERT_EQ(registrations().size(), 2u);
    EXPECT_EQ(registrations()[1].query.at("pns"), "4");
    // Another 40 s carries the run past the twelfth pass, to show that the new status is
    // registered just once.
    for (int i = 0; i < 8; ++i) {
        foundation::RunLoop::main().runFor(5.0);
        ASSERT_TRUE(settle());
    }
    linger();
    EXPECT_EQ(registrations().size(), 2u);
    EXPECT_EQ(defaults.stringForKey("lastAPNRegStat"), "4");
}

TEST_F(PushRegistrationTest, SecondRunLogsTheSubscriptionOnceAndSystem8AsksForSettings) {
    // Stands in for an earlier run: the flag is what a first registration leaves behind, and the
    // subscription is logged only when it is already there.
    foundation::UserDefaults::standard().setBool(true, "APNRegResp2");
    using Events = std::vector<std::pair<std::string, json>>;
    auto profile = foundation::DeviceProfile::current();
    profile.systemVersion = "8.1";
    foundation::DeviceProfile::select(profile);
    services::RemoteNotifications::shared().setAllowedTypes(7);

    grid->registerForPushNotifications();
    EXPECT_EQ(services::RemoteNotifications::shared().settingsRequestCount(), 1);
    EXPECT_EQ(grid->getPushSubscriptionStatus(), "7");
    EXPECT_EQ(gridAnalytics->events, (Events{{"PushNotifications2", {{"subscribed", "7"}}}}));
    newProcess();
    enablePush("http://" + primary.authority() + "/push/register");
    grid->registerForPushNotifications();
    // This counter belongs to the notification service and survives newProcess(), so the two runs
    // add up to 2.
    EXPECT_EQ(services::RemoteNotifications::shared().remoteRequestCount(), 2) << "the next run asks the system again";
    EXPECT_TRUE(gridAnalytics->events.empty()) << "the subscription is logged once per device";
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(settle());
}

TEST_F(PushRegistrationTest, TokenOnlyToTheMakersHostsAndNeverTwiceAtOnce) {
    grid->registerForPushWithProviderWithHexString("AB01FF");
    // No settle comes between the two calls, so the second one meets the first still under way.
    grid->registerForPushWithProviderWithHexString("AB01FF");
    ASSERT_TRUE(settle());
    EXPECT_EQ(registrations().size(), 1u) << "a registration in flight is not doubled";

    // Push switched off, or a registration URL on a host that is not the maker's.
    newProcess();
    // The new process has had no grid document with "pnp", so there is no URL to register with.
    grid->registerPushNotificationsToken(token);
    enablePush("http://push.example.org/push/register");
    grid->registerPushNotificationsToken(token);
    grid->registerPushNotificationsToken(std::nullopt);
    linger();
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_FALSE(grid->pushTokenUpdateInProgress());

    // The whole authority must match, port included. The maker's authority as the start of a
    // longer host name or inside the query does not count, and neither does another scheme, a
    // control character or a missing URL.
    struct Case {
        std::optional<std::string> url;
        bool maker;
    } cases[] = {
        {"http://" + primary.authority() + "/p", true},
        {"https://" + fallback.authority() + "/p", true},
        {"http://push.maker.example:8080/p", true},  // listed in the configuration
        {"http://push.maker.example/p", false},      // another port
        {"http://" + primary.authority() + ".evil.example/p", false},
        {"http://evil.example/?h=" + primary.authority(), false},
        {"ftp://" + primary.authority() + "/p", false},
        // A request would go to what stands before the NUL.
        {"http://evil.example" + std::string(1, '\0') + "@" + primary.authority() + "/p", false},
        {"http://" + primary.authority() + "/p\x01", false},
        {std::nullopt, false},
    };
    // The entry is in mixed case while the URL above is in lower case, so host names must match
    // regardless of case. The two test servers are accepted although this list does not name them.
    foundation::Config::shared().setValue("/makerHosts", json::array({"PUSH.maker.example:8080"}));
    for (const auto& c : cases) EXPECT_EQ(KxMakerHosts::isMakerUrl(c.url), c.maker) << c.url.value_or("none");
}

TEST_F(PushRegistrationTest, PushPayloadKeepsATextPnd) {
    grid->setPushPayload(json{{"pnd", "promo-7"}, {"aps", {{"badge", 1}}}});
    EXPECT_EQ(grid->pushPayloadDataToSend(), "promo-7");
    EXPECT_EQ(grid->gridUrlParameters("kxzibbo", false).value("pnd", ""), "promo-7");
    // The new payload replaces the old one, and a number is not taken as text. The earlier
    // "promo-7" must therefore not linger in the parameters.
    grid->setPushPayload(json{{"pnd", 5}});
    EXPECT_FALSE(grid->pushPayloadDataToSend());
    EXPECT_FALSE(grid->gridUrlParameters("kxzibbo", false).contains("pnd"));
}

}  // namespace
