#pragma once

// The OAuth Echo of a Twitter account: the "Authorization" value of a signed
// (not sent) credential check, and that check's URL. The video host verifies
// the echo with Twitter. Main thread.

#include <optional>
#include <string>
#include <utility>

class KxTwitterOAuthData {
public:
    KxTwitterOAuthData() = default;
    KxTwitterOAuthData(std::optional<std::string> echo, std::string verifyUrl)
        : echo_(std::move(echo)), verifyUrl_(std::move(verifyUrl)) {}

    static constexpr const char* kVerifyCredentialsPath = "/1.1/account/verify_credentials.json";

    // None when no account or credential could sign the check.
    const std::optional<std::string>& echo() const { return echo_; }
    const std::string& verifyUrl() const { return verifyUrl_; }

private:
    std::optional<std::string> echo_;
    std::string verifyUrl_;
};
