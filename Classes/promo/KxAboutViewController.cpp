/*
 * Builds the info panel and runs what can be started from it: the pages, the settings, the
 * child-mode switch and closing. viewDidLoad makes the panel first, since the helpers measure
 * against it and fill views made before them. Buttons and a requested item lead to the same pages,
 * and closing a page closes the panel too. A moved switch brings up a gate whose answer either
 * stores the new mode or puts the switch back. doNotShowParental_ ties the flows together: it is
 * set while a gate is up and from close() on, and keeps further gates away.
 */
#include "Classes/promo/KxAboutViewController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Classes/promo/KxAboutScreenHost.h"
#include "Classes/promo/KxAboutWebViewController.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxLabel.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/net/ExternalURL.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

namespace fs = std::filesystem;

namespace {

bool aboutOnTallPhone() {
    const auto& d = foundation::DeviceProfile::current();
    // Taking the longer side makes the test independent of how the device is held: 320 by 568 and
    // 568 by 320 both count as tall. A tablet never does.
    return !d.isTablet() && (d.tallPhone || std::max(d.screenWidth, d.screenHeight) == 568);
}
ui::ImagePtr familyImage(const std::string& base, const std::string& ext = ".png") {
    return ui::Image::named(base + (foundation::isTablet() ? "_ipad" : "") + ext);
}
std::string text(const std::string& key) { return foundation::localizedString(key); }

const ui::Color kRowTextColour = ui::Color::rgb255(49, 82, 113);

std::shared_ptr<KxLabel> rowLabel(const std::string& caption, ui::Size row) {
    const bool tablet = foundation::isTablet();
    // The width leaves the right end of the row free for the switch or the arrow: in a 300 by 60
    // phone row the label is 170 by 40, in a 500 by 90 tablet row 300 by 70.
    auto label = std::make_shared<KxLabel>(
        ui::Rect(tablet ? 26 : 18, 10, row.width - (tablet ? 200 : 130), row.height - 20));
    label->setFont(ui::Font::boldSystemFont(tablet ? 30 : 18));
    label->setTextColor(kRowTextColour);
    label->setShadowColor(ui::Color::white());
    label->setShadowOffset({1, 1});
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setBackgroundColor(ui::Color::clear());
    label->setText(caption);
    return label;
}

std::optional<std::string> gridText(const std::optional<std::string>& value) {
    // An empty address counts as none. toysUrl_ and websiteUrl_ therefore hold either nothing or
    // some text, and a plain test of them decides whether a button is made.
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// The grown-up check's answer reaches the panel only while it lives.
template <class T>
std::weak_ptr<T> weakSelf(T* self) {
    return std::static_pointer_cast<T>(self->shared_from_this());
}

}  // namespace

std::shared_ptr<KxAboutViewController> KxAboutViewController::create(
    std::weak_ptr<KxAboutViewControllerDelegate> delegate, ui::ImagePtr mainBackgroundImage,
    std::optional<std::string> itemIdToOpen) {
    std::shared_ptr<KxAboutViewController> panel(new KxAboutViewController());
    panel->delegate_ = std::move(delegate);
    panel->mainBackgroundImage_ = std::move(mainBackgroundImage);
    panel->itemIdToOpen_ = std::move(itemIdToOpen);
    return panel;
}

std::shared_ptr<KxAboutViewController> KxAboutViewController::presentOnController(
    const std::shared_ptr<ui::ViewController>& controller, ui::ImagePtr background, std::optional<std::string> itemId) {
    // A controller that is not itself a delegate gives a null pointer here: the panel still opens,
    // but close() then has nobody to tell.
    return presentOnController(controller, std::dynamic_pointer_cast<KxAboutViewControllerDelegate>(controller),
                               std::move(background), std::move(itemId));
}

std::shared_ptr<KxAboutViewController> KxAboutViewController::presentOnController(
    const std::shared_ptr<ui::ViewController>& controller, std::weak_ptr<KxAboutViewControllerDelegate> delegate,
    ui::ImagePtr background, std::optional<std::string> itemId) {
    if (!controller) return nullptr;
    // itemId is copied, not moved, because the choice of animation below still asks whether there
    // was one.
    auto panel = create(std::move(delegate), std::move(background), itemId);
    auto nav = std::make_shared<KxUINavigationController>(panel);
    nav->setNavigationBarHidden(true);
    nav->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    // Without an item the panel appears with its transition. With one it is put up at once, and
    // viewDidAppear opens the item's page over it, also unanimated.
    controller->presentViewController(nav, !itemId.has_value());
    return panel;
}

void KxAboutViewController::dismissFromController(ui::ViewController& controller, std::function<void()> completion) {
    if (foundation::isTablet())
        if (auto* presented = controller.presentedViewController())
            presented->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    controller.dismissViewController(true, std::move(completion));
}

bool KxAboutViewController::isInternetConnectionAvailable() {
    return KxReachabilityObserver::sharedObserver().hasInternetReachability();
}

void KxAboutViewController::showNoInternetDialog() {
    auto alert = std::make_shared<ui::AlertView>("", text("No internet connection"),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), text("OK"));
    alert->show();
}

std::optional<std::string> KxAboutViewController::pageResourcePath(const std::string& name, const std::string& appId) {
    std::error_code ec;
    // The app's own page wins over the general one: for "about" and an id of "x1" the order is
    // aboutx1.html, then about.html. With an empty id both names are the same. Passing ec makes a
    // failed lookup count as no file instead of throwing.
    for (const std::string& file : {name + appId + ".html", name + ".html"}) {
        fs::path path = foundation::AppHome::resources() / file;
        if (fs::is_regular_file(path, ec)) return path.string();
    }
    return std::nullopt;
}

namespace {

// The closing slash marks the resources folder as a folder; without it, relative links in the
// pages would be resolved against its parent.
std::string bundleBaseUrl() { return "file://" + foundation::AppHome::resources().string() + "/"; }

}  // namespace

// --- building the panel ---

void KxAboutViewController::viewDidLoad() {
    htmlColor_ = kLinkColour;
    webTitleColor_ = ui::Color::white();
    const bool tablet = foundation::isTablet();
    const bool tall = aboutOnTallPhone();
    const double screenW = KxPurrvoUtils::realScreenWidth();
    const double screenH = KxPurrvoUtils::realScreenHeight();
    ui::View& root = *view();
    root.setFrame(ui::Rect(0, 0, screenW, screenH));

    addPanel(root);
    const ui::Size panelSize = panel_->frame().size;
    const double left = tablet ? 60 : 10;
    const double closeHeight = addCloseButton();

    // The scrolling content.
    const double scrollTop = closeHeight + ((tablet || tall) ? 20 : 0);
    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect(0, scrollTop, screenW, panelSize.height - closeHeight));
    scrollView_->setScrollEnabled(true);
    addMenuRows(left);
    addBigButtons(left, (tablet || tall) ? 160 : 115);

    // The footer.
    const double footerH = tablet ? 80 : 65;
    // On a tablet, with its panel 700 high, the footer runs from 590 to 670; on a phone screen 568
    // high it runs from 498 to 563.
    const double footerY = (tall ? screenH : panelSize.height) - (tablet ? 110 : 70);
    footer_ = std::make_shared<web::WebView>(ui::Rect(0, footerY, panelSize.width, footerH));
    footer_->setOpaque(false);
    footer_->setBackgroundColor(ui::Color::clear());
    // The delegate has to be in place before the HTML is loaded, so that link handling and
    // colouring already apply to that load.
    footer_->setDelegate(std::static_pointer_cast<KxAboutViewController>(shared_from_this()));
    if (auto path = pageResourcePath("footer", KxAboutScreenHost::current()->currentAppID()))
        if (auto html = foundation::readFile(*path); html.hasValue()) footer_->loadHTMLString(*html, bundleBaseUrl());

    panel_->addSubview(closeButton_);
    panel_->addSubview(scrollView_);
    panel_->addSubview(footer_);
    root.addSubview(panel_);
    // The close button stays on top of the scrolling content.
    panel_->bringSubviewToFront(closeButton_.get());
}

void KxAboutViewController::addPanel(ui::View& root) {
    const bool tablet = foundation::isTablet();
    const double screenW = KxPurrvoUtils::realScreenWidth();
    const double screenH = KxPurrvoUtils::realScreenHeight();
    // The panel, its picture stretched from its middle.
    ui::ImagePtr picture = tablet ? ui::Image::named("general_popup_ipad.png")
                                  : ui::Image::named("general_about_background.jpg");
    if (picture) {
        const ui::Size s = picture->size();
        // Caps of half the picture less a point, so that a middle is left
        // to stretch.
        const double v = std::max(0.0, s.height / 2 - 1), hz = std::max(0.0, s.width / 2 - 1);
        // A 100 by 60 picture gets caps of 49 and 29, leaving a middle of 2 by 2 points to stretch
        // while the corners keep their shape. The limit at 0 covers pictures less than 2 points
        // across.
        picture = picture->resizableImage({v, hz, v, hz}, ui::ResizingMode::Stretch);
    }
    panel_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, tablet ? 620 : screenW, tablet ? 700 : screenH));
    panel_->setImage(picture);
    panel_->setUserInteractionEnabled(true);
    // Subviews stack in the order they are added: the character's picture, then the dimming, then
    // the panel, which viewDidLoad adds last. A phone needs neither, as its panel fills the
    // screen.
    if (tablet) {
        if (mainBackgroundImage_) {
            auto behind = std::make_shared<ui::ImageView>(mainBackgroundImage_);
            behind->setCenter({screenW / 2, screenH / 2});
            root.addSubview(behind);
        }
        auto dim = std::make_shared<ui::View>(ui::Rect(0, 0, screenW, screenH));
        dim->setBackgroundColor(ui::Color::rgb(0, 0, 0, 180.0 / 255.0));
        root.addSubview(dim);
    }
    panel_->setCenter({screenW / 2, screenH / 2});
}

double KxAboutViewController::addCloseButton() {
    const ui::Size panelSize = panel_->frame().size;
    auto closeImage = familyImage("about_close_button");
    // The picture's size decides the button's, with 44 by 44 standing in when there is no picture.
    // On a 620 wide tablet panel that fallback puts the button at x 568, 8 points from the edge.
    const ui::Size closeSize = ui::sizeOf(closeImage, {44, 44});
    const double inset = foundation::isTablet() ? 8 : 0;
    closeButton_ = std::make_shared<ui::Button>(
        ui::Rect(panelSize.width - closeSize.width - inset, inset, closeSize.width, closeSize.height));
    closeButton_->setAccessibilityLabel("close");
    if (closeImage) closeButton_->setImage(closeImage);
    closeButton_->setExclusiveTouch(true);
    auto weak = weakSelf(this);
    closeButton_->addTarget(ui::ControlEvent::TouchUpInside,
                            foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.close(); }));
    return closeSize.height;
}

void KxAboutViewController::addMenuRows(double left) {
    const bool tablet = foundation::isTablet();
    auto weak = weakSelf(this);
    // Child-mode row.
    auto rowImage = familyImage("about_small_button");
    const ui::Size row = ui::sizeOf(rowImage, {tablet ? 500.0 : 300.0, tablet ? 90.0 : 60.0});
    const double rowInset = tablet ? 26 : 18;
    auto childRow = std::make_shared<ui::ImageView>(ui::Rect(left, 0, row.width, row.height));
    childRow->setImage(rowImage);
    childRow->setUserInteractionEnabled(true);
    childRow->addSubview(rowLabel(text("Child Mode"), row));
    childModeSwitch_ = std::make_shared<ui::Switch>();
    const ui::Size sw = childModeSwitch_->sizeThatFits({});
    // Right-aligned and centred in height: a 51 by 31 switch in a 300 by 60 phone row lands at x
    // 231 and y 14.5.
    childModeSwitch_->setFrame(ui::Rect(row.width - rowInset - sw.width, (row.height - sw.height) / 2, sw.width, sw.height));
    childModeSwitch_->addTarget(ui::ControlEvent::ValueChanged,
                                foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.childModeChanged(); }));
    childModeSwitch_->setOn(KxChildMode::isOn(), false);
    childRow->addSubview(childModeSwitch_);
    scrollView_->addSubview(childRow);

    // Settings row.
    settingsButton_ = std::make_shared<ui::Button>(ui::Rect(left, row.height + 5, row.width, row.height));
    if (rowImage) settingsButton_->setBackgroundImage(rowImage);
    settingsButton_->setAccessibilityLabel(text("Settings"));
    settingsButton_->setExclusiveTouch(true);
    settingsButton_->addTarget(ui::ControlEvent::TouchUpInside,
                               foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.settingsPressed(); }));
    settingsButton_->addSubview(rowLabel(text("Settings"), row));
    if (auto arrow = familyImage("about_arrow")) {
        auto arrowView = std::make_shared<ui::ImageView>(arrow->tinted(kRowTextColour));
        const ui::Size a = arrow->size();
        arrowView->setFrame(ui::Rect(row.width - rowInset - a.width, (row.height - a.height) / 2, a.width, a.height));
        settingsButton_->addSubview(arrowView);
    }
    scrollView_->addSubview(settingsButton_);
}

void KxAboutViewController::addBigButtons(double left, double top) {
    const bool tablet = foundation::isTablet();
    auto weak = weakSelf(this);
    toysUrl_ = gridText(KxAboutScreenHost::current()->infoShopUrl());
    websiteUrl_ = gridText(KxAboutScreenHost::current()->infoWebsiteUrl());
    auto htpImage = familyImage("about_htp");
    const double h = ui::sizeOf(htpImage, {300, tablet ? 120.0 : 70.0}).height;
    // Each missing button moves the others down by half a button, which keeps the group roughly
    // centred. With h 70 and a top of 115, one missing starts the group at 150, two at 185.
    if (!toysUrl_) top += h / 2;
    if (!websiteUrl_) top += h / 2;
    auto addBig = [&](const std::string& imageBase, const std::string& caption, void (KxAboutViewController::*handler)(),
                      double extra) {
        auto button = std::make_shared<KxBigAboutButton>(ui::Point{left, top}, familyImage(imageBase), caption);
        button->addTarget(ui::ControlEvent::TouchUpInside,
                          foundation::bindWeak(weak, [handler](auto& self, ui::Control&) { (self.*handler)(); }));
        scrollView_->addSubview(button);
        bigButtons_.push_back(button);
        // top is shared with the enclosing method, so each call places its button below the last
        // one and the final value gives the scroll view its content height.
        top += h + extra;
    };
    if (toysUrl_) addBig("about_toys", text("Toys"), &KxAboutViewController::toysButtonTouched, tablet ? 6 : 0);
    if (websiteUrl_) addBig("about_website", text("My website"), &KxAboutViewController::websiteButtonTouched, tablet ? 6 : 0);
    addBig("about_htp", text("How to play"), &KxAboutViewController::htpButtonTouched, 0);
    scrollView_->setContentSize({KxPurrvoUtils::realScreenWidth(), top});
}

void KxAboutViewController::viewWillAppear(bool animated) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
}

void KxAboutViewController::viewDidAppear(bool) {
    // The view can appear again after the settings were on top of it. Clearing the item below
    // makes sure that it is opened once only.
    if (!itemIdToOpen_) return;
    const std::string item = *itemIdToOpen_;
    if (item == kItemShop && toysUrl_)
        openToys(false);
    else if (item == kItemWeb && websiteUrl_)
        openWebsite(false);
    else if (item == kItemHowToPlay)
        openHowToPlay(false);
    // Set even for an item that is unknown or has no address: close() reads it and then leaves out
    // the child-mode reminder.
    itemIdWasSpecified_ = true;
    itemIdToOpen_.reset();
}

// --- pages ---

void KxAboutViewController::openPage(const std::shared_ptr<KxAboutWebViewController>& page, bool animated) {
    auto weak = weakSelf(this);
    std::weak_ptr<KxAboutWebViewController> weakPage = page;
    // Leaving a page leaves the whole panel: the page goes without animation and, once it is gone,
    // close() runs. The block holds the panel weakly, so that a page does not keep its panel
    // alive.
    page->setOnCloseBlock([weak, weakPage] {
        auto self = weak.lock();
        if (!self) return;
        self->dismissViewController(false, foundation::bindWeak(weak, [](auto& s) { s.close(); }));
    });
    page_ = page;
    presentViewController(page, animated);
}

void KxAboutViewController::openToys(bool animated) {
    logTouchEvent("toys");
    if (!isInternetConnectionAvailable()) return showNoInternetDialog();
    auto page = KxAboutWebViewController::initWithTitle(text("Toys"));
    page->setWebTitleColor(webTitleColor_);
    page->setIsShopScreen(true);
    // Dereferencing relies on callers checking toysUrl_ first, as addBigButtons and viewDidAppear
    // do.
    page->loadUrl(*toysUrl_);
    openPage(page, animated);
}

void KxAboutViewController::openWebsite(bool animated) {
    logTouchEvent("website");
    if (!isInternetConnectionAvailable()) return showNoInternetDialog();
    auto page = KxAboutWebViewController::initWithTitle(text("My website"));
    page->setWebTitleColor(webTitleColor_);
    page->loadUrl(*websiteUrl_);
    openPage(page, animated);
}

void KxAboutViewController::openHowToPlay(bool animated) {
    logTouchEvent("howtoplay");
    auto page = KxAboutWebViewController::initWithTitle(text("How to play"));
    page->setIsAboutScreen(true);
    page->setWebTitleColor(webTitleColor_);
    page->setHtmlColor(htmlColor_);
    // The page comes from the app's own files, so no connection is asked for. If neither file
    // exists it opens without content, and one that cannot be read loads as empty text.
    if (auto path = pageResourcePath("about", KxAboutScreenHost::current()->currentAppID()))
        page->loadHTML(foundation::readFile(*path).valueOr(""), bundleBaseUrl());
    openPage(page, animated);
}

void KxAboutViewController::settingsPressed() {
    auto settings = KxAboutScreenHost::current()->makeSettingsViewController();
    auto* nav = navigationController();
    if (!settings || !nav) return;
    nav->pushViewController(settings, true);
    nav->setNavigationBarHidden(false, true);
}

void KxAboutViewController::logTouchEvent(const std::string& clicked) {
    KxAnalitics::event(kAnalyticsEvent, nlohmann::json{{"clicked", clicked}});
}

// --- the child-mode switch ---

bool KxAboutViewController::gateOnShow() const { return popUp_ && popUp_->window(); }

void KxAboutViewController::childModeChanged() {
    // Three cases need no gate: the switch was moved back to the stored mode, a gate is already
    // up, or close() has run.
    if (childModeSwitch_->isOn() == KxChildMode::isOn() || doNotShowParental_) return;
    auto host = KxAboutScreenHost::current();
    auto weak = weakSelf(this);
    auto gate = host->makeParentalGate({KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()},
                                       foundation::bindWeak(weak, [](auto& self, bool passed) {
                                           passed ? self.gateWaySuccess() : self.gateWayFailiure();
                                       }));
    if (!gate) {
        // No grown-up check to ask: nothing may change.
        childModeSwitch_->setOn(KxChildMode::isOn(), false);
        return;
    }
    doNotShowParental_ = true;
    popUp_ = KxVeilpane::initAndAddToKeyWindow();
    if (popUp_) popUp_->addSubviewAndCenterIt(gate, [] {});
}

void KxAboutViewController::removeGate() {
    if (popUp_) popUp_->removeFromSuperview();
    popUp_.reset();
    doNotShowParental_ = false;
}

void KxAboutViewController::gateWaySuccess() {
    // Success stores what the switch shows now, not what it showed when the gate opened.
    if (childModeSwitch_->isOn() != KxChildMode::isOn()) KxChildMode::set(childModeSwitch_->isOn());
    removeGate();
}

void KxAboutViewController::gateWayFailiure() {
    // Compared first because flipping a switch that already agrees with the stored mode would make
    // the two differ.
    if (childModeSwitch_->isOn() != KxChildMode::isOn()) childModeSwitch_->setOn(!childModeSwitch_->isOn(), false);
    removeGate();
}

// --- closing ---

void KxAboutViewController::close() {
    // While a gate is in the window the panel stays, since the gate's answer is delivered to the
    // panel only while that lives.
    if (gateOnShow()) return;
    doNotShowParental_ = true;
    logTouchEvent("close");
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // The reminder is asked for before the closing, and only when the panel was opened without an
    // item.
    if (KxChildMode::isOn() && !itemIdWasSpecified_) delegate->showInfoInstructionAlert();
    delegate->closeVandrelAbout();
}

// --- footer ---

bool KxAboutViewController::shouldStartLoad(web::WebView&, const net::URLRequest& request, web::NavigationType type) {
    // A tapped link goes out of the app and is cancelled here. Everything else must be let
    // through, the footer's own first load included, or the footer would stay blank.
    if (type == web::NavigationType::LinkClicked) {
        net::ExternalURL::open(request.url);
        return false;
    }
    return true;
}

void KxAboutViewController::didFinishLoad(web::WebView& webView) {
    // The script works on the loaded document, so it has to run after each load, not once at
    // set-up.
    if (!htmlColor_.empty()) webView.evaluateJavaScript(KxAboutWebViewController::linkColourScript(htmlColor_));
}
