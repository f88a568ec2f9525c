#pragma once

// The cookies web views share: the headless back end's jar (filled from the
// "Set-Cookie" answers of its loads and sent back with "Cookie") and, where
// it runs, WebKit's own store. Deleting by domain reaches both. One store
// per app context. Main thread only.

#include <string>
#include <vector>

#include "platform/net/URLRequest.h"

namespace web {

struct Cookie {
    std::string name;
    std::string value;
    // The host of a host-only cookie, or "." and the domain it was set for.
    std::string domain;
    std::string path = "/";
    bool secure = false;
};

class CookieStore {
public:
    static CookieStore& shared();

    // The headless jar's cookies, in the order they were set.
    const std::vector<Cookie>& cookies() const { return cookies_; }
    // Adds the cookie, replacing one of the same name, domain and path.
    void setCookie(const Cookie& cookie);
    // Takes the "Set-Cookie" fields of an answer from `url`. A cookie for a
    // domain the host does not belong to is ignored.
    void takeCookiesFromResponse(const std::string& url, const net::HeaderFields& headers);
    // The "Cookie" value for a request to `url` ("" when none applies).
    std::string cookieHeaderForURL(const std::string& url) const;

    // Deletes every cookie whose domain is exactly `host` (host-only, or set
    // for that very domain, ".host"); cookies of parent, sibling and child
    // domains stay. Both the jar and WebKit's store (where WebKit runs; its
    // deletion completes on later turns of the run loop).
    void deleteCookiesForDomain(const std::string& host);
    void removeAll() { cookies_.clear(); }

private:
    std::vector<Cookie> cookies_;
};

}  // namespace web
