/*
 * Keeps the ad layer's switches, site ids and InMobi id in one record per app context, and the
 * consent answer in the user defaults. The consent checks form a chain: getAgeGateResponse() feeds
 * areAgeGateAdsEnabled(), which feeds mayShareUserData(). Site ids have to be merged in before
 * they are looked up, and initInMobi() falls back on them when it is given no id.
 * getAdRequestParams() builds a JSON object of the kind that getKeywordsWithParams() flattens into
 * one string.
 */
#include "KxAds/BannerAds/KxAdManager.h"

#include "KxAds/BannerAds/VandrelAdView.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridInstalls.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"

using nlohmann::json;

namespace {

// The debug providers and the accelerometer start switched on, the other switches off. inMobiId
// stays empty until initInMobi() first succeeds, which is how later calls know there is nothing
// left to do.
struct AdManagerState {
    bool debugMode = false;
    bool debugViewEnabled = false;
    bool debugModeAdProvidersEnabled = true;
    bool landscapeApp = false;
    bool accelerometerEnabled = true;
    std::optional<json> siteIds;
    std::optional<std::string> inMobiId;
};

AdManagerState& managerState() { return foundation::Context::current().object<AdManagerState>(); }

// Strings come out without the quotes that dump() would add; a number 5 gives 5 and a JSON null
// gives the word null.
std::string valueText(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    return v.dump();
}

// One pass over the source, so the percent signs added here are not escaped again. Escaping the
// percent sign itself keeps texts distinct: a:b becomes a%3Ab, while a literal a%3Ab becomes
// a%253Ab.
std::string escapeKeyword(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ':') out += "%3A";
        else if (c == ',') out += "%2C";
        else if (c == '%') out += "%25";
        else out += c;
    }
    return out;
}

}  // namespace

std::string KxAdManager::getAdLibVersion() {
    return std::string(kAdLibVersion) + " (Quorvel: " + kCommonLibVersion + ")";
}

void KxAdManager::setDebugMode(bool on) { managerState().debugMode = on; }
bool KxAdManager::isDebugMode() { return managerState().debugMode; }
void KxAdManager::setDebugViewEnabled(bool on) { managerState().debugViewEnabled = on; }
bool KxAdManager::isDebugViewEnabled() { return managerState().debugViewEnabled; }
void KxAdManager::setDebugModeAdProvidersEnabled(bool on) { managerState().debugModeAdProvidersEnabled = on; }
bool KxAdManager::areDebugModeAdProvidersEnabled() { return managerState().debugModeAdProvidersEnabled; }
void KxAdManager::setIsLandscapeApp(bool on) { managerState().landscapeApp = on; }
bool KxAdManager::isLandscapeApp() { return managerState().landscapeApp; }
void KxAdManager::setAccelerometerEnabled(bool on) { managerState().accelerometerEnabled = on; }
bool KxAdManager::isAccelerometerEnabled() { return managerState().accelerometerEnabled; }

void KxAdManager::setAgeGateResponse(std::int64_t value) {
    if (value < kNotAnswered || value > kProvisional) return;
    const auto stored = getAgeGateResponse();
    // A provisional answer cannot displace a 1 or a 2, but either of those replaces a stored 3. A
    // 0 passes every check and resets an earlier answer.
    if (value == kProvisional && stored > kNotAnswered) return;
    if (value == stored) return;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setInteger(value, kAgeGateResponseKey);
    defaults.synchronize();
}

std::int64_t KxAdManager::getAgeGateResponse() {
    return foundation::UserDefaults::standard().integerForKey(kAgeGateResponseKey);
}

bool KxAdManager::getAgeGateExplicitOptinEnabled() {
    // Checks that the grid exists before asking for it; without one the result is false.
    return KxAppsGrid::hasSharedAppsGrid() && KxAppsGrid::sharedAppsGrid().adsAgeGateOptInEnabled();
}

bool KxAdManager::areAgeGateAdsEnabled() { return getAgeGateResponse() == kAllowed; }

bool KxAdManager::mayShareUserData(bool childDirected) {
    return areAgeGateAdsEnabled() && !KxChildMode::isOn() && !childDirected;
}

void KxAdManager::setAdsSiteIds(const json& ids) {
    auto& s = managerState();
    if (!s.siteIds) s.siteIds = json::object();
    if (!ids.is_object()) return;
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        // A later call overrides equal keys and leaves the others alone; an entry that is not text
        // is skipped, so an earlier id under its key survives.
        if (it.value().is_string()) (*s.siteIds)[it.key()] = it.value();
    }
}

std::optional<std::string> KxAdManager::getAdsSiteId(const std::string& key) {
    const auto& s = managerState();
    if (!s.siteIds) return std::nullopt;
    auto it = s.siteIds->find(key);
    if (it == s.siteIds->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// These keys are a contract with the dictionary the app supplies, unusual spellings included;
// changing one makes its lookup come back empty.
std::optional<std::string> KxAdManager::getMMediaInterstitialSiteId() { return getAdsSiteId("millenialmedia_interstitial_id"); }
std::optional<std::string> KxAdManager::getAdMobInterstitialSiteId() { return getAdsSiteId("admob_interstitial_id"); }
std::optional<std::string> KxAdManager::getDoMobInterstitialSiteId() { return getAdsSiteId("domob_interstitial_id"); }
std::optional<std::string> KxAdManager::getChartBoostAppId() { return getAdsSiteId("chartboost_appid"); }
std::optional<std::string> KxAdManager::getChartBoostSignature() { return getAdsSiteId("chartboost_signature"); }
std::optional<std::string> KxAdManager::getMoPubInterstitialId() { return getAdsSiteId("mopub_interstitial_id"); }
std::optional<std::string> KxAdManager::getMoPubVideoInterstitialId() { return getAdsSiteId("mopub_video_interstitial_id"); }
std::optional<std::string> KxAdManager::getNexageMediationURL() { return getAdsSiteId("nexage_url"); }
std::optional<std::string> KxAdManager::getNexageDCN() { return getAdsSiteId("nexage_dcn"); }

json KxAdManager::getAdRequestParams(bool withUserData) {
    json base = VandrelAdView::getParametersForRequest(true);
    // Added before the loop so that it gets the prefix and goes out as kxuid. The flag is taken as
    // given, so consent must be settled by the caller.
    if (withUserData) base["uid"] = KxUtils::appUUID();
    json params = json::object();
    for (auto it = base.begin(); it != base.end(); ++it) {
        const std::string& key = it.key();
        // The search is pinned to position 0, so a key that already begins with kx is not prefixed
        // twice.
        params[key.rfind("kx", 0) == 0 ? key : "kx" + key] = it.value();
    }
    if (withUserData && KxAppsGridInstalls::hasSharedInstalls()) {
        // Added after the loop, so app ids keep their bare form.
        for (const auto& id : KxAppsGridInstalls::sharedInstalls().getInstalledAppsArray()) params[id] = "1";
    }
    return params;
}

std::string KxAdManager::getKeywordsWithParams(const json& params) {
    std::string out;
    if (!params.is_object()) return out;
    for (auto it = params.begin(); it != params.end(); ++it) {
        out += escapeKeyword(it.key()) + ":" + escapeKeyword(valueText(it.value())) + ",";
    }
    // Drops the comma after the last pair: a = 1 and b = true give a:1,b:1. The check matters
    // because pop_back() on an empty string is undefined.
    if (!out.empty()) out.pop_back();
    return out;
}

bool KxAdManager::initInMobi(const std::optional<std::string>& id) {
    auto& s = managerState();
    // The first id wins: a later call with a different id still returns true and changes nothing.
    // A call that finds no id stores nothing, so it can be repeated once the site ids are set.
    if (s.inMobiId) return true;
    std::optional<std::string> use = id;
    if (!use) use = getAdsSiteId("inmobi_id");
    if (!use) use = getAdsSiteId("inmobi_interstitial_id");
    if (!use) return false;
    s.inMobiId = use;
    return true;
}

std::optional<std::string> KxAdManager::inMobiStartedId() { return managerState().inMobiId; }
