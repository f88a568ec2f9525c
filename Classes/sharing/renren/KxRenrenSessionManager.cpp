/*
 * Runs the login side of the Renren session. createLoginUrl puts a fresh random state into the
 * page's address and keeps it in the object; checkUrlAndParseLoginData then sorts an address into
 * success, cancel, error or none. A success redirect counts only with that same state, and its
 * token and expiry go into the shared KxRenrenSessionData, which needToLogin reads and logout
 * clears. One manager object must therefore both make the address and check the redirects, and a
 * new address makes the previous state worthless.
 */
#include "Classes/sharing/renren/KxRenrenSessionManager.h"

#include <set>

#include "Classes/sharing/renren/KxRenrenEndpoints.h"
#include "Classes/sharing/renren/KxRenrenSessionData.h"
#include "KxMarketing/Utils/KxQueryUtils.h"
#include "KxMarketing/Utils/KxStringUtils.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/net/URLParts.h"
#include "platform/security/Digest.h"
#include "platform/web/CookieStore.h"

namespace {

// Sixteen random bytes in the URL-safe Base64 alphabet: a "+" in the state would come back from
// form decoding as a space and no longer match.
std::string randomToken() {
    auto bytes = security::randomBytes(16);
    return foundation::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    foundation::kBase64Url);
}

// Whether `url` is exactly `expected` (same origin and path).
bool isAddress(const std::string& url, const std::string& expected, net::URLParts* out) {
    auto want = net::URLParts::parse(expected);
    auto got = net::URLParts::parse(url);
    // Only origin and path are compared, since the query and the fragment carry the answer and
    // differ each time.
    if (!want || !got || !got->sameOrigin(*want) || got->path != want->path) return false;
    if (out) *out = *got;
    return true;
}

// Whether a cookie's domain belongs to `domain`: the domain, ".domain" or a
// subdomain of it.
bool belongsTo(std::string cookieDomain, const std::string& domain) {
    if (!cookieDomain.empty() && cookieDomain.front() == '.') cookieDomain.erase(0, 1);
    if (cookieDomain.size() < domain.size()) return false;
    if (!KxStringUtils::isEqualToStringIgnoreCase(cookieDomain.substr(cookieDomain.size() - domain.size()), domain))
        return false;
    // A matching tail is not enough; it must be the whole name or follow a dot. For "site.test",
    // "m.site.test" has a dot at index 11 - 9 - 1 = 1 and belongs, while "mysite.test" has "y"
    // there and does not.
    return cookieDomain.size() == domain.size() || cookieDomain[cookieDomain.size() - domain.size() - 1] == '.';
}

}  // namespace

bool KxRenrenSessionManager::needToLogin() const {
    // The margin means that a token with 60 s left already calls for a new login.
    return !KxRenrenSessionData::instance().isSessionValidForNext(kValidityMargin);
}

void KxRenrenSessionManager::logout() {
    KxRenrenSessionData::instance().clearNow();
    auto domain = KxRenrenEndpoints::cookieDomain();
    if (!domain || domain->empty()) return;
    auto& store = web::CookieStore::shared();
    // The set names each host once, without its leading dot, and the deletions wait until the loop
    // over the cookies is over.
    std::set<std::string> hosts;
    for (const auto& c : store.cookies()) {
        if (!belongsTo(c.domain, *domain)) continue;
        hosts.insert(!c.domain.empty() && c.domain.front() == '.' ? c.domain.substr(1) : c.domain);
    }
    hosts.insert(*domain);
    for (const auto& h : hosts) store.deleteCookiesForDomain(h);
}

std::optional<std::string> KxRenrenSessionManager::createLoginUrl() {
    auto login = KxRenrenEndpoints::loginBaseURL();
    auto client = KxRenrenEndpoints::clientId();
    auto redirect = KxRenrenEndpoints::redirectBaseURL();
    if (!login || !client || !redirect) return std::nullopt;
    // Set only once all three values are there, so a call that answers none leaves an earlier
    // state in place.
    state_ = randomToken();
    return *login + KxRenrenEndpoints::kLoginPath + "?client_id=" + *client + "&scope=" + kScope +
           "&redirect_uri=" + *redirect + KxRenrenEndpoints::kSuccessPath + "&cancel_url=" + *redirect +
           KxRenrenEndpoints::kCancelPath + "&response_type=token&state=" + state_;
}

KxRenrenSessionManager::LoginResult KxRenrenSessionManager::checkUrlAndParseLoginData(const std::string& url) {
    auto redirect = KxRenrenEndpoints::redirectBaseURL();
    if (!redirect) return kNone;
    net::URLParts parts;
    if (isAddress(url, *redirect + KxRenrenEndpoints::kSuccessPath, &parts)) {
        // The implicit grant answers in the query or in the fragment.
        nlohmann::json query = KxQueryUtils::queryDictionaryFromFormEncodedString(parts.query);
        if (auto hash = url.find('#'); hash != std::string::npos) {
            // Where query and fragment hold the same key, the fragment's value wins.
            nlohmann::json fragment = KxQueryUtils::queryDictionaryFromFormEncodedString(url.substr(hash + 1));
            if (fragment.is_object()) query.update(fragment);
        }
        auto state = query.find("state");
        // The test for an empty state_ comes first, so that a redirect with "state=" cannot match
        // when no login is open.
        if (state_.empty() || state == query.end() || !state->is_string() || state->get<std::string>() != state_) {
            lastError_ = foundation::Error{kLoginErrorDomain, 1, "The answer does not belong to this login."};
            return kError;
        }
        // A state serves once: loading the same redirect again ends in error 1, even if its token
        // was unusable the first time.
        state_.clear();
        if (!extractAccessToken(query)) {
            lastError_ = foundation::Error{kLoginErrorDomain, 2, "The login answer holds no usable token."};
            return kError;
        }
        return kSuccess;
    }
    if (isAddress(url, *redirect + KxRenrenEndpoints::kCancelPath, nullptr)) return kCancel;
    return kNone;
}

bool KxRenrenSessionManager::extractAccessToken(const nlohmann::json& query) {
    if (!query.is_object()) return false;
    auto token = query.find("access_token");
    auto expires = query.find("expires_in");
    if (token == query.end() || !token->is_string() || token->get<std::string>().empty()) return false;
    if (expires == query.end()) return false;
    double ms = 0;
    if (expires->is_number()) {
        ms = expires->get<double>();
    } else if (expires->is_string()) {
        const std::string& s = expires->get_ref<const std::string&>();
        // Digits only, so signs, fractions and exponents are refused. At most 15 digits also keep
        // the value exact in a double and stod within its range.
        if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        ms = std::stod(s);
    }
    // An "expires_in" that is neither number nor string has left ms at 0 and is refused here; the
    // negated test also catches NaN.
    if (!(ms > 0)) return false;
    // The session is touched only after every check, so a refused answer leaves the old one
    // intact. A lifetime of "3600000" sets the expiry 3600 s from now.
    auto& session = KxRenrenSessionData::instance();
    session.setAccessToken(token->get<std::string>());
    // The lifetime comes in milliseconds.
    session.setExpiryDate(foundation::Clock::now() + ms / 1000.0);
    session.saveNow();
    return true;
}
