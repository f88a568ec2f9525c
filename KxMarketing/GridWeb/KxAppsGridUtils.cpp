/*
 * Puts grid pages, short messages and the grown-up gate on screen for the main screen. Opening the
 * grid runs through a chain of checks, and only when all hold is a page made and presented over
 * the parent. The gate sits as an overlay on a page that is already shown, and its two blocks
 * decide whether the link opens or the page closes. What depends on the app is asked through the
 * hooks of the current context, with a default object when none is installed.
 */
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"

#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Events/KxQuorvelInternal.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"
#include "KxMarketing/GridWeb/KxHTMLStoreAdAppsGridViewController.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxTapAlertView.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"

// The shared default object answers with the base class's replies, so callers can use the result
// without a check.
KxAppsGridUtils::Hooks& KxAppsGridUtils::hooks() {
    if (auto h = foundation::Context::current().find<Hooks>()) return *h;
    static Hooks none;
    return none;
}


void KxAppsGridUtils::showAppGridTapAlertView(const std::string& message, ui::View& view) {
    auto image = ui::Image::named(foundation::isTablet() ? "tapalertview_background_ipad.png" : "tapalertview_background.png");
    auto alert = std::make_shared<KxTapAlertView>(view.frame(), message, image, ui::Color::white(), ui::Point{0, 0});
    // Added fully transparent and only then animated, so that the message fades in over half a
    // second instead of popping up.
    alert->setAlpha(0);
    view.addSubview(alert);
    ui::View::animate(kTapAlertFade, [alert] { alert->setAlpha(1); });
}

void KxAppsGridUtils::showAppGridDidFailToLoadTapAlert(ui::View& view) {
    showAppGridTapAlertView(foundation::localizedString(KxHTMLAppsGridViewController::kCannotLoadMessage), view);
}

void KxAppsGridUtils::showNoInternetConnectionTapAlertOnView(ui::View& view) {
    showAppGridTapAlertView(foundation::localizedString(kNoInternetMessage), view);
}

void KxAppsGridUtils::showChildModeLinkOpenWithUrl(const std::string& url, KxHTMLNewsViewController& page) {
    const bool isShop = dynamic_cast<KxHTMLStoreAdAppsGridViewController*>(&page) != nullptr;
    // Held weakly because the gate may outlive the page: a late answer then still removes the
    // overlay but touches no page.
    std::weak_ptr<KxHTMLNewsViewController> weakPage =
        std::static_pointer_cast<KxHTMLNewsViewController>(page.shared_from_this());
    // The blocks must remove a view that exists only after they are handed over, so they share
    // this box, filled once the gate is made. It holds the gate weakly: a gate that stores its
    // blocks would otherwise keep itself alive.
    auto overlay = std::make_shared<std::weak_ptr<ui::View>>();
    auto remove = [overlay] {
        if (auto v = overlay->lock()) v->removeFromSuperview();
    };
    auto passed = [isShop, weakPage, url, remove] {
        if (isShop) KxAnalitics::event("ShopGate", {{"pass", "yes"}});
        remove();
        auto p = weakPage.lock();
        // With an empty address passing only takes the gate away and leaves the page open.
        if (p && !url.empty()) p->openUrlWithKxInAppRedirect(url);
    };
    auto refused = [isShop, weakPage, remove](bool numbersDidNotMatch) {
        if (isShop) KxAnalitics::event("ShopGate", {{"pass", numbersDidNotMatch ? "no" : "close"}});
        remove();
        if (auto p = weakPage.lock()) p->closeView();
    };
    // Both blocks remove the overlay before they act on the page, so the gate is gone when the
    // link opens or the page closes.
    auto gate = hooks().childModeGate(passed, refused);
    if (!gate) {
        // No gate to ask: the link stays closed, as a refusal would leave it.
        refused(false);
        return;
    }
    *overlay = gate;
    gate->setAlpha(0);
    page.view()->addSubview(gate);
    ui::View::animate(kGateFade, [gate] { gate->setAlpha(1); });
}

bool KxAppsGridUtils::showKxGridOnViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                 bool canShowExternalLinks, const std::function<void()>& onGridWillShow) {
    KxQuorvelInternal::reportGridClickEvent();
    if (!parent || parent->presentedViewController()) return false;
    const bool canShow = KxHTMLAppsGridViewController::canShowHTMLGrid();
    // The message about the connection appears only when there is a grid to show; without one the
    // press ends silently, online or not.
    if (canShow && !KxReachabilityObserver::sharedObserver().hasInternetReachability()) {
        showNoInternetConnectionTapAlertOnView(*parent->view());
        return false;
    }
    if (!canShow) return false;
    // Runs only after the last check that can refuse, so the caller may stop sounds or pause here
    // and rely on a page following.
    if (onGridWillShow) onGridWillShow();
    auto page = KxHTMLAppsGridViewController::initWithDelegate(std::dynamic_pointer_cast<KxAppsGridDelegate>(parent));
    page->setCanOpenExternalLinks(canShowExternalLinks);
    page->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    parent->presentViewController(page, true);
    return true;
}

bool KxAppsGridUtils::shouldHideGridButtonIfChildMode() { return !KxHTMLAppsGridViewController::canShowHTMLGrid(); }

ui::ImagePtr KxAppsGridUtils::getGridButtonImage() { return KxAppsGrid::sharedAppsGrid().getGridItemButtonImage(); }

void KxAppsGridUtils::setGridButtonStyle(ui::Button& button, const ui::ImagePtr& image) {
    const double side = foundation::isTablet() ? kGridButtonSideTablet : kGridButtonSide;
    ui::Rect f = button.frame();
    // Only the size is corrected, the origin stays: on a phone a 44 by 44 button at (10, 20)
    // becomes 60 by 60 at (10, 20).
    if (f.width() != side || f.height() != side) button.setFrame({f.x(), f.y(), side, side});
    button.setContentMode(ui::ContentMode::ScaleAspectFit);
    button.setClipsToBounds(true);
    button.setTitle("");
    button.setBackgroundImage(image);
    button.setImage(nullptr);
    button.setExclusiveTouch(true);
    // The picture is the button's whole look, since title and foreground image are cleared, so
    // without one the button is hidden.
    button.setHidden(!image);
}
