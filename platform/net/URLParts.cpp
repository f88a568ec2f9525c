#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "platform/net/URLRequest.h"

namespace net {

namespace {

std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out = text;
    curl_free(text);
    return out;
}

}  // namespace

std::optional<std::string> URLParts::schemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
    }
    return foundation::asciiLower(std::string(url.substr(0, colon)));
}

std::string URLParts::withoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

std::optional<URLParts> URLParts::parse(const std::string& url) {
    if (url.empty() || hasControlCharacters(url)) return std::nullopt;
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<URLParts> out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        auto scheme = part(u, CURLUPART_SCHEME);
        auto host = part(u, CURLUPART_HOST);
        if (scheme && host && !host->empty()) {
            URLParts p;
            p.scheme = foundation::asciiLower(*scheme);
            p.host = foundation::asciiLower(*host);
            if (p.host.size() > 2 && p.host.front() == '[' && p.host.back() == ']')
                p.host = p.host.substr(1, p.host.size() - 2);
            if (p.scheme == "http" || p.scheme == "https") {
                auto port = part(u, CURLUPART_PORT);
                p.port = port ? std::atoi(port->c_str()) : (p.scheme == "https" ? 443 : 80);
                p.path = part(u, CURLUPART_PATH).value_or("/");
                if (p.path.empty()) p.path = "/";
                p.query = part(u, CURLUPART_QUERY).value_or("");
                out = p;
            }
        }
    }
    curl_url_cleanup(u);
    return out;
}

bool URLParts::isLoopback() const {
    if (host == "localhost" || host == "::1") return true;
    // 127.x.y.z written as a dotted quad.
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

}  // namespace net
