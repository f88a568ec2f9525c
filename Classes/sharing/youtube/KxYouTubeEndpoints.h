#pragma once

// Where the video host's services live and the app's credentials for them,
// all deployment values from the configuration ("/youtube/..."; the upload
// report's salt is "/signing/uploadReport"): the OAuth pages and token
// endpoint, the Data API, the upload endpoint, the watch page, the mobile
// site, the OAuth client per device family and its redirect address.
// Missing values answer none; callers fail with kNotConfigured. Any thread.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class KxYouTubeEndpoints {
public:
    static constexpr const char* kOAuthBaseURL = "/youtube/oauthBaseURL";
    static constexpr const char* kApiBaseURL = "/youtube/apiBaseURL";
    static constexpr const char* kUploadBaseURL = "/youtube/uploadBaseURL";
    static constexpr const char* kWatchBaseURL = "/youtube/watchBaseURL";
    static constexpr const char* kMobileBaseURL = "/youtube/mobileBaseURL";
    static constexpr const char* kRedirectURI = "/youtube/redirectURI";
    static constexpr const char* kPhoneClient = "/youtube/phone";
    static constexpr const char* kTabletClient = "/youtube/tablet";
    static constexpr const char* kReportSalt = "/signing/uploadReport";

    // Base URLs, without a trailing "/".
    static std::optional<std::string> oauthBaseURL();
    static std::optional<std::string> apiBaseURL();
    static std::optional<std::string> uploadBaseURL();
    static std::optional<std::string> watchBaseURL();
    static std::optional<std::string> mobileBaseURL();
    static std::optional<std::string> redirectURI();
    // The device family's pair (the tablet pair on tablets).
    static std::optional<std::string> clientId();
    static std::optional<std::string> clientSecret();
    static std::optional<std::string> reportSalt();
    // The host of the account and OAuth pages (whose cookies a logout deletes).
    static std::optional<std::string> accountsHost();

    // The failure of a call whose addresses or credentials are not configured.
    static foundation::Error notConfigured();
    // The failure of a call that would send a secret over plain http to a
    // host that is not the loopback.
    static foundation::Error insecureAddress();
    // Whether `url` may carry a token or secret: https, or the loopback.
    static bool maySendSecretsTo(const std::string& url);
};
