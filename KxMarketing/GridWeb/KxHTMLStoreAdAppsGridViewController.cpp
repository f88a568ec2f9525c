/*
 * Opens the shop as a grid page and adapts its links. openStoreAd checks the parent, both shop
 * addresses and the connection before it presents a page, and the page then loads and fails like
 * any other grid page. A link the page wants to open passes through rewriteGenericScheme on its
 * way to the base class.
 */
#include "KxMarketing/GridWeb/KxHTMLStoreAdAppsGridViewController.h"

#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ViewController.h"

KxHTMLStoreAdAppsGridViewController::Ptr KxHTMLStoreAdAppsGridViewController::initWithDelegate(
    std::weak_ptr<KxAppsGridDelegate> delegate, const std::string& url) {
    auto page = std::make_shared<KxHTMLStoreAdAppsGridViewController>(url);
    page->start(std::move(delegate));
    return page;
}

std::string KxHTMLStoreAdAppsGridViewController::rewriteGenericScheme(const std::string& url) {
    const std::string generic = std::string(kGenericScheme) + "://";
    const std::string scheme = foundation::asciiLower(url.substr(0, url.find(':')));
    if (url.find(':') == std::string::npos || scheme != kGenericScheme) return url;
    const std::string own = KxAppsGridItem::getAppURLScheme() + "://";
    std::string out;
    size_t from = 0;
    for (size_t at; (at = url.find(generic, from)) != std::string::npos; from = at + generic.size())
        out += url.substr(from, at - from) + own;
    return out + url.substr(from);
}

void KxHTMLStoreAdAppsGridViewController::openUrlAndCloseView(const std::string& url) {
    KxHTMLAppsGridViewController::openUrlAndCloseView(rewriteGenericScheme(url));
}

bool KxHTMLStoreAdAppsGridViewController::canOpenStoreAd() {
    const auto& shop = KxAppsGrid::sharedAppsGrid().buttonShopUrl();
    return shop && !shop->empty() && KxAppsGridUtils::hooks().hasInfoShopUrl();
}

void KxHTMLStoreAdAppsGridViewController::openStoreAd(const std::shared_ptr<ui::ViewController>& parent,
                                                      const std::function<void()>& onGridWillShow) {
    // Missing addresses end the call silently; only a lost connection is told to the user.
    if (!parent || !canOpenStoreAd()) return;
    if (!KxReachabilityObserver::sharedObserver().hasInternetReachability()) {
        KxAppsGridUtils::showNoInternetConnectionTapAlertOnView(*parent->view());
        return;
    }
    // Called once nothing can refuse any more, just before the press is logged and the page made.
    if (onGridWillShow) onGridWillShow();
    KxAnalitics::event("ShopButton");
    auto page = initWithDelegate(std::dynamic_pointer_cast<KxAppsGridDelegate>(parent),
                                 KxAppsGrid::sharedAppsGrid().buttonShopUrl().value_or(""));
    page->setCloseAnimationDisabled(true);
    // Child mode is read once, at opening; in it the page may not open external links by itself.
    page->setCanOpenExternalLinks(!KxChildMode::isOn());
    page->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    parent->presentViewController(page, true);
}
