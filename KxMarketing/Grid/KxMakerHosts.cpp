/*
 * Decides whether a URL names a host of the maker, first by KxHttpProxyHelper's own test and then
 * by an exact match in the configured list, which is read on every call.
 */
#include "KxMarketing/Grid/KxMakerHosts.h"

#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"

bool KxMakerHosts::isMakerUrl(const std::optional<std::string>& url) {
    if (!url) return false;
    auto parts = net::URLParts::asWritten(*url);
    if (!parts.valid || parts.host.empty()) return false;
    std::string scheme = foundation::asciiLower(parts.scheme);
    if (scheme != "http" && scheme != "https") return false;
    if (KxHttpProxyHelper::isKxHttpAddress(url)) return true;
    // A port that is written takes part in the match: "Host:8080" becomes "host:8080" and does not
    // match an entry "host".
    std::string authority = foundation::asciiLower(parts.port.empty() ? parts.host : parts.host + ":" + parts.port);
    auto hosts = foundation::Config::shared().value(kConfigPointer);
    if (!hosts.is_array()) return false;
    for (const auto& host : hosts)
        if (host.is_string() && foundation::asciiLower(host.get<std::string>()) == authority) return true;
    return false;
}
