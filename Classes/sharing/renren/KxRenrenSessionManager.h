#pragma once

// Renren's login: the address of the mobile login page (with a fresh state
// value), the test of each address the page navigates to, the login test and
// the logout. A success redirect counts only at the exact redirect address
// with this login's state, a non-empty "access_token" and a positive
// "expires_in" (milliseconds); anything else there is an error. Main thread.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

class KxRenrenSessionManager {
public:
    static constexpr const char* kScope = "feed.publishFeed,feed.read";
    // Seconds a session must still last to be used.
    static constexpr double kValidityMargin = 90;
    static constexpr const char* kLoginErrorDomain = "Renren login failed";

    enum LoginResult { kNone = 0, kSuccess = 1, kCancel = 2, kError = 3 };

    // Unless the session is valid for the next 90 s.
    bool needToLogin() const;
    // Clears the session and deletes the cookies of Renren's domain (the
    // domain itself, ".domain" and its subdomains; never "notdomain").
    static void logout();
    // The login page's address, none when not configured.
    std::optional<std::string> createLoginUrl();
    LoginResult checkUrlAndParseLoginData(const std::string& url);
    // Stores the token of the redirect's query; false (nothing stored) when
    // the token is empty or the lifetime not positive.
    bool extractAccessToken(const nlohmann::json& query);
    // Why the last checked redirect was an error.
    const std::optional<foundation::Error>& lastError() const { return lastError_; }

private:
    std::string state_;
    std::optional<foundation::Error> lastError_;
};
