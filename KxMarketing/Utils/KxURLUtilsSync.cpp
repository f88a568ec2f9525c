// The blocking JSON download of KxURLUtils; it needs the HTTP client.
#include <cstdio>

#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/net/URLConnection.h"

std::optional<std::string> KxURLUtils::jsonStringWithContentsOfURL(const std::string& url,
                                                                   const std::optional<std::string>& base64Auth,
                                                                   foundation::OptError* error) {
    if (error) error->reset();
    net::URLRequest request;
    request.url = url;
    request.headers.set("Accept", "application/json");
    if (base64Auth) request.headers.set("Authorization", "Basic " + *base64Auth);
    net::URLResponse response;
    auto body = net::URLConnection::sendSynchronousRequest(request, &response, nullptr);
    if (!body) return std::nullopt;  // no response
    if (response.statusCode < 200 || response.statusCode > 299) {
        if (error) {
            char domain[64];
            std::snprintf(domain, sizeof domain, "HTTP status code %ld.", static_cast<long>(response.statusCode));
            *error = foundation::Error{domain, -1000, domain};
        }
        return std::nullopt;
    }
    return body;
}
