// The blocking downloads of KxFileLib; they need the HTTP client.

#include <filesystem>

#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLConnection.h"

std::optional<std::string> KxFileLib::downloadBytes(const std::optional<std::string>& url) {
    if (!url || url->empty()) return std::nullopt;
    net::URLRequest request;
    request.url = *url;
    net::URLResponse response;
    auto body = net::URLConnection::sendSynchronousRequest(request, &response, nullptr);
    if (!body || response.statusCode < 200 || response.statusCode > 299) return std::nullopt;
    return body;
}

bool KxFileLib::saveFileFromURL(const std::optional<std::string>& url, const std::string& filePath) {
    auto body = downloadBytes(url);
    if (!body) return false;
    // Written beside the target and renamed over it, so a failed write never
    // leaves a partial file under the final name.
    return foundation::writeFileAtomically(filePath, *body).hasValue();
}
