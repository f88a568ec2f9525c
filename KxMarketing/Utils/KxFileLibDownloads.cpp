// The blocking downloads of KxFileLib; they need the HTTP client.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "KxMarketing/Utils/KxFileLib.h"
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
    std::filesystem::path target(filePath);
    std::filesystem::path temp = target;
    temp += ".download-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(body->data(), static_cast<std::streamsize>(body->size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}
