#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

class KxAsyncHttpRequest;

// Which of the maker's three REST hosts the process talks to. URLs that name
// the primary host are rewritten to the development host while the
// development switch is on, else to the fallback host while the fallback is
// active. The fallback state survives launches in Documents "hphs.txt"; a
// ping to the primary host, at most once per refresh interval, switches it
// off again. The state in memory belongs to the app context. Main thread only.
//
// The host names are deployment values: "rest/primaryHost",
// "rest/fallbackHost" and "rest/developmentHost" of the configuration, each
// a host name with an optional ":port". Hosts compare as whole URL
// authorities, never as parts of a text.
class KxHttpProxyHelper {
public:
    static constexpr const char* kStateFile = "hphs.txt";
    static constexpr const char* kDevelopmentDefaultsKey = "dgaeeee";
    static constexpr const char* kPingPath = "/rest/fluffkins/v1/ping";
    static constexpr const char* kTestPingPath = "/rest/fluffkins/v1/testPing";

    // What the grid and the news manager supply, installed in the app
    // context. Optional: without it (and for each operation not overridden)
    // the refresh interval is 86400 s, the ping has no parameters and debug
    // mode is off.
    class Hooks {
    public:
        virtual ~Hooks() = default;
        virtual double refreshInterval() const { return 86400.0; }                     // KxAppsGrid::appsGridRefreshInterval
        virtual nlohmann::json pingParams() const { return nlohmann::json::object(); }  // KxAppsGrid::genericProxyPingParams
        virtual bool debugMode() const { return false; }                                // KxNews::debugMode
    };

    static KxHttpProxyHelper& sharedProxy();

    static void enableDevelGAE(bool on);
    static bool isDevelGAEUsed();
    // The URL's host is the primary, fallback or development host (case
    // ignored). A missing or unparsable URL is not the maker's.
    static bool isKxHttpAddress(const std::optional<std::string>& url);
    static void saveProxyState();
    static void loadProxyState();
    static void setProxyFallbackActive(bool active);
    static bool isProxyFallbackActive();
    // The URL with its host replaced when it is exactly the primary host.
    static std::string getFallbackUrl(const std::string& url);
    static std::string getDevelGAEUrl(const std::string& url);
    static std::string getUrl(const std::string& url);
    void gotPrimaryAddressReachable(KxAsyncHttpRequest& request);
    static void checkIfPrimaryAddressReachable();
    static void setLastPrimaryPingCheckToNow();
    // Rewrites, then asks the system to open the URL outside the app.
    static bool openUrl(const std::string& url);
    // openUrl() for a link named by a server (news, the update banner, the
    // web pages' links): rewritten, then opened only when it is a link the
    // app may open outside (net::ExternalURL::isOutsideLink: http, https,
    // mailto); any other is dropped and logged under `who`
    // (net::ExternalURL::openLink).
    static bool openOutsideLink(const std::string& url, std::string_view who);
    static bool areUrlsEqual(const std::string& first, const std::string& second);

    static std::optional<std::string> primaryHost();
    static std::optional<std::string> fallbackHost();
    static std::optional<std::string> developmentHost();
    // Seconds since 2001-01-01 UTC of the last primary-host check.
    static double lastCheck();

private:
    KxHttpProxyHelper() = default;
};
