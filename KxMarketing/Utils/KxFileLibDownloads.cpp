// The blocking downloads of KxFileLib; they need the HTTP client.

#include <filesystem>

#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/Files.h"
#include "platform/net/URLConnection.h"

foundation::ErrorOr<std::string> KxFileLib::downloadBytes(const std::optional<std::string>& url) {
    if (!url || url->empty())
        return foundation::Error{net::kURLErrorDomain, net::kURLErrorBadURL, "no URL to download"};
    net::URLRequest request;
    request.url = *url;
    auto answer = ZB_TRY(net::URLConnection::sendSynchronousRequest(request));
    const long status = answer.response.statusCode;
    if (status < 200 || status > 299) return KxURLUtils::httpStatusError(status);
    return std::move(answer.body);
}

foundation::ErrorOr<void> KxFileLib::saveFileFromURL(const std::optional<std::string>& url,
                                                     const std::string& filePath) {
    auto body = ZB_TRY(downloadBytes(url));
    // Written beside the target and renamed over it, so a failed write never
    // leaves a partial file under the final name.
    return foundation::writeFileAtomically(filePath, body);
}
