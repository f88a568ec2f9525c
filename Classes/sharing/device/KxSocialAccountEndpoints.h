#pragma once

// Deployment values of the system-account sharing, from the configuration:
// the app's Facebook application id ("/facebook/appId"), the Graph video
// upload host ("/facebook/graphVideoBaseURL") and the site whose
// "photo.php" page shows a posted video ("/facebook/siteURL"), Twitter's API
// host ("/twitter/apiBaseURL"), the video host's upload host and terms page
// ("/vazod/uploadBaseURL", "/vazod/termsURL"). Base URLs come without a
// trailing "/"; missing values answer none. Any thread.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class KxSocialAccountEndpoints {
public:
    static std::optional<std::string> facebookAppId();
    static std::optional<std::string> graphVideoBaseURL();
    // Ends with "/"; "http://www.facebook.com/" when not configured.
    static std::string facebookSiteURL();
    static std::optional<std::string> twitterApiBaseURL();
    static std::optional<std::string> vazodUploadBaseURL();
    static std::optional<std::string> vazodTermsURL();

    // The failure of a call whose address is not configured, and of one that
    // would send a token or an OAuth Echo over plain http off the loopback.
    static foundation::Error notConfigured();
    static foundation::Error insecureAddress();
    static bool maySendSecretsTo(const std::string& url);
};
