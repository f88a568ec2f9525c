#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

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

WrittenURLParts URLParts::asWritten(std::string_view url) {
    WrittenURLParts parts;
    // A NUL or another control character makes no URL: the transfer library
    // would read such a text differently (it stops at a NUL) than we do.
    if (hasControlCharacters(url)) return parts;
    auto colon = url.find("://");
    auto scheme = schemeOf(url);
    if (colon == std::string_view::npos || !scheme || scheme->size() != colon) return parts;
    parts.scheme = std::string(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 3);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return parts;
        parts.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return parts;
            parts.port = std::string(after.substr(1));
        }
    } else if (auto pc = authority.rfind(':'); pc != std::string_view::npos) {
        parts.host = std::string(authority.substr(0, pc));
        parts.port = std::string(authority.substr(pc + 1));
    } else {
        parts.host = std::string(authority);
    }
    for (char c : parts.port)
        if (c < '0' || c > '9') return WrittenURLParts{};
    if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
    if (auto q = tail.find('?'); q != std::string_view::npos) {
        parts.query = std::string(tail.substr(q + 1));
        tail = tail.substr(0, q);
    }
    parts.path = std::string(tail);
    parts.valid = true;
    return parts;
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
