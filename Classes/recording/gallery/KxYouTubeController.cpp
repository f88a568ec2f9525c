/*
 * Shows one web page under a title bar with a back button. The screen comes from initURL, and
 * viewDidLoad builds its views and starts the page with a spinner above it. The spinner stops when
 * the page finishes, fails or is closed; taking the screen away is left to the delegate.
 */
#include "Classes/recording/gallery/KxYouTubeController.h"

#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

// The constructor is private, so std::make_shared cannot be used here. The shared owner is needed:
// viewDidLoad calls shared_from_this.
std::shared_ptr<KxYouTubeController> KxYouTubeController::initURL(const std::string& url) {
    std::shared_ptr<KxYouTubeController> screen(new KxYouTubeController());
    screen->url_ = url;
    return screen;
}

void KxYouTubeController::setTitleText(const std::string& title) {
    // Kept as well as shown: before viewDidLoad there is no label yet, and viewDidLoad fills it
    // from here.
    titleText_ = title;
    if (labelTitle_) labelTitle_->setText(title);
}

void KxYouTubeController::viewDidLoad() {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    const std::string suffix = tablet ? "_ipad.png" : ".png";
    ui::View& root = *view();
    const ui::Rect b = root.bounds();
    root.setBackgroundColor(ui::Color::black());
    auto background = std::make_shared<ui::ImageView>(b);
    background->setImage(ui::Image::named("about_bg" + suffix));
    root.addSubview(background);

    auto headerImage = ui::Image::named("about_header" + suffix);
    const double headerHeight = headerImage ? headerImage->size().height : (tablet ? 88 : 44);
    auto header = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.width(), headerHeight));
    header->setImage(headerImage);
    if (!headerImage) header->setBackgroundColor(ui::Color::rgb(0.15, 0.15, 0.15));
    root.addSubview(header);

    auto backImage = ui::Image::named("back_button" + suffix);
    // Without an image the button is one and a half times as wide as the header is high, 66 x 44
    // under a 44 point header.
    const ui::Size backSize = backImage ? backImage->size() : ui::Size{headerHeight * 1.5, headerHeight};
    back_ = std::make_shared<ui::Button>(
        ui::Rect(5, (headerHeight - backSize.height) / 2, backSize.width, backSize.height));
    if (backImage) back_->setImage(backImage);
    else back_->setTitle("Back");
    std::weak_ptr<KxYouTubeController> weak = std::static_pointer_cast<KxYouTubeController>(shared_from_this());
    back_->addTarget(ui::ControlEvent::TouchUpInside,
                     foundation::bindWeak(weak, [](auto& s, ui::Control&) { s.closeYoutubePreveiew(); }));

    const double titleX = back_->frame().maxX() + 5;
    // The same margin on both sides keeps the title centred on the screen. A back button 66 wide
    // ends at 71, so on a 320 point screen the label runs from 76 to 244.
    labelTitle_ = std::make_shared<ui::Label>(ui::Rect(titleX, 0, b.width() - 2 * titleX, headerHeight));
    labelTitle_->setText(titleText_);
    labelTitle_->setTextColor(ui::Color::white());
    labelTitle_->setTextAlignment(ui::TextAlignment::Center);
    labelTitle_->setAdjustsFontSizeToFitWidth(true);
    root.addSubview(labelTitle_);
    root.addSubview(back_);

    web_ = std::make_shared<web::WebView>(ui::Rect(0, headerHeight, b.width(), b.height() - headerHeight));
    web_->setDelegate(std::static_pointer_cast<KxYouTubeController>(shared_from_this()));
    root.addSubview(web_);

    loadIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    loadIndicator_->setFrame(ui::Rect(b.width() / 2 - 18, headerHeight + (b.height() - headerHeight) / 2 - 18, 37, 37));
    loadIndicator_->setHidesWhenStopped(true);
    root.addSubview(loadIndicator_);
    // Started before the request, so that even a quick answer finds it running and stops it.
    loadIndicator_->startAnimating();

    net::URLRequest request;
    request.url = url_;
    web_->loadRequest(request);
}

void KxYouTubeController::closeYoutubePreveiew() {
    // The views are missing if this is called before viewDidLoad; the delegate is told all the
    // same.
    if (web_) {
        web_->stopLoading();
        // Stopping the load does not end a page that is already loaded, so a blank one takes its
        // place.
        web_->loadHTMLString("", "about:blank");
    }
    if (loadIndicator_) loadIndicator_->stopAnimating();
    if (auto d = delegate_.lock()) d->closeYoutubePreveiew();
}

void KxYouTubeController::didFinishLoad(web::WebView&) {
    if (loadIndicator_) loadIndicator_->stopAnimating();
}

void KxYouTubeController::didFailLoad(web::WebView&, const foundation::Error&) {
    if (loadIndicator_) loadIndicator_->stopAnimating();
}
