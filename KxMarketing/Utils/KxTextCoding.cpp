#include "KxMarketing/Utils/KxTextCoding.h"

#include "platform/net/URLParts.h"
#include "platform/net/URLRequest.h"

namespace kxtext {

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

UrlParts parseUrl(std::string_view url) {
    UrlParts parts;
    // A NUL or another control character makes no URL: the transfer library
    // would read such a text differently (it stops at a NUL) than we do.
    if (net::hasControlCharacters(url)) return parts;
    auto colon = url.find("://");
    auto scheme = net::URLParts::schemeOf(url);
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
        if (c < '0' || c > '9') return UrlParts{};
    if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
    if (auto q = tail.find('?'); q != std::string_view::npos) {
        parts.query = std::string(tail.substr(q + 1));
        tail = tail.substr(0, q);
    }
    parts.path = std::string(tail);
    parts.valid = true;
    return parts;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    if (path.size() == 1) return "/";
    return std::string(path.substr(slash + 1));
}

}  // namespace kxtext
