#pragma once

#include <string>

// How the web screens tell a link's scheme: the scheme of a URL text, and
// whether a link goes back into this app (its own URL scheme, in any case).
// Where such a link then goes, and which other schemes open, each screen
// decides. Class operations only; any thread.
class KxAppLink {
public:
    // The scheme of a URL text, lower-cased (as net::URLParts::schemeOf
    // reads it); empty when it has none.
    static std::string schemeOf(const std::string& url);
    // The link's scheme is the app's own (KxAppsGridItem::getAppURLScheme).
    static bool isAppSchemeLink(const std::string& url);
};
