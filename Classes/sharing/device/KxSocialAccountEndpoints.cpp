/*
 * Reads the sharing services' addresses and ids from the shared configuration and decides which
 * addresses may receive credentials. Empty settings count as missing, so callers test one
 * condition. Base addresses lose their trailing slashes, which lets callers append a path that
 * starts with one.
 */
#include "Classes/sharing/device/KxSocialAccountEndpoints.h"

#include "platform/foundation/Config.h"
#include "platform/net/URLParts.h"

namespace {

std::optional<std::string> text(const char* pointer) {
    auto value = foundation::Config::shared().string(pointer);
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::optional<std::string> base(const char* pointer) {
    auto value = text(pointer);
    while (value && !value->empty() && value->back() == '/') value->pop_back();
    // A value made only of slashes is empty by now and counts as missing.
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> KxSocialAccountEndpoints::facebookAppId() { return text("/facebook/appId"); }
std::optional<std::string> KxSocialAccountEndpoints::graphVideoBaseURL() { return base("/facebook/graphVideoBaseURL"); }
std::string KxSocialAccountEndpoints::facebookSiteURL() {
    auto site = base("/facebook/siteURL");
    // The base has no trailing slash here, so the result ends in exactly one.
    return (site ? *site : std::string("http://www.facebook.com")) + "/";
}
std::optional<std::string> KxSocialAccountEndpoints::twitterApiBaseURL() { return base("/twitter/apiBaseURL"); }
std::optional<std::string> KxSocialAccountEndpoints::vazodUploadBaseURL() { return base("/vazod/uploadBaseURL"); }
std::optional<std::string> KxSocialAccountEndpoints::vazodTermsURL() { return text("/vazod/termsURL"); }

foundation::Error KxSocialAccountEndpoints::notConfigured() {
    return {"Sharing is not configured", 1, "The service's address is missing."};
}

foundation::Error KxSocialAccountEndpoints::insecureAddress() {
    return {"Insecure sharing address", 1, "Credentials are sent only over https."};
}

// An address that does not parse gets false; otherwise it must be secure or point to the loopback
// host.
bool KxSocialAccountEndpoints::maySendSecretsTo(const std::string& url) {
    auto parts = net::URLParts::parse(url);
    return parts && parts->isSecureOrLoopback();
}
