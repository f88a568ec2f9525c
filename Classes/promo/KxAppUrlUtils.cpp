/*
 * Recognises the app's own info links and turns them into a presentation of the info screen. Each
 * query splits the URL afresh through appUrlParts, so no state is kept between calls. Opening runs
 * in a fixed order: the validity check, the caller's callback, then the presentation with the item
 * taken from the path.
 */
#include "Classes/promo/KxAppUrlUtils.h"

#include "Classes/promo/KxAboutScreenHost.h"
#include "Classes/promo/KxAboutViewController.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"

namespace {

// The parts of a URL as written, with scheme and host in lower case; none
// when it is no absolute URL.
std::optional<net::WrittenURLParts> appUrlParts(const std::string& url) {
    auto parts = net::URLParts::asWritten(url);
    if (!parts.valid) return std::nullopt;
    parts.scheme = foundation::asciiLower(parts.scheme);
    parts.host = foundation::asciiLower(parts.host);
    return parts;
}

}  // namespace

std::optional<std::string> KxAppUrlUtils::hostOf(const std::string& url) {
    auto p = appUrlParts(url);
    if (!p || p->host.empty()) return std::nullopt;
    return p->host;
}

// Both sides of the scheme comparison are lower-cased, so capitals in the link or in the
// configured scheme make no difference.
bool KxAppUrlUtils::isValidAppUrl(const std::string& url) {
    auto p = appUrlParts(url);
    if (!p || p->host.empty()) return false;
    return p->scheme == foundation::asciiLower(KxAppsGridItem::getAppURLScheme()) && p->host == kInfoHost;
}

std::optional<std::string> KxAppUrlUtils::itemIdOf(const std::string& url) {
    auto p = appUrlParts(url);
    if (!p || p->path.size() < 2 || p->path[0] != '/') return std::nullopt;
    // The path "/web/x" becomes "web/x" and is cut at its slash to "web"; "/web" has no further
    // slash and stays whole. "//x" leaves an empty component, which counts as none. The item keeps
    // its case.
    std::string item = p->path.substr(1);
    item = item.substr(0, item.find('/'));
    if (item.empty()) return std::nullopt;
    return item;
}

bool KxAppUrlUtils::openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                               const std::function<void()>& onWillOpen) {
    // A parent that does not implement the delegate interface casts to null, and the info screen
    // then gets an empty delegate.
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
