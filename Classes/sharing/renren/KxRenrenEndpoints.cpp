/*
 * Reads Renren's deployment values from the shared configuration and treats an empty value like a
 * missing one. Addresses also lose their trailing slashes, so that callers can append a path that
 * begins with one. Nothing is kept between calls: each getter asks the configuration again.
 */
#include "Classes/sharing/renren/KxRenrenEndpoints.h"

#include "platform/foundation/Config.h"
#include "platform/net/URLParts.h"

namespace {

std::optional<std::string> value(const char* pointer) {
    auto v = foundation::Config::shared().string(pointer);
    if (v && v->empty()) return std::nullopt;
    return v;
}

std::optional<std::string> base(const char* pointer) {
    auto v = value(pointer);
    while (v && !v->empty() && v->back() == '/') v->pop_back();
    // A value made of slashes alone, such as "//", is stripped to nothing and counts as missing.
    if (v && v->empty()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string> KxRenrenEndpoints::loginBaseURL() { return base(kLoginBaseURL); }
std::optional<std::string> KxRenrenEndpoints::apiBaseURL() { return base(kApiBaseURL); }
std::optional<std::string> KxRenrenEndpoints::redirectBaseURL() { return base(kRedirectBaseURL); }
std::optional<std::string> KxRenrenEndpoints::clientId() { return value(kClientId); }
std::optional<std::string> KxRenrenEndpoints::secret() { return value(kSecret); }

std::optional<std::string> KxRenrenEndpoints::cookieDomain() {
    if (auto d = value(kCookieDomain)) return d;
    // The login host stands in for a missing cookie domain; none is left only if that address is
    // missing too or does not parse.
    auto login = loginBaseURL();
    auto parts = login ? net::URLParts::parse(*login) : std::nullopt;
    if (!parts) return std::nullopt;
    return parts->host;
}

foundation::Error KxRenrenEndpoints::notConfigured() {
    return {"Renren is not configured", 1, "The Renren addresses or credentials are missing."};
}

foundation::Error KxRenrenEndpoints::insecureAddress() {
    return {"Insecure Renren address", 1, "A token is sent only over https."};
}

// An address that does not parse is refused as well.
bool KxRenrenEndpoints::maySendSecretsTo(const std::string& url) {
    auto parts = net::URLParts::parse(url);
    return parts && parts->isSecureOrLoopback();
}
