// The blocking JSON download of KxURLUtils; it needs the HTTP client.
#include <cstdio>

#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/net/URLConnection.h"

// Two kinds of failure leave here: one from the request returns early through ZB_TRY, while a
// response with a status such as 304 or 404 becomes httpStatusError().
foundation::ErrorOr<std::string> KxURLUtils::jsonStringWithContentsOfURL(const std::string& url,
                                                                         const std::optional<std::string>& base64Auth) {
    net::URLRequest request;
    request.url = url;
    request.headers.set("Accept", "application/json");
    if (base64Auth) request.headers.set("Authorization", "Basic " + *base64Auth);
    auto answer = ZB_TRY(net::URLConnection::sendSynchronousRequest(request));
    const long status = answer.response.statusCode;
    if (status < 200 || status > 299) return httpStatusError(status);
    // The body is a member of a local, so without std::move it would be copied.
    return std::move(answer.body);
}

foundation::Error KxURLUtils::httpStatusError(long status) {
    char domain[64];
    // At most 38 characters even for the longest long, so 64 bytes hold it.
    std::snprintf(domain, sizeof domain, "HTTP status code %ld.", status);
    return foundation::Error{domain, -1000, domain};
}
