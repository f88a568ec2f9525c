/*
 * Shows one web page in a view of its own. A page to load may be named before or after the view
 * exists: it waits in a pending slot that startPendingLoad() empties as soon as viewDidLoad() has
 * made the web view. The title and its colour are read once in viewDidLoad(), so they must be set
 * before it, while the link colour and the how-to-play flag are looked up during each navigation.
 * The web view reports back through shouldStartLoad(), which may send an address to the browser
 * instead, and didFinishLoad(), which restyles the loaded document.
 */
#include "Classes/promo/KxAboutWebViewController.h"

#include <algorithm>
#include <cctype>

#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"
#include "platform/net/ExternalURL.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"

namespace {


// The tablet suffix goes before the extension: "about_header" becomes "about_header_ipad.png" on a
// tablet and "about_header.png" on a phone. The callers below cope with a null image.
ui::ImagePtr webFamilyImage(const std::string& base, const std::string& ext = ".png") {
    return ui::Image::named(base + (foundation::isTablet() ? "_ipad" : "") + ext);
}

}  // namespace

std::shared_ptr<KxAboutWebViewController> KxAboutWebViewController::initWithTitle(const std::string& title) {
    std::shared_ptr<KxAboutWebViewController> page(new KxAboutWebViewController());
    page->setTitle(title);
    return page;
}

// The hex digits come without "#", which the script already has: "fff22a" gives 'color:#fff22a'.
// The script must keep its "%@", as replace() throws when find() comes back empty-handed.
std::string KxAboutWebViewController::linkColourScript(const std::string& hexColour) {
    std::string script = kLinkColourScript;
    script.replace(script.find("%@"), 2, hexColour);
    return script;
}

void KxAboutWebViewController::viewDidLoad() {
    const bool tablet = foundation::isTablet();
    const double width = KxPurrvoUtils::realScreenWidth();
    const double height = KxPurrvoUtils::realScreenHeight();
    ui::View& root = *view();

    auto background = std::make_shared<ui::ImageView>(ui::Image::named("general_about_background.jpg"));
    background->setFrame(ui::Rect(0, 0, width, height));
    background->setUserInteractionEnabled(true);

    auto closeImage = webFamilyImage("about_close_button");
    const ui::Size closeSize = closeImage ? closeImage->size() : ui::Size{44, 44};
    closeButton_ = std::make_shared<ui::Button>(ui::Rect(width - closeSize.width, 0, closeSize.width, closeSize.height));
    closeButton_->setAccessibilityLabel("close");
    if (closeImage) closeButton_->setImage(closeImage);
    // The page owns the button, so a strong reference in the handler would form a cycle and keep
    // the page alive for good.
    std::weak_ptr<KxAboutWebViewController> weak = std::static_pointer_cast<KxAboutWebViewController>(shared_from_this());
    closeButton_->addTarget(ui::ControlEvent::TouchUpInside,
                            foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.close(); }));

    auto headerImage = webFamilyImage("about_header");
    const double headerHeight = headerImage ? headerImage->size().height : (tablet ? 100 : 50);
    const double margin = tablet ? 10 : 5;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, headerHeight));
    titleLabel_ = std::make_shared<KxLabel>(ui::Rect(tablet ? -10 : -5, 0, width, headerHeight - margin));
    titleLabel_->setFont(ui::Font::boldSystemFont(tablet ? 48 : 24));
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextColor(webTitleColor_);
    titleLabel_->setShadowOffset({1, 1});
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setText(title());
    header->addSubview(titleLabel_);

    // The web view reaches up into the header by the margin. On a phone without a header image the
    // header is 50 high and the margin 5, so the page starts at 45 and fills the rest of the
    // screen.
    webView_ = std::make_shared<web::WebView>(
        ui::Rect(0, headerHeight - margin, width, height - (headerHeight - margin)));
    webView_->setBackgroundColor(ui::Color::clear());
    webView_->setOpaque(false);
    webView_->setDelegate(std::static_pointer_cast<KxAboutWebViewController>(shared_from_this()));

    loadIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    // The web view's centre can be used as it is because both become children of the same
    // background view.
    loadIndicator_->setCenter(webView_->center());
    loadIndicator_->startAnimating();

    background->addSubview(header);
    background->addSubview(webView_);
    // Added after the header and the web view, so that the full-width header doesn't cover it.
    background->addSubview(closeButton_);
    background->addSubview(loadIndicator_);
    root.addSubview(background);
    // Comes last: a page asked for before the view loaded starts here and needs the web view in
    // place.
    startPendingLoad();
}

// The newest request wins, so a waiting HTML text is dropped, and loadHTML() does the same to a
// waiting URL.
void KxAboutWebViewController::loadUrl(const std::string& url) {
    pendingUrl_ = url;
    pendingHtml_.reset();
    startPendingLoad();
}

void KxAboutWebViewController::loadHTML(const std::string& html, const std::string& baseUrl) {
    pendingHtml_ = std::make_pair(html, baseUrl);
    pendingUrl_.reset();
    startPendingLoad();
}

// Without a web view the request stays pending. Otherwise its slot is emptied before the load
// begins, so a request is started once only.
void KxAboutWebViewController::startPendingLoad() {
    if (!webView_) return;
    if (pendingUrl_) {
        net::URLRequest request;
        request.url = *pendingUrl_;
        pendingUrl_.reset();
        webView_->loadRequest(request);
    } else if (pendingHtml_) {
        auto [html, base] = *pendingHtml_;
        pendingHtml_.reset();
        webView_->loadHTMLString(html, base);
    }
}

// The close block may release the last owner of the page, so a reference is held until the end.
// The block is taken out before it runs, which makes a second tap do nothing.
void KxAboutWebViewController::close() {
    auto keep = shared_from_this();
    if (auto fn = std::exchange(onCloseBlock_, nullptr)) fn();
}

bool KxAboutWebViewController::shouldStartLoad(web::WebView&, const net::URLRequest& request,
                                               web::NavigationType type) {
    // Only the comparison uses lower case; the address is opened as it was written, since paths
    // can be case-sensitive.
    const bool browser = foundation::asciiLower(request.url).find("kxbrowser=true") != std::string::npos;
    // The browser mark counts for every type of navigation, even the page's own first load. The
    // how-to-play flag counts for clicked links alone, so that page can still load itself.
    if (browser || (isAboutScreen_ && type == web::NavigationType::LinkClicked)) {
        net::ExternalURL::open(request.url);
        return false;
    }
    return true;
}

void KxAboutWebViewController::didFinishLoad(web::WebView& webView) {
    if (loadIndicator_) {
        loadIndicator_->stopAnimating();
        loadIndicator_->removeFromSuperview();
        loadIndicator_.reset();
    }
    // Both scripts change just the document now loaded, so they run again after every finished
    // load, unlike the spinner, which goes away after the first.
    if (htmlColor_) webView.evaluateJavaScript(linkColourScript(*htmlColor_));
    if (foundation::isTablet() && isAboutScreen_) webView.evaluateJavaScript(kTabletBodyScript);
}
