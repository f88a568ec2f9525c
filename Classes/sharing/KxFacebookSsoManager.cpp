/*
 * Recognises the URL with which a Facebook login returns to the app, and keeps in the user
 * defaults what must outlast a restart. The login's state value has to be stored first; a URL is
 * then accepted when its scheme is one of the app's own and its state equals the stored one.
 * Acceptance uses up the state and reloads the recorded flow classes. Each change to the defaults
 * is synchronized at once, as the app may be ended while the login is in front.
 */
#include "Classes/sharing/KxFacebookSsoManager.h"

#include <nlohmann/json.hpp>

#include "Classes/sharing/KxSharingClasses.h"
#include "KxMarketing/Utils/KxQueryUtils.h"
#include "KxMarketing/Utils/KxTextCoding.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The "state" parameter of the URL's query or fragment.
std::optional<std::string> stateOf(const std::string& url) {
    for (char sep : {'#', '?'}) {
        const size_t at = url.find(sep);
        if (at == std::string::npos) continue;
        std::string part = url.substr(at + 1);
        // A query ends where the fragment starts: "state=a#y=1" is cut to "state=a", or the
        // fragment would become part of the value.
        if (sep == '?') part = part.substr(0, part.find('#'));
        const nlohmann::json params = KxQueryUtils::queryDictionaryFromFormEncodedString(part);
        auto it = params.find("state");
        if (it != params.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

bool isOwnFacebookScheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string scheme = kxtext::toLower(url.substr(0, colon));
    if (!scheme.starts_with("fb")) return false;
    for (const auto& own : foundation::Bundle::main().urlSchemes())
        if (kxtext::toLower(own) == scheme) return true;
    return false;
}

}  // namespace

bool KxFacebookSsoManager::determineIfComingFromFacebookAndLoadSessionData(const std::string& url,
                                                                           const std::optional<std::string>&) {
    auto& defaults = foundation::UserDefaults::standard();
    // Cleared first, so a refused URL does not keep the sign-on of an earlier one.
    singleSignOn_ = false;
    if (!isOwnFacebookScheme(url)) return false;
    const std::optional<std::string> expected = defaults.stringForKey(kLoginStateDefaultsKey);
    const std::optional<std::string> state = stateOf(url);
    // A refusal leaves the stored state in place, so the real return can still be accepted later.
    if (!expected || expected->empty() || !state || *state != *expected) return false;
    // A state is good for one return.
    defaults.removeObjectForKey(kLoginStateDefaultsKey);
    defaults.synchronize();
    singleSignOn_ = true;
    lastFlowClass_ = loadLastFlowClass();
    lastLinkFlowClass_ = loadLastLinkFlowClass();
    return true;
}

void KxFacebookSsoManager::clearSessionData() {
    singleSignOn_ = false;
    clearLastFlowClass();
    clearLastLinkFlowClass();
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey(kLoginStateDefaultsKey);
    defaults.synchronize();
}

void KxFacebookSsoManager::saveLoginState(const std::string& state) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString(state, kLoginStateDefaultsKey);
    defaults.synchronize();
}

bool KxFacebookSsoManager::isFacebookSupported() {
    const std::string& version = foundation::DeviceProfile::current().systemVersion;
    int major = 0;
    // Compares the leading number rather than the text: "10.2" gives 1, then 10, and passes,
    // although "10" sorts before "6". An empty version gives 0 and fails.
    for (char c : version) {
        if (c < '0' || c > '9') break;
        major = major * 10 + (c - '0');
        // Ends the loop long before the int could overflow; the result is already far above 6.
        if (major > 1000) break;
    }
    return major >= 6;
}

namespace {

void storeClassName(const char* key, const std::optional<std::string>& className) {
    auto& defaults = foundation::UserDefaults::standard();
    if (className)
        defaults.setString(*className, key);
    else
        defaults.removeObjectForKey(key);
    defaults.synchronize();
}

std::optional<std::string> loadClassName(const char* key) {
    auto name = foundation::UserDefaults::standard().stringForKey(key);
    if (!name || !KxSharingClasses::exists(*name)) return std::nullopt;
    return name;
}

}  // namespace

void KxFacebookSsoManager::saveLastFlowClass(const std::optional<std::string>& className) {
    lastFlowClass_ = className;
    storeClassName(kLastFlowClassKey, className);
}

void KxFacebookSsoManager::saveLastLinkFlowClass(const std::optional<std::string>& className) {
    lastLinkFlowClass_ = className;
    storeClassName(kLastLinkFlowClassKey, className);
}

std::optional<std::string> KxFacebookSsoManager::loadLastFlowClass() const { return loadClassName(kLastFlowClassKey); }

std::optional<std::string> KxFacebookSsoManager::loadLastLinkFlowClass() const {
    return loadClassName(kLastLinkFlowClassKey);
}
