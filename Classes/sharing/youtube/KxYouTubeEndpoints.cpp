/*
 * Looks up each YouTube address and credential in the shared configuration at the moment it is
 * asked for, so this class caches nothing. Base URLs pass through one helper that normalizes them,
 * while the redirect address, the client pair and the salt are handed out as stored. The remaining
 * functions build the two shared errors and decide whether a URL may carry a secret.
 */
#include "Classes/sharing/youtube/KxYouTubeEndpoints.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/URLParts.h"

namespace {

// Strips every trailing slash because callers append paths that begin with one: a value ending in
// "/yt//" comes back ending in "/yt".
std::optional<std::string> base(const char* pointer) {
    auto value = foundation::Config::shared().string(pointer);
    while (value && !value->empty() && value->back() == '/') value->pop_back();
    // A value that was empty or held only slashes counts as missing, so callers report it as not
    // configured.
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Id and secret must both be looked up through here to form a matching pair: "clientId" on a
// tablet gives "/youtube/tablet/clientId".
std::string clientPointer(const char* key) {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    return std::string(tablet ? KxYouTubeEndpoints::kTabletClient : KxYouTubeEndpoints::kPhoneClient) + "/" + key;
}

}  // namespace

std::optional<std::string> KxYouTubeEndpoints::oauthBaseURL() { return base(kOAuthBaseURL); }
std::optional<std::string> KxYouTubeEndpoints::apiBaseURL() { return base(kApiBaseURL); }
std::optional<std::string> KxYouTubeEndpoints::uploadBaseURL() { return base(kUploadBaseURL); }
std::optional<std::string> KxYouTubeEndpoints::watchBaseURL() { return base(kWatchBaseURL); }
std::optional<std::string> KxYouTubeEndpoints::mobileBaseURL() { return base(kMobileBaseURL); }
std::optional<std::string> KxYouTubeEndpoints::redirectURI() {
    return foundation::Config::shared().string(kRedirectURI);
}
std::optional<std::string> KxYouTubeEndpoints::clientId() {
    return foundation::Config::shared().string(clientPointer("clientId"));
}
std::optional<std::string> KxYouTubeEndpoints::clientSecret() {
    return foundation::Config::shared().string(clientPointer("clientSecret"));
}
std::optional<std::string> KxYouTubeEndpoints::reportSalt() { return foundation::Config::shared().string(kReportSalt); }

std::optional<std::string> KxYouTubeEndpoints::accountsHost() {
    auto url = oauthBaseURL();
    if (!url) return std::nullopt;
    auto parts = net::URLParts::parse(*url);
    if (!parts) return std::nullopt;
    return parts->host;
}

foundation::Error KxYouTubeEndpoints::notConfigured() {
    return {"YouTube is not configured", 1, "The YouTube addresses or credentials are missing."};
}

foundation::Error KxYouTubeEndpoints::insecureAddress() {
    return {"Insecure YouTube address", 1, "A token is sent only over https."};
}

bool KxYouTubeEndpoints::maySendSecretsTo(const std::string& url) {
    auto parts = net::URLParts::parse(url);
    // A URL that cannot be parsed is refused.
    return parts && parts->isSecureOrLoopback();
}
