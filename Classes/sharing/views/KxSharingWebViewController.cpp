/*
 * Hosts a web page under a bar with a spinner and a Cancel button. The first viewWillAppear builds
 * the widgets and makes the controller the web view's delegate; from then on the load callbacks
 * run the spinner and the idle timer. The timer's earlier setting is saved in viewDidAppear and
 * brought back in viewWillDisappear, which also detaches the delegate.
 */
#include "Classes/sharing/views/KxSharingWebViewController.h"

#include <cmath>
#include <cstdio>

#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Window.h"

namespace {


void pulseIdleTimer() {
    // Disabling and enabling again restarts the system's idle count.
    auto& app = ui::Application::shared();
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(false);
}

}  // namespace

// The text with its number stays well below the 512 bytes of the buffer, so snprintf does not cut
// it. A width of 540 puts 'width=540' into the page's meta tag.
std::string KxSharingWebViewController::viewportScript(int width) {
    char script[512];
    std::snprintf(script, sizeof script,
                  "var meta = document.createElement('meta'); meta.name = 'viewport'; meta.content = 'width=%d'; "
                  "document.getElementsByTagName('head')[0].appendChild(meta);",
                  width);
    return script;
}

void KxSharingWebViewController::viewWillAppear(bool animated) {
    KxViewController::viewWillAppear(animated);
    // The web view is the last widget to be made, so its presence means that all are there; a
    // later appearance keeps them and the loaded page.
    if (webView_) return;
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(foundation::isTablet() ? ui::ActivityIndicatorStyle::Gray
                                                                      : ui::ActivityIndicatorStyle::White);
    cancel_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 70, 30));
    cancel_->setTitle(foundation::LocalizedStrings::get("Cancel"));
    // The bar is light: the system's tint, as its other bar buttons have.
    cancel_->setTitleColor(ui::Color::rgb255(0, 122, 255));
    cancel_->setTitleColor(ui::Color::rgb255(0, 122, 255, 0.3), ui::ControlState::Highlighted);
    // The handler is stored in a button that the controller owns, so it holds the controller
    // weakly to avoid a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    cancel_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<KxSharingWebViewController>(weak.lock())) self->onClosePress();
    });
    navItem_.leftView = spinner_;
    navItem_.rightView = cancel_;
    double width, height;
    if (foundation::isTablet()) {
        width = kTabletWidth;
        height = kTabletWebHeight;
    } else {
        width = std::floor(KxPurrvoUtils::realScreenWidth());
        // The bar's height comes off the screen's: 568 points leave 524 for the page, which starts
        // at y 44.
        height = std::floor(KxPurrvoUtils::realScreenHeight() - kBarHeight);
    }
    bar_ = std::make_shared<ui::NavigationBar>(ui::Rect(0, 0, width, kBarHeight));
    bar_->setItem(navItem_);
    view()->addSubview(bar_);
    webView_ = std::make_shared<web::WebView>(ui::Rect(0, kBarHeight, width, height));
    // shared_from_this gives the view controller base, so the cast is needed to reach the delegate
    // interface. The web view gets a weak pointer and does not keep its owner alive.
    webView_->setDelegate(std::weak_ptr<web::WebViewDelegate>(
        std::dynamic_pointer_cast<KxSharingWebViewController>(shared_from_this())));
    view()->addSubview(webView_);
}

void KxSharingWebViewController::updateBar() {
    // Before the first viewWillAppear there is no bar; changes made to the item until then are
    // picked up when the bar is built.
    if (bar_) bar_->setItem(navItem_);
}

void KxSharingWebViewController::viewDidAppear(bool animated) {
    KxViewController::viewDidAppear(animated);
    auto& app = ui::Application::shared();
    // Read before the next line changes it.
    prevIdleTimerDisabled_ = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(false);
}

void KxSharingWebViewController::didStartLoad(web::WebView&) {
    // Held until didFinishLoad or didFailLoad pulses the timer, so the device does not lock in the
    // middle of a load.
    ui::Application::shared().setIdleTimerDisabled(true);
    if (spinner_) spinner_->startAnimating();
}

void KxSharingWebViewController::didFinishLoad(web::WebView& webView) {
    pulseIdleTimer();
    if (spinner_) spinner_->stopAnimating();
    // Runs after the load because the script appends to the page's head element. The cast drops a
    // fraction of the view's width.
    if (foundation::isTablet()) webView.evaluateJavaScript(viewportScript(static_cast<int>(view()->bounds().width())));
}

void KxSharingWebViewController::didFailLoad(web::WebView&, const foundation::Error&) {
    pulseIdleTimer();
    if (spinner_) spinner_->stopAnimating();
}

void KxSharingWebViewController::viewWillDisappear(bool animated) {
    KxViewController::viewWillDisappear(animated);
    // The setting found on appearing comes back.
    if (!prevIdleTimerDisabled_) pulseIdleTimer();
    else ui::Application::shared().setIdleTimerDisabled(true);
    // A load still under way could otherwise call didStartLoad after this and disable the idle
    // timer that was just restored.
    if (webView_) webView_->setDelegate({});
}

// Ends the load and nothing more; closing the screen is left to the subclass. Without a web view
// there is nothing to stop.
void KxSharingWebViewController::onClosePress() {
    if (webView_) webView_->stopLoading();
}
