/*
 * Compares a link's lower-cased scheme with the app's own, lower-cased too, so case never matters
 * and a link without a scheme never matches.
 */
#include "KxMarketing/Grid/KxAppLink.h"

#include <cctype>

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"

std::string KxAppLink::schemeOf(const std::string& url) { return net::URLParts::schemeOf(url).value_or(""); }

bool KxAppLink::isAppSchemeLink(const std::string& url) {
    const std::string scheme = schemeOf(url);
    return !scheme.empty() && scheme == foundation::asciiLower(KxAppsGridItem::getAppURLScheme());
}
