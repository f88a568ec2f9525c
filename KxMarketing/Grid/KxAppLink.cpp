#include "KxMarketing/Grid/KxAppLink.h"

#include <cctype>

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Utils/KxTextCoding.h"

std::string KxAppLink::schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return kxtext::toLower(std::string_view(url).substr(0, colon));
}

bool KxAppLink::isAppSchemeLink(const std::string& url) {
    const std::string scheme = schemeOf(url);
    return !scheme.empty() && scheme == kxtext::toLower(KxAppsGridItem::getAppURLScheme());
}
