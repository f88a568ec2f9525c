#include "Classes/promo/KxAppUrlUtils.h"

#include <algorithm>
#include <cctype>

#include "Classes/promo/KxAboutScreenHost.h"
#include "Classes/promo/KxAboutViewController.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"

namespace {

// scheme, authority and path of "scheme://authority/path?query#fragment".
struct Parts {
    std::string scheme, host, path;
};

std::optional<Parts> split(const std::string& url) {
    auto sep = url.find("://");
    if (sep == std::string::npos || sep == 0) return std::nullopt;
    Parts p;
    p.scheme = foundation::asciiLower(url.substr(0, sep));
    std::string rest = url.substr(sep + 3);
    rest = net::URLParts::withoutQuery(rest);
    auto slash = rest.find('/');
    p.host = foundation::asciiLower(rest.substr(0, slash));
    if (auto at = p.host.rfind('@'); at != std::string::npos) p.host = p.host.substr(at + 1);
    if (auto colon = p.host.find(':'); colon != std::string::npos) p.host = p.host.substr(0, colon);
    p.path = slash == std::string::npos ? "" : rest.substr(slash);
    return p;
}

}  // namespace

std::optional<std::string> KxAppUrlUtils::hostOf(const std::string& url) {
    auto p = split(url);
    if (!p || p->host.empty()) return std::nullopt;
    return p->host;
}

bool KxAppUrlUtils::isValidAppUrl(const std::string& url) {
    auto p = split(url);
    if (!p || p->host.empty()) return false;
    return p->scheme == foundation::asciiLower(KxAppsGridItem::getAppURLScheme()) && p->host == kInfoHost;
}

std::optional<std::string> KxAppUrlUtils::itemIdOf(const std::string& url) {
    auto p = split(url);
    if (!p || p->path.size() < 2 || p->path[0] != '/') return std::nullopt;
    std::string item = p->path.substr(1);
    item = item.substr(0, item.find('/'));
    if (item.empty()) return std::nullopt;
    return item;
}

bool KxAppUrlUtils::openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                               const std::function<void()>& onWillOpen) {
    return openAppUrl(url, parent, onWillOpen, std::dynamic_pointer_cast<KxAboutViewControllerDelegate>(parent));
}

bool KxAppUrlUtils::openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                               const std::function<void()>& onWillOpen,
                               std::weak_ptr<KxAboutViewControllerDelegate> delegate) {
    if (!isValidAppUrl(url) || !parent) return false;
    if (onWillOpen) onWillOpen();
    KxAboutViewController::presentOnController(parent, std::move(delegate),
                                               KxAboutScreenHost::current()->mainScreenBackgroundImage(),
                                               itemIdOf(url));
    return true;
}
