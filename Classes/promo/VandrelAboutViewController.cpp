/*
 * Builds the screen in one pass when its view loads: a half-transparent black root, the button
 * row, the web view under a 44-point top strip, the close button, and last the buildExtras() hook
 * for subclasses. The shared apps grid decides which buttons exist and where they lead. A tap is
 * logged first and then opens an address, shows the newsletter dialog or asks the delegate to
 * close. viewCleanUp() takes the web view away, after which setHTML() does nothing.
 */
#include "Classes/promo/VandrelAboutViewController.h"


#include "Classes/promo/KxAboutScreenHost.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/net/ExternalURL.h"
#include "platform/ui/Image.h"

std::shared_ptr<VandrelAboutViewController> VandrelAboutViewController::create(
    std::weak_ptr<KxAboutViewControllerDelegate> delegate) {
    // The constructor is protected, so std::make_shared cannot reach it. A shared_ptr must own the
    // screen before viewDidLoad() runs, because that calls shared_from_this().
    std::shared_ptr<VandrelAboutViewController> screen(new VandrelAboutViewController());
    screen->delegate_ = std::move(delegate);
    return screen;
}

std::string VandrelAboutViewController::facebookUrl(const std::string& link, const std::string& pageId) {
    std::string out;
    // With link "x/%@" and pageId "42", the scan copies "x/", appends "42", skips two characters
    // and ends with "x/42". Inserted text is not scanned again, so a "%@" inside the id stays. A
    // lone "%" at the end is copied.
    for (size_t i = 0; i < link.size();) {
        if (link.compare(i, 2, "%@") == 0) {
            out += pageId;
            i += 2;
        } else {
            out += link[i++];
        }
    }
    return out;
}

void VandrelAboutViewController::viewDidLoad() {
    const auto& device = foundation::DeviceProfile::current();
    const bool tablet = device.isTablet();
    const double w = tablet ? 540 : KxPurrvoUtils::realScreenWidth();
    const double h = tablet ? 620 : KxPurrvoUtils::realScreenHeight();
    ui::View& root = *view();
    root.setFrame(ui::Rect(0, 0, w, h));
    root.setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.5));

    // On a tablet the row starts at 560 and its 50-point buttons end at 610, inside the 620-point
    // frame.
    const double rowY = (h == 568 ? 44 : 0) + (tablet ? 560 : h - 56);
    const double size = tablet ? 50 : 40;
    auto& grid = KxAppsGrid::sharedAppsGrid();
    // This pointer is strong despite its name. The handlers take `self` instead: a strong one
    // would close a cycle from screen to button to handler and keep the screen alive.
    auto weak = std::static_pointer_cast<VandrelAboutViewController>(shared_from_this());
    std::weak_ptr<VandrelAboutViewController> self = weak;
    auto addButton = [&](const std::string& name, const std::string& image, void (VandrelAboutViewController::*fn)()) {
        // The x position counts the buttons already added, so a missing one leaves no gap: 10, 60,
        // 110 on a phone and 10, 70, 130 on a tablet.
        auto b = std::make_shared<ui::Button>(ui::Rect(10 + rowButtons_.size() * (size + 10), rowY, size, size));
        if (auto img = ui::Image::named(image + (tablet ? "50.png" : "40.png"))) b->setImage(img);
        b->addTarget(ui::ControlEvent::TouchUpInside,
                     foundation::bindWeak(self, [fn](auto& s, ui::Control&) { (s.*fn)(); }));
        rowButtons_.push_back(b);
        rowNames_.push_back(name);
        root.addSubview(b);
    };
    // The text "0" is what hides a link's button; other text shows it.
    if (grid.aboutFBLink() != "0") addButton("facebookIcon", "facebook", &VandrelAboutViewController::touchFacebook);
    if (grid.aboutTWLink() != "0") addButton("twitterIcon", "twitter", &VandrelAboutViewController::touchTwitter);
    if (grid.newsletterSubscribeEmail())
        addButton("subscribeToNewsletterIcon", "mail", &VandrelAboutViewController::touchNewsletter);

    // The height of rowY - 50 from a top of 44 ends the page 6 points above the row.
    webView_ = std::make_shared<web::WebView>(ui::Rect(0, 44, w, rowY - 50));
    webView_->setOpaque(false);
    webView_->setBackgroundColor(ui::Color::clear());
    // Set before the page is loaded, so that shouldStartLoad() can be asked about that load too.
    webView_->setDelegate(std::static_pointer_cast<VandrelAboutViewController>(shared_from_this()));
    root.addSubview(webView_);
    // Without a page path the web view stays empty, and an unreadable file gives an empty page.
    // The slash ending the base address makes relative links resolve inside the resources folder.
    if (auto path = KxAboutViewController::pageResourcePath("about", KxAboutScreenHost::current()->currentAppID())) {
        setHTML(foundation::readFile(*path).valueOr(""), "file://" + foundation::AppHome::resources().string() + "/");
    }

    auto close = std::make_shared<ui::Button>(ui::Rect(w - 44, 0, 44, 44));
    if (auto img = ui::Image::named(tablet ? "KxResources.bundle/images/ipad-close.png"
                                           : "KxResources.bundle/images/close.png"))
        close->setImage(img);
    close->addTarget(ui::ControlEvent::TouchUpInside, foundation::bindWeak(self, [](auto& s, ui::Control&) {
                         s.logTouchEvent("close");
                         s.closeView();
                     }));
    root.addSubview(close);
    // Called last, so a subclass finds the row and the web view ready and adds its views over
    // them.
    buildExtras(root);
}

void VandrelAboutViewController::setHTML(const std::string& html, const std::string& baseUrl) {
    if (webView_) webView_->loadHTMLString(html, baseUrl);
}

void VandrelAboutViewController::logTouchEvent(const std::string& name) {
    KxAnalitics::event("AboutScreen", nlohmann::json{{"clicked", name}});
}

void VandrelAboutViewController::closeView() {
    // The delegate is held weakly; once it is gone, a tap on close is logged and nothing else
    // happens.
    if (auto d = delegate_.lock()) d->closeVandrelAbout();
}

void VandrelAboutViewController::touchFacebook() {
    // Logged before the connection check, so taps made offline are counted as well.
    logTouchEvent("facebookIcon");
    if (!isInternetConnectionAvailable()) return showNoInternetDialog();
    // Without a configured page id, "%@" is simply removed from the link.
    const std::string pageId = foundation::Config::shared().string(kFacebookPageIdConfig).value_or("");
    KxHttpProxyHelper::openUrl(facebookUrl(KxAppsGrid::sharedAppsGrid().aboutFBLink(), pageId));
}

void VandrelAboutViewController::touchTwitter() {
    logTouchEvent("twitterIcon");
    if (!isInternetConnectionAvailable()) return showNoInternetDialog();
    KxHttpProxyHelper::openUrl(KxAppsGrid::sharedAppsGrid().aboutTWLink());
}

void VandrelAboutViewController::touchNewsletter() {
    logTouchEvent("subscribeToNewsletterIcon");
    KxAboutScreenHost::current()->showNewsletterSubscribeDialog(std::static_pointer_cast<ui::ViewController>(shared_from_this()));
}

void VandrelAboutViewController::touchMovie() {
    logTouchEvent("promoVideoIcon");
    if (auto url = KxAppsGrid::sharedAppsGrid().inAppNewsAlertURL()) KxHttpProxyHelper::openUrl(*url);
}

void VandrelAboutViewController::viewCleanUp() {
    if (!webView_) return;
    // The delegate goes first, so a web view still held elsewhere no longer calls this screen. A
    // second cleanup returns at the check above.
    webView_->setDelegate({});
    webView_->removeFromSuperview();
    webView_.reset();
}

bool VandrelAboutViewController::shouldStartLoad(web::WebView&, const net::URLRequest& request,
                                                 web::NavigationType type) {
    // A clicked link is handed to the system and refused here, so the about page stays in place.
    // Other loads, such as the page's own HTML, go on.
    if (type == web::NavigationType::LinkClicked) {
        net::ExternalURL::open(request.url);
        return false;
    }
    return true;
}
