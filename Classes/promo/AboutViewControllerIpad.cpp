/*
 * Lays a text view with the host's about text over a clear picture view on black, and turns a
 * finished touch into a request to the delegate to close the page.
 */
#include "Classes/promo/AboutViewControllerIpad.h"

#include "Classes/promo/KxAboutScreenHost.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

void AboutViewControllerIpad::viewDidLoad() {
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color{0, 0, 0, 1});
    root.setOpaque(true);
    imgView_ = std::make_shared<ui::ImageView>(root.bounds());
    imgView_->setBackgroundColor(ui::Color::clear());
    imgView_->setOpaque(false);
    root.addSubview(imgView_);
    foundation::Log::write("about view did load");
    aboutText_ = std::make_shared<ui::TextView>(root.bounds().insetBy(40, 40));
    aboutText_->setText(KxAboutScreenHost::current()->aboutText());
    root.addSubview(aboutText_);
}

void AboutViewControllerIpad::touchesEnded(const ui::TouchSet&, const ui::Event&) { closeAbout(); }

void AboutViewControllerIpad::closeAbout() {
    // The delegate is held weakly, so the page does not keep it alive; once it is gone, a touch
    // does nothing.
    if (auto d = delegate_.lock()) d->closeAbout();
}

void AboutViewControllerIpad::openAboutUrl() {
    if (auto url = foundation::Config::shared().string(kMakerSiteConfig)) KxHttpProxyHelper::openUrl(*url);
}
