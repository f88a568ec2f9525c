#pragma once

// A request made in the name of one of the device's accounts: for Twitter
// signed with OAuth 1.0a (the consumer key and secret from the configuration,
// "/accounts/twitter/consumerKey" and "consumerSecret", the token and its
// secret from the account's keychain credential), for the other services
// carrying the account's token as a bearer token. A prepared request is not
// sent: callers take its URL and "Authorization" value (an OAuth Echo) or
// send it themselves. Main thread.

#include <optional>
#include <string>

#include "platform/services/OAuth1Signature.h"
#include "platform/services/ui/AccountStore.h"

namespace services {

class SignedRequest {
public:
    SignedRequest(AccountService service, std::string method, std::string url, OAuth1Signature::Params params = {});

    void setAccount(const Account& account) { account_ = account; }
    const std::optional<Account>& account() const { return account_; }
    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    const OAuth1Signature::Params& parameters() const { return params_; }

    // The "Authorization" value; none without an account, its credential or
    // (Twitter) the consumer values. A fresh nonce and the wall clock's
    // time stamp each time.
    std::optional<std::string> preparedAuthorizationHeader() const;

    // The configured consumer values of the service.
    static std::optional<std::string> consumerKey(AccountService service);
    static std::optional<std::string> consumerSecret(AccountService service);

private:
    AccountService service_;
    std::string method_;
    std::string url_;
    OAuth1Signature::Params params_;
    std::optional<Account> account_;
};

}  // namespace services
