/*
 * Carries out the OAuth sign-in and keeps the shared session current. createLoginUrl comes first,
 * since it draws the state and verifier that checkUrlAndParseLoginData and the code exchange later
 * read from the same manager. Exchange and refresh build different forms but share tokenRequest,
 * which posts them and gives the answer to extractAndSaveAccessToken, where the tokens enter the
 * session. The needTo queries only read that session and start no request.
 */
#include "Classes/sharing/youtube/KxYouTubeSessionManager.h"

#include <nlohmann/json.hpp>

#include "Classes/sharing/youtube/KxYouTubeEndpoints.h"
#include "Classes/sharing/youtube/KxYouTubeHttpCall.h"
#include "Classes/sharing/youtube/KxYouTubeSessionData.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"
#include "KxMarketing/Utils/KxQueryUtils.h"
#include "KxMarketing/Utils/KxStringUtils.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonNumber.h"
#include "platform/net/URLParts.h"
#include "platform/security/Digest.h"
#include "platform/web/CookieStore.h"

namespace {

// 32 random bytes give 43 Base64 characters before any padding, the shortest verifier PKCE allows;
// fewer bytes would be too short. The URL alphabet avoids "+" and "/".
std::string randomToken() {
    auto bytes = security::randomBytes(32);
    return foundation::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    foundation::kBase64Url);
}

// PKCE's S256 hashes the verifier's text, not the bytes it was encoded from. The server repeats
// this on the verifier sent with the code and compares the results.
std::string challengeFor(const std::string& verifier) {
    auto digest = security::sha256(verifier);
    return foundation::base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()),
                                    foundation::kBase64Url);
}

// A value of another type, such as a number or null, counts as missing, so the get below cannot
// throw.
std::optional<std::string> textValue(const nlohmann::json& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// At most one of this and needToRefreshToken is true: a valid session gives neither, an expired
// one asks for a refresh if it has a refresh token and for a login if not.
bool KxYouTubeSessionManager::needToLogin() const {
    auto& s = KxYouTubeSessionData::instance();
    if (s.isSessionValidForNext(kValidityMargin)) return false;
    return !s.refreshToken().has_value();
}

bool KxYouTubeSessionManager::needToRefreshToken() const {
    auto& s = KxYouTubeSessionData::instance();
    // With 60 seconds left, less than the margin of 90, the session already counts as expired, so
    // a token does not run out just after the check.
    if (s.isSessionValidForNext(kValidityMargin)) return false;
    return s.refreshToken().has_value();
}

bool KxYouTubeSessionManager::needToLinkAccount() const { return !KxYouTubeSessionData::instance().accountLinked(); }

void KxYouTubeSessionManager::logout() {
    KxYouTubeSessionData::instance().clearNow();
    // Cookies left behind could sign the same account in again on the next login page. Without a
    // usable OAuth address only this step is skipped; the session is cleared all the same.
    if (auto host = KxYouTubeEndpoints::accountsHost()) web::CookieStore::shared().deleteCookiesForDomain(*host);
}

std::optional<std::string> KxYouTubeSessionManager::createLoginUrl() {
    auto base = KxYouTubeEndpoints::oauthBaseURL();
    auto clientId = KxYouTubeEndpoints::clientId();
    auto redirect = KxYouTubeEndpoints::redirectURI();
    // Checked before new values are drawn, so a failed call leaves the state and verifier of an
    // earlier login URL in place.
    if (!base || !clientId || !redirect) return std::nullopt;
    // Each new URL replaces both values, so an answer to an earlier one no longer matches.
    codeVerifier_ = randomToken();
    state_ = randomToken();
    nlohmann::json params = {{"client_id", *clientId},
                             {"redirect_uri", *redirect},
                             {"response_type", "code"},
                             {"scope", kScope},
                             {"state", state_},
                             {"code_challenge", challengeFor(codeVerifier_)},
                             {"code_challenge_method", "S256"}};
    return KxURLUtils::urlStringWithParameters(*base + kAuthPath, params);
}

KxYouTubeSessionManagerLoginData KxYouTubeSessionManager::checkUrlAndParseLoginData(const std::string& url) const {
    auto redirect = KxYouTubeEndpoints::redirectURI();
    if (!redirect) return KxYouTubeSessionManagerLoginData::dataForNone();
    auto expected = net::URLParts::parse(*redirect);
    auto parts = net::URLParts::parse(url);
    // The query is left out of the comparison because it carries the answer. A page that differs
    // in any compared part is "none", and the login simply goes on.
    if (!expected || !parts || !parts->sameOrigin(*expected) || parts->path != expected->path)
        return KxYouTubeSessionManagerLoginData::dataForNone();
    const nlohmann::json query = KxQueryUtils::queryDictionaryFromFormEncodedString(parts->query);
    // The code is looked at before the error, so an answer holding both is judged by its code.
    auto code = textValue(query, "code");
    if (code && KxStringUtils::hasText(*code)) {
        auto state = textValue(query, "state");
        // An empty state_ means that this manager has made no login URL; without that test an
        // answer with an empty state could match it.
        if (state_.empty() || !state || *state != state_)
            return KxYouTubeSessionManagerLoginData::dataForError(
                {kStateErrorDomain, 1, "The answer does not belong to this login."});
        return KxYouTubeSessionManagerLoginData::dataForSuccess(*code);
    }
    auto error = textValue(query, "error");
    if (error && KxStringUtils::hasText(*error)) {
        // "access_denied" is OAuth's code for a refusal by the user. Another code, such as
        // "server_error", becomes both domain and message of the error.
        if (*error == "access_denied") return KxYouTubeSessionManagerLoginData::dataForCancel();
        return KxYouTubeSessionManagerLoginData::dataForError({*error, 0, *error});
    }
    // Reached when the redirect has neither a code nor an error with text in it.
    return KxYouTubeSessionManagerLoginData::dataForError({kUnknownErrorDomain, 1, "The login gave no answer."});
}

// OAuth wants the redirect address here to equal the one in the login URL; both are read from the
// same configuration entry.
void KxYouTubeSessionManager::requestAccessTokenForAuthorizationCode(const std::string& code,
                                                                     KxTaskFeedbackPtr feedback) {
    auto clientId = KxYouTubeEndpoints::clientId();
    auto secret = KxYouTubeEndpoints::clientSecret();
    auto redirect = KxYouTubeEndpoints::redirectURI();
    if (!clientId || !secret || !redirect) {
        // tokenRequest, which otherwise reports onStart, is not reached on this exit, so the order
        // onStart, onError is kept by hand.
        if (feedback) feedback->onStart();
        if (feedback) feedback->onError(KxYouTubeEndpoints::notConfigured());
        return;
    }
    nlohmann::json params = {{"code", code},
                             {"client_id", *clientId},
                             {"client_secret", *secret},
                             {"redirect_uri", *redirect},
                             {"grant_type", "authorization_code"}};
    // Belongs to the last login URL of this manager; a manager that made none sends the form
    // without a verifier.
    if (!codeVerifier_.empty()) params["code_verifier"] = codeVerifier_;
    tokenRequest(KxURLUtils::createQueryStringFromDict(params), false, std::move(feedback));
}

void KxYouTubeSessionManager::refreshAccessTokenWithDelegate(KxTaskFeedbackPtr feedback) {
    auto clientId = KxYouTubeEndpoints::clientId();
    auto secret = KxYouTubeEndpoints::clientSecret();
    auto refresh = KxYouTubeSessionData::instance().refreshToken();
    if (!clientId || !secret) {
        if (feedback) feedback->onStart();
        if (feedback) feedback->onError(KxYouTubeEndpoints::notConfigured());
        return;
    }
    nlohmann::json params = {{"client_id", *clientId},
                             {"client_secret", *secret},
                             {"refresh_token", refresh.value_or("")},
                             {"grant_type", "refresh_token"}};
    tokenRequest(KxURLUtils::createQueryStringFromDict(params), true, std::move(feedback));
}

// `refresh` decides two things: whether the answer must hold a refresh token, and whether an
// answer without usable tokens ends the session.
void KxYouTubeSessionManager::tokenRequest(const std::string& body, bool refresh, KxTaskFeedbackPtr feedback) {
    if (feedback) feedback->onStart();
    auto base = KxYouTubeEndpoints::oauthBaseURL();
    if (!base) {
        if (feedback) feedback->onError(KxYouTubeEndpoints::notConfigured());
        return;
    }
    const std::string url = *base + kTokenPath;
    if (!KxYouTubeEndpoints::maySendSecretsTo(url)) {
        if (feedback) feedback->onError(KxYouTubeEndpoints::insecureAddress());
        return;
    }
    net::URLRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body = body;
    // The lambda does not capture the manager, which may be gone when the answer comes. The status
    // is ignored: what counts is whether the body holds usable tokens, so a refusal with an error
    // body takes the failure path.
    KxYouTubeHttpCall::send(request, [refresh, feedback](int, const std::string& answer, const foundation::OptError& error) {
        if (error) {
            if (feedback) feedback->onError(*error);
            return;
        }
        if (extractAndSaveAccessToken(answer, !refresh)) {
            if (feedback) feedback->onFinish({});
            return;
        }
        if (refresh) {
            // The session is dropped before the error is reported, so a listener that queries it
            // in onError already sees it cleared.
            KxYouTubeSessionData::instance().clearNow();
            if (feedback) feedback->onError({kRefreshErrorDomain, 0, kRefreshErrorDomain});
        } else {
            if (feedback) feedback->onError({kGetTokenErrorDomain, 0, kGetTokenErrorDomain});
        }
    });
}

// Checks each field before it touches the session, so a partial answer leaves the stored one
// unchanged. An answer with an access token and a lifetime but no refresh token is accepted after
// a refresh and rejected after a code exchange.
bool KxYouTubeSessionManager::extractAndSaveAccessToken(const std::string& response, bool expectRefreshToken) {
    auto dict = KxJSONArrayExt::getDictionaryFromJSONStr(response);
    if (!dict || !dict->is_object()) return false;
    auto access = textValue(*dict, "access_token");
    if (!access || !KxStringUtils::hasText(*access)) return false;
    std::optional<std::string> refresh;
    if (expectRefreshToken) {
        refresh = textValue(*dict, "refresh_token");
        if (!refresh || !KxStringUtils::hasText(*refresh)) return false;
    }
    auto it = dict->find("expires_in");
    if (it == dict->end() || it->is_null()) return false;
    // A lifetime that is no integer (a fraction, out of range, not a number)
    // is a missing one.
    const auto lifetime = foundation::JsonNumber::integerOrText<long long>(*it);
    if (!lifetime) return false;
    auto& s = KxYouTubeSessionData::instance();
    s.setAccessToken(access);
    if (expectRefreshToken) s.setRefreshToken(refresh);
    // The answer gives a duration, the session keeps a point in time: at clock 1000 an expires_in
    // of 3600 is stored as 4600, and with the margin of 90 a renewal is due from about 4510.
    s.setExpiryDate(foundation::Clock::now() + static_cast<double>(*lifetime));
    s.saveNow();
    return true;
}

void KxYouTubeSessionManager::setAccountLinked() {
    auto& s = KxYouTubeSessionData::instance();
    s.setAccountLinked(true);
    s.saveNow();
}
