/*
 * Makes the Authorization header for a request in the name of a service's account. The constructor
 * stores the request's parts, and preparedAuthorizationHeader joins them with the account's
 * credential and, for Twitter, the configured consumer key and secret. Anything missing gives no
 * header instead of a partial one.
 */
#include "platform/services/ui/SignedRequest.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"

namespace services {

namespace {

std::optional<std::string> configured(AccountService service, const char* key) {
    auto value = foundation::Config::shared().string(std::string("/accounts/") + AccountStore::identifierOf(service) +
                                                     "/" + key);
    // An empty setting counts as not set, so callers need a single test.
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

SignedRequest::SignedRequest(AccountService service, std::string method, std::string url,
                             OAuth1Signature::Params params)
    : service_(service), method_(std::move(method)), url_(std::move(url)), params_(std::move(params)) {}

std::optional<std::string> SignedRequest::consumerKey(AccountService service) { return configured(service, "consumerKey"); }
std::optional<std::string> SignedRequest::consumerSecret(AccountService service) {
    return configured(service, "consumerSecret");
}

std::optional<std::string> SignedRequest::preparedAuthorizationHeader() const {
    if (!account_) return std::nullopt;
    auto credential = AccountStore::credentialOf(*account_);
    if (!credential) return std::nullopt;
    // Services other than Twitter need just the token, so their consumer key and secret are not
    // looked up.
    if (service_ != AccountService::Twitter) return "Bearer " + credential->oauthToken;
    auto key = consumerKey(service_);
    auto secret = consumerSecret(service_);
    if (!key || !secret) return std::nullopt;
    // OAuth 1.0 wants whole seconds, so 12.9 becomes "12". Nonce and time are new on each call,
    // and the signature covers method, URL and parameters, so the request must go out with these
    // same values.
    const auto seconds = static_cast<long long>(std::floor(foundation::Clock::now()));
    return OAuth1Signature::authorizationHeader(
        method_, url_, params_, {*key, *secret, credential->oauthToken, credential->oauthTokenSecret},
        OAuth1Signature::makeNonce(), std::to_string(seconds));
}

}  // namespace services
