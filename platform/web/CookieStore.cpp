/*
 * Keeps cookies in a list, filled directly or from response headers, and builds the Cookie header
 * value for a URL. Name, domain and path together identify a cookie, so setting one replaces its
 * match and moves it to the end; headers follow that order. The form of the domain carries its
 * scope: a leading dot takes in subdomains, while a bare host means that host alone. Deleting by
 * host also reaches WebKit's own cookies.
 */
#include "platform/foundation/Text.h"
#include "platform/web/CookieStore.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Context.h"
#include "platform/net/URLParts.h"
#include "platform/web/Backends.h"

namespace web {

namespace {

bool hostInDomain(const std::string& host, const std::string& domain) {
    if (domain.empty()) return false;
    if (domain.front() != '.') return host == domain;
    const std::string bare = domain.substr(1);
    return host == bare ||
           (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0);
}

// A prefix must end at a path boundary: "/docs" matches "/docs" and "/docs/a" but not
// "/docsearch". An empty cookie path, left when the header gives none, matches everything.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (cookiePath.empty() || cookiePath == "/") return true;
    if (requestPath.rfind(cookiePath, 0) != 0) return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

}  // namespace

CookieStore& CookieStore::shared() { return foundation::Context::current().object<CookieStore>(); }

void CookieStore::setCookie(const Cookie& cookie) {
    auto same = [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    };
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), same), cookies_.end());
    cookies_.push_back(cookie);
}

void CookieStore::takeCookiesFromResponse(const std::string& url, const net::HeaderFields& headers) {
    auto parts = net::URLParts::parse(url);
    if (!parts) return;
    for (const auto& [name, value] : headers.fields()) {
        if (foundation::asciiLower(name) != "set-cookie") continue;
        Cookie cookie;
        // Without a Domain attribute the cookie stays with this exact host.
        cookie.domain = parts->host;
        bool expired = false, ok = true;
        size_t start = 0;
        bool first = true;
        // The bound includes value.size() so that an empty header value still yields one item,
        // which is then rejected for its empty name. After the last item start passes the end and
        // stops the loop.
        while (start <= value.size()) {
            size_t semi = value.find(';', start);
            const size_t length = semi == std::string::npos ? std::string::npos : semi - start;
            std::string item(foundation::trimmed(std::string_view(value).substr(start, length), " \t"));
            start = semi == std::string::npos ? value.size() + 1 : semi + 1;
            auto eq = item.find('=');
            // With no '=' eq is npos, so the whole item becomes the key; flags such as "Secure"
            // arrive this way.
            std::string key(foundation::trimmed(std::string_view(item).substr(0, eq), " \t"));
            std::string val;
            if (eq != std::string::npos) val = foundation::trimmed(std::string_view(item).substr(eq + 1), " \t");
            // The first item is the cookie itself and needs a name and an '='. It splits at the
            // first one, so "a=b=c" gives name "a" and value "b=c".
            if (first) {
                first = false;
                if (key.empty() || eq == std::string::npos) ok = false;
                cookie.name = key;
                cookie.value = val;
                continue;
            }
            const std::string k = foundation::asciiLower(key);
            if (k == "domain" && !val.empty()) {
                std::string d = foundation::asciiLower(val);
                if (d.front() == '.') d.erase(0, 1);
                if (!hostInDomain(parts->host, "." + d)) ok = false;
                cookie.domain = "." + d;
            } else if (k == "path" && !val.empty() && val.front() == '/') {
                cookie.path = val;
            } else if (k == "secure") {
                cookie.secure = true;
            } else if (k == "max-age") {
                // Zero or a negative age means delete. A later max-age overrides an earlier one.
                expired = !val.empty() && (val.front() == '-' || val == "0");
            }
        }
        if (!ok) continue;
        // An expired cookie removes its stored match and is not added.
        if (expired) {
            auto same = [&](const Cookie& c) {
                return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
            };
            cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), same), cookies_.end());
            continue;
        }
        setCookie(cookie);
    }
}

std::string CookieStore::cookieHeaderForURL(const std::string& url) const {
    auto parts = net::URLParts::parse(url);
    if (!parts) return {};
    std::string out;
    for (const auto& c : cookies_) {
        if (!hostInDomain(parts->host, c.domain) || !pathMatches(parts->path, c.path)) continue;
        // Secure cookies go out over https only.
        if (c.secure && parts->scheme != "https") continue;
        if (!out.empty()) out += "; ";
        out += c.name + "=" + c.value;
    }
    return out;
}

void CookieStore::deleteCookiesForDomain(const std::string& host) {
    const std::string h = foundation::asciiLower(host);
    // An empty host would otherwise match the domains "" and ".".
    if (h.empty()) return;
    auto exact = [&](const Cookie& c) { return c.domain == h || c.domain == "." + h; };
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), exact), cookies_.end());
    deleteWebKitCookiesForDomain(h);
}

}  // namespace web
