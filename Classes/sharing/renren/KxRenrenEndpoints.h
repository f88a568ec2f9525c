#pragma once

// Where Renren's services live and the app's credentials for them, all
// deployment values from the configuration ("/renren/..."): the login host,
// the API host, the redirect host, the client id, the application secret
// (used only in signatures) and the cookie domain a logout clears (the login
// host's name when none is configured). Missing values answer none. Any
// thread.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class KxRenrenEndpoints {
public:
    static constexpr const char* kLoginBaseURL = "/renren/loginBaseURL";
    static constexpr const char* kApiBaseURL = "/renren/apiBaseURL";
    static constexpr const char* kRedirectBaseURL = "/renren/redirectBaseURL";
    static constexpr const char* kClientId = "/renren/clientId";
    static constexpr const char* kSecret = "/renren/secret";
    static constexpr const char* kCookieDomain = "/renren/cookieDomain";

    static constexpr const char* kLoginPath = "/mlogin/auth/auth";
    static constexpr const char* kSuccessPath = "/renren_login_ok";
    static constexpr const char* kCancelPath = "/renren_login_not_ok";
    static constexpr const char* kGetUrlPath = "/api/video/getUrl";
    static constexpr const char* kSavePath = "/api/video/save";

    // Base URLs, without a trailing "/".
    static std::optional<std::string> loginBaseURL();
    static std::optional<std::string> apiBaseURL();
    static std::optional<std::string> redirectBaseURL();
    static std::optional<std::string> clientId();
    static std::optional<std::string> secret();
    static std::optional<std::string> cookieDomain();

    static foundation::Error notConfigured();
    static foundation::Error insecureAddress();
    // Whether `url` may carry the token: https, or the loopback.
    static bool maySendSecretsTo(const std::string& url);
};
