/*
 * Checks how requests are moved from a primary host to a fallback or development host, and when
 * the fallback is given up again. One local HTTP server sits behind the primary and fallback
 * addresses, so tests tell the hosts apart by the URL text and not by who answers. The fallback
 * switch and the time of the last ping are kept in a state file, which the tests read directly
 * beside asking the helper. A ping is due once the refresh interval has passed; a 200 answer
 * clears the switch, a 503 leaves it on. Time is set by hand, and tests wait for answers by
 * running the loop. The connectivity test at the end needs no server.
 */
#include <atomic>
#include <optional>

#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "support/NetFixture.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ExternalURL.h"

using nlohmann::json;

namespace {

// Difference between the test clock and the times the helper reports and saves: at clock
// 1700000000 the saved check is 1700000000 - 978307200 = 721692800.
constexpr double kReferenceOffset = 978307200.0;

// Gives the tests a running server with a ping route and three addresses for the same port. The
// tests change the ping's status and read its query string back.
class KxHttpProxyHelperTest : public zbtest::KxNetTest {
protected:
    void SetUp() override {
        KxNetTest::SetUp();
        // The route is registered before the server starts. It keeps the full target, query
        // included, because the server log shows just the method and path.
        server.server.Get("/rest/fluffkins/v1/ping", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            pingQuery = req.target;
            res.status = pingStatus.load();
            res.set_content("{}", "application/json");
        });
        startServer();
        // The addresses contain the port, so they can be built only after startServer(). They
        // differ in host alone, which is what the rewriting has to change.
        primary = server.authority();
        fallback = "localhost:" + std::to_string(server.port);
        devel = "127.0.0.2:" + std::to_string(server.port);
    }

    // Reads the file anew at each call, so a test sees what was really saved and not the helper's
    // memory. A missing or unreadable file gives a null json.
    json savedState() {
        auto plist = foundation::PropertyList::readFile(foundation::AppHome::documents() / "hphs.txt");
        return plist ? *plist : json();
    }

    // Atomic because the handler reads it while serving a request, outside the test's own flow.
    // Tests set it before they trigger the ping.
    std::atomic<int> pingStatus{200};
    std::string pingQuery;
    std::string primary, fallback, devel;
};

// Takes the switches through off, fallback on, then fallback and development on. The order
// matters, as the switches stay set for the rest of the test.
TEST_F(KxHttpProxyHelperTest, RewritingRules) {
    std::string api = "http://" + primary + "/rest/fluffkins/v2/iPhone/";
    EXPECT_EQ(KxHttpProxyHelper::getUrl(api), api);  // nothing switched on
    KxHttpProxyHelper::setProxyFallbackActive(true);
    struct Case {
        std::string in, out;
    } cases[] = {
        {api, "http://" + fallback + "/rest/fluffkins/v2/iPhone/"},
        {"https://user@" + primary + "/a?b=1", "https://user@" + fallback + "/a?b=1"},
        // The host is the URL's own: a query right after it still names it.
        {"http://" + primary + "?x=1", "http://" + fallback + "?x=1"},
        // Only the URL's own host, never a host mentioned elsewhere in it.
        {"http://other.example/?u=http://" + primary + "/x", "http://other.example/?u=http://" + primary + "/x"},
        {"http://" + primary + ".evil.example/x", "http://" + primary + ".evil.example/x"},
        {"http://" + fallback + "/x", "http://" + fallback + "/x"},
        {"http://127.0.0.1:1/x", "http://127.0.0.1:1/x"},  // same name, other port
        {"not a url", "not a url"},
    };
    // The rewriting replaces the host and port and keeps scheme, user part, path and query. Text
    // that is no URL comes back as it was.
    for (const auto& c : cases) EXPECT_EQ(KxHttpProxyHelper::getUrl(c.in), c.out) << c.in;
    // With the development switch on as well, the development host wins.
    KxHttpProxyHelper::enableDevelGAE(true);
    EXPECT_EQ(KxHttpProxyHelper::getUrl(api), "http://" + devel + "/rest/fluffkins/v2/iPhone/");
    // The development switch is kept in the user defaults, unlike the fallback switch, which is in
    // the state file.
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("dgaeeee"));
    // URLs that differ only in primary against fallback host count as the same address.
    EXPECT_TRUE(KxHttpProxyHelper::areUrlsEqual(api, "http://" + fallback + "/rest/fluffkins/v2/iPhone/"));
}

// Primary, fallback and development hosts are recognised with no switch turned on. The whole host
// must match, without regard to case, so neither an added prefix nor an added suffix passes.
TEST_F(KxHttpProxyHelperTest, KnownAddresses) {
    struct Case {
        std::optional<std::string> url;
        bool known;
    } cases[] = {
        {std::nullopt, false},  // a missing URL is not the maker's
        {"http://" + primary + "/x", true},
        {"HTTP://" + primary + "/x", true},
        {"http://LOCALHOST:" + std::to_string(server.port) + "/x", true},  // upper case
        {"http://" + devel + "?q", true},
        {"http://other.example/?u=http://" + primary + "/x", false},
        {"http://" + primary + ".evil.example/", false},
        {"http://evil" + primary + "/", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(KxHttpProxyHelper::isKxHttpAddress(c.url), c.known) << c.url.value_or("(none)");
}

// A restart is played by putting a new app context in place, so values found afterwards must come
// from the file.
TEST_F(KxHttpProxyHelperTest, StateSurvivesARestart) {
    EXPECT_FALSE(KxHttpProxyHelper::isProxyFallbackActive());  // no file: off, never checked
    EXPECT_EQ(KxHttpProxyHelper::lastCheck(), 0);
    KxHttpProxyHelper::setLastPrimaryPingCheckToNow();
    KxHttpProxyHelper::setProxyFallbackActive(true);
    EXPECT_EQ(savedState(), (json{{"lastCheck", 1700000000.0 - kReferenceOffset}, {"isActive", true}}));
    std::optional<zbtest::ScopedAppContext> restart;
    // Any context already held is destroyed before the new one is made, so the second restart does
    // not stack on the first.
    restart.emplace();
    EXPECT_TRUE(KxHttpProxyHelper::isProxyFallbackActive());
    // 721692800, the same number that was saved before the restart.
    EXPECT_DOUBLE_EQ(KxHttpProxyHelper::lastCheck(), 1700000000.0 - kReferenceOffset);
    // A broken file counts as never checked, fallback off.
    zbtest::writeFile(foundation::AppHome::documents() / "hphs.txt", "garbage");
    restart.emplace();
    EXPECT_FALSE(KxHttpProxyHelper::isProxyFallbackActive());
    EXPECT_EQ(KxHttpProxyHelper::lastCheck(), 0);
}

// Walks the clock over the edge of the default interval of 86400 seconds: 86000 and exactly 86400
// seconds after the last check send nothing, 86401 sends one ping.
TEST_F(KxHttpProxyHelperTest, PingSwitchesTheFallbackOffAfterOneRefreshInterval) {
    const double t0 = 1700000000.0;
    KxHttpProxyHelper::setLastPrimaryPingCheckToNow();
    KxHttpProxyHelper::setProxyFallbackActive(true);
    foundation::Clock::setNow(t0 + 86000);
    KxHttpProxyHelper::checkIfPrimaryAddressReachable();
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);  // too early: no ping
    foundation::Clock::setNow(t0 + 86400);
    KxHttpProxyHelper::checkIfPrimaryAddressReachable();
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);  // strictly more than the interval
    // A day passes on the loop's clock (which moves the fixed wall clock too).
    foundation::RunLoop::main().runFor(1.0);
    KxHttpProxyHelper::checkIfPrimaryAddressReachable();
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 1);
    // The primary host is asked even though the fallback is on.
    ASSERT_TRUE(runUntil([&] { return !KxHttpProxyHelper::isProxyFallbackActive(); }));
    EXPECT_EQ(server.log(), (std::vector<std::string>{"GET /rest/fluffkins/v1/ping"}));
    // Without hooks there are no parameters, yet the question mark stays in the target.
    EXPECT_EQ(pingQuery, "/rest/fluffkins/v1/ping?");
    EXPECT_EQ(savedState()["isActive"], false);
    // The check time moves on to the ping: 1700086401 - 978307200 = 721779201.
    EXPECT_DOUBLE_EQ(savedState()["lastCheck"].get<double>(), t0 + 86401 - kReferenceOffset);
}

// A failed ping must still count as a check, or the next call would ping again at once.
TEST_F(KxHttpProxyHelperTest, FailedPingKeepsTheFallbackAndRecordsTheCheck) {
    pingStatus = 503;
    // Replaces the interval and the ping parameters for this context. The parameters come out in
    // key order, as a json object sorts its keys, which is why the expected query starts with
    // "appname".
    struct Answers : KxHttpProxyHelper::Hooks {
        double refreshInterval() const override { return 100.0; }
        json pingParams() const override { return json{{"appname", "kxzibbo"}, {"dm", "0"}}; }
    };
    foundation::Context::current().provide<KxHttpProxyHelper::Hooks>(std::make_shared<Answers>());
    KxHttpProxyHelper::setProxyFallbackActive(true);  // never checked: due at once
    KxHttpProxyHelper::checkIfPrimaryAddressReachable();
    // The switch does not change on failure, so the saved check time is the sign to wait for.
    // value() needs an object, hence the state file must exist by the first poll.
    ASSERT_TRUE(runUntil([&] { return savedState().value("lastCheck", 0.0) > 0; }));
    // Lets work still queued finish, so that a late change of the switch would show up in the
    // checks below.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(KxHttpProxyHelper::isProxyFallbackActive());
    EXPECT_EQ(savedState()["isActive"], true);
    EXPECT_EQ(pingQuery, "/rest/fluffkins/v1/ping?appname=kxzibbo&dm=0");
    // The next ping waits one (hooked) refresh interval.
    KxHttpProxyHelper::checkIfPrimaryAddressReachable();
    // Hardly any time has passed since the recorded check, far less than 100 seconds, so nothing
    // is sent.
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
}

TEST_F(KxHttpProxyHelperTest, RequestsGoThroughTheRewriting) {
    KxHttpProxyHelper::setProxyFallbackActive(true);
    auto r = KxAsyncHttpRequest::initWithStringURL("http://" + primary + "/rest/fluffkins/v1/ping");
    EXPECT_EQ(r->urlStr(), "http://" + fallback + "/rest/fluffkins/v1/ping");
    // With false as the last argument the URL is taken as given, even while the fallback is on.
    // This is the way to address the primary host itself.
    auto direct = KxAsyncHttpRequest::initWithURL("http://" + primary + "/x", "GET", false);
    EXPECT_EQ(direct->urlStr(), "http://" + primary + "/x");
    std::optional<int> status;
    // The status stays empty until the callback runs, which lets the wait below tell "no answer
    // yet" from any status value.
    r->setCallbackSelector([&](KxAsyncHttpRequest& req) { status = req.httpStatus(); });
    ASSERT_TRUE(r->sendRequest());
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 200);  // the fallback name reaches the same server
}

TEST_F(KxHttpProxyHelperTest, OpenUrlRewritesFirst) {
    std::vector<std::string> opened;
    // The handler takes the place of really opening a URL and notes what it was given, so the test
    // can see the address after rewriting.
    foundation::Context::current().provide(net::ExternalURL::handler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    }));
    KxHttpProxyHelper::setProxyFallbackActive(true);
    EXPECT_TRUE(KxHttpProxyHelper::openUrl("http://" + primary + "/click"));
    EXPECT_FALSE(KxHttpProxyHelper::openUrl("no url at all"));
    // One entry shows two things: the click arrived with the fallback host, and the text that is
    // no URL was refused before it reached the handler.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://" + fallback + "/click"}));
}

// "wifi" in any case needs WiFi, and "none" in any case is met even offline. An empty or missing
// rule needs some connection, and "3g" is met over WiFi too, so it does not demand a mobile link.
TEST(KxReachabilityObserver, ConnectivityRule) {
    using S = net::Reachability::Status;
    auto& observer = KxReachabilityObserver::sharedObserver();
    struct Case {
        S status;
        std::optional<std::string> rule;
        bool answer;
    } cases[] = {
        {S::ReachableViaWWAN, "WIFI", false}, {S::ReachableViaWiFi, "WiFi", true},
        {S::NotReachable, "None", true},      {S::ReachableViaWWAN, "none", true},
        {S::ReachableViaWWAN, "", true},      {S::ReachableViaWWAN, std::nullopt, true},
        {S::ReachableViaWiFi, "3g", true},    {S::NotReachable, "", false},
        {S::NotReachable, std::nullopt, false}, {S::NotReachable, "wifi", false},
    };
    for (const auto& c : cases) {
        // The status is set before the question because the observer is shared and is asked again
        // for each case.
        net::Reachability::setStatusOverride(c.status);
        EXPECT_EQ(observer.hasRequiredConnectivity(c.rule), c.answer)
            << static_cast<int>(c.status) << " " << c.rule.value_or("(none)");
    }
    // A mobile connection counts as internet but not as WiFi.
    net::Reachability::setStatusOverride(S::ReachableViaWWAN);
    EXPECT_TRUE(observer.hasInternetReachability());
    EXPECT_FALSE(observer.hasWifiInternetReachability());
}

}  // namespace
