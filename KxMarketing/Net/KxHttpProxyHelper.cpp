/*
 * Chooses the REST host for URLs that name the primary host and keeps the state behind that
 * choice. URL building and opening go through getUrl, which reads two flags: the development
 * switch, then the fallback flag. Both live with the last check time in one State per app context,
 * filled from disk on first use through ensureLoaded. While the fallback is active,
 * checkIfPrimaryAddressReachable pings the primary host, and the answer either clears the flag or
 * leaves it; both outcomes write the state to disk.
 */
#include "KxMarketing/Net/KxHttpProxyHelper.h"

#include <mutex>

#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/URLParts.h"

namespace {

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
constexpr double kReferenceDateOffset = 978307200.0;

// lastCheck counts seconds from 2001, not 1970; 0 stands for no check on record.
struct State {
    bool loaded = false;
    double lastCheck = 0;
    bool fallbackActive = false;
    bool develSwitch = false;
};

State& state() { return foundation::Context::current().object<State>(); }

// The installed answers, else the defaults.
std::shared_ptr<const KxHttpProxyHelper::Hooks> hooks() {
    // Looked up on each call, so answers installed later take effect at the next check.
    if (auto installed = foundation::Context::current().find<KxHttpProxyHelper::Hooks>()) return installed;
    static const auto defaults = std::make_shared<const KxHttpProxyHelper::Hooks>();
    return defaults;
}

void ensureLoaded() {
    if (!state().loaded) KxHttpProxyHelper::loadProxyState();
}

double referenceNow() { return foundation::Clock::now() - kReferenceDateOffset; }

// "host" or "host:port" of a parsed URL, as written.
std::string authorityOf(const net::WrittenURLParts& parts) {
    return parts.port.empty() ? parts.host : parts.host + ":" + parts.port;
}

// The URL with its authority replaced when it equals `from` exactly.
std::string replaceHost(const std::string& url, const std::optional<std::string>& from,
                        const std::optional<std::string>& to) {
    // With either host unset in the configuration the URL passes through unchanged.
    if (!from || !to) return url;
    auto parts = net::URLParts::asWritten(url);
    if (!parts.valid || authorityOf(parts) != *from) return url;
    // The authority starts right after "://" (and any user info).
    size_t start = url.find("://") + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    size_t at = authority.rfind('@');
    size_t hostStart = at == std::string::npos ? start : start + at + 1;
    return url.substr(0, hostStart) + *to + url.substr(end);
}

}  // namespace

KxHttpProxyHelper& KxHttpProxyHelper::sharedProxy() {
    return *foundation::Context::current().findOrCreate<KxHttpProxyHelper>(
        [] { return std::shared_ptr<KxHttpProxyHelper>(new KxHttpProxyHelper()); });
}

std::optional<std::string> KxHttpProxyHelper::primaryHost() {
    return foundation::Config::shared().string("/rest/primaryHost");
}
std::optional<std::string> KxHttpProxyHelper::fallbackHost() {
    return foundation::Config::shared().string("/rest/fallbackHost");
}
std::optional<std::string> KxHttpProxyHelper::developmentHost() {
    return foundation::Config::shared().string("/rest/developmentHost");
}

void KxHttpProxyHelper::enableDevelGAE(bool on) {
    ensureLoaded();
    state().develSwitch = on;
    foundation::UserDefaults::standard().setBool(on, kDevelopmentDefaultsKey);
}

bool KxHttpProxyHelper::isDevelGAEUsed() {
    ensureLoaded();
    return state().develSwitch;
}

bool KxHttpProxyHelper::isKxHttpAddress(const std::optional<std::string>& url) {
    if (!url) return false;
    auto parts = net::URLParts::asWritten(*url);
    if (!parts.valid) return false;
    // The port takes part in the comparison: with "a.example" configured, "A.example" matches but
    // "a.example:8080" does not.
    std::string authority = foundation::asciiLower(authorityOf(parts));
    for (const auto& host : {primaryHost(), fallbackHost(), developmentHost()})
        if (host && foundation::asciiLower(*host) == authority) return true;
    return false;
}

// Writes whatever is in memory, so the state must have been loaded first. The development switch
// is left out because it is kept in the user defaults.
void KxHttpProxyHelper::saveProxyState() {
    nlohmann::json plist = {{"lastCheck", state().lastCheck}, {"isActive", state().fallbackActive}};
    // A failed save is not reported; the state in memory stays in force.
    (void)foundation::PropertyList::writeFile(plist, foundation::AppHome::documents() / kStateFile);
}

void KxHttpProxyHelper::loadProxyState() {
    // Resetting first means a missing or unreadable file, or an entry of the wrong type, leaves
    // the primary host in use and the check time at 0.
    auto& st = state();
    st.lastCheck = 0;
    st.fallbackActive = false;
    if (auto plist = foundation::PropertyList::readFile(foundation::AppHome::documents() / kStateFile);
        plist && plist->is_object()) {
        auto check = plist->find("lastCheck");
        if (check != plist->end() && check->is_number()) st.lastCheck = check->get<double>();
        auto active = plist->find("isActive");
        if (active != plist->end() && (active->is_boolean() || active->is_number()))
            st.fallbackActive = active->is_boolean() ? active->get<bool>() : active->get<double>() != 0;
    }
    st.develSwitch = foundation::UserDefaults::standard().boolForKey(kDevelopmentDefaultsKey);
    st.loaded = true;
}

void KxHttpProxyHelper::setProxyFallbackActive(bool active) {
    // Loading comes before the change because the save also writes lastCheck, which would
    // otherwise go to disk as 0.
    ensureLoaded();
    state().fallbackActive = active;
    saveProxyState();
}

bool KxHttpProxyHelper::isProxyFallbackActive() {
    ensureLoaded();
    return state().fallbackActive;
}

std::string KxHttpProxyHelper::getFallbackUrl(const std::string& url) {
    return replaceHost(url, primaryHost(), fallbackHost());
}

std::string KxHttpProxyHelper::getDevelGAEUrl(const std::string& url) {
    return replaceHost(url, primaryHost(), developmentHost());
}

std::string KxHttpProxyHelper::getUrl(const std::string& url) {
    ensureLoaded();
    // The development switch wins over the fallback. If no development host is configured the URL
    // stays as it is; the fallback is not tried.
    if (state().develSwitch) return getDevelGAEUrl(url);
    if (state().fallbackActive) return getFallbackUrl(url);
    return url;
}

void KxHttpProxyHelper::gotPrimaryAddressReachable(KxAsyncHttpRequest& request) {
    // On failure the fallback stays active, and saving records the new check time so that a
    // relaunch also waits out the interval.
    if (request.isHTTPSuccess())
        setProxyFallbackActive(false);
    else
        saveProxyState();
}

void KxHttpProxyHelper::checkIfPrimaryAddressReachable() {
    ensureLoaded();
    auto& st = state();
    if (!st.fallbackActive) return;
    const auto answers = hooks();
    double interval = answers->refreshInterval();
    // With lastCheck 1000 and an interval of 86400, the next ping needs a time above 87400;
    // exactly 87400 is still too early. A lastCheck of 0 is far enough back to ping at once under
    // the default interval.
    if (!(referenceNow() - st.lastCheck > interval)) return;
    auto primary = primaryHost();
    if (!primary) return;
    bool debug = answers->debugMode();
    nlohmann::json params = answers->pingParams();
    std::string base = "http://" + *primary + (debug ? kTestPingPath : kPingPath);
    auto url = KxURLUtils::urlStringWithParameters(base, params);
    // The false turns off host rewriting. The fallback is active here, so getUrl would otherwise
    // send the ping to another host and its answer would say nothing about the primary one.
    auto request = KxAsyncHttpRequest::initWithURL(*url, "GET", false);
    request->setIsContentTypeJSON(false);
    request->setTimeoutInterval(60);
    request->setCallbackSelector([](KxAsyncHttpRequest& r) { sharedProxy().gotPrimaryAddressReachable(r); });
    request->sendRequest();
    // Set whatever sendRequest returned, so a request that was not admitted also uses up the
    // interval.
    st.lastCheck = referenceNow();
}

void KxHttpProxyHelper::setLastPrimaryPingCheckToNow() {
    ensureLoaded();
    state().lastCheck = referenceNow();
}

bool KxHttpProxyHelper::openUrl(const std::string& url) { return net::ExternalURL::open(getUrl(url)); }

bool KxHttpProxyHelper::openOutsideLink(const std::string& url, std::string_view who) {
    return net::ExternalURL::openLink(getUrl(url), who);
}

bool KxHttpProxyHelper::areUrlsEqual(const std::string& first, const std::string& second) {
    // Mapping both sides to the fallback host makes the primary and fallback forms of one address
    // equal. The rest of the text must match exactly, including case and parameter order.
    return getFallbackUrl(first) == getFallbackUrl(second);
}

double KxHttpProxyHelper::lastCheck() {
    ensureLoaded();
    return state().lastCheck;
}

