/*
 * Slides a banner with the grid's update link into a view, at most once until the state is reset.
 * The show call checks the link, the state and the network, has the banner made and built, then
 * animates it in. From there a tap ends in getIt() and the lifetime timer in close(); both take
 * the banner off its view and release it from the shared BannerState. The state's shown flag
 * outlives the banner, which is what stops a second showing.
 */
#include "KxMarketing/News/KxUpdateAppBanner.h"

#include <cmath>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxUtilsImages.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"

namespace {

// The process's banner, kept in the app context.
struct BannerState {
    // Stays true after the banner has closed; resetUpdateBannerShown() is what clears it.
    bool shown = false;
    KxUpdateAppBanner::Ptr current;
    // When set, it replaces the opening of the link on a tap. It is kept across banners.
    KxUpdateAppBanner::ConfirmBlock confirm;
};

BannerState& bannerState() { return foundation::Context::current().object<BannerState>(); }


// By name, else under the library's resource folder.
ui::ImagePtr skin(const std::string& phone, const std::string& tablet) {
    const std::string name = foundation::isTablet() ? tablet : phone;
    if (auto image = ui::Image::named(name)) return image;
    // May be null as well; build() then lays the part out with a size of zero.
    return ui::Image::named("KxResources.bundle/updateBanner/" + name);
}

ui::ImagePtr appIcon() {
    const bool tablet = foundation::isTablet();
    if (auto icon = KxUtilsImages::imageNamediOS8ScaleFix(tablet ? "Icon-Small-50@2x.png" : "Icon-Small-50.png"))
        return icon;
    if (KxUtils::isRetinaDisplay()) {
        for (const char* name : tablet ? std::vector<const char*>{"AppIcon60x60@3x.png", "AppIcon50x50@2x~ipad.png"}
                                       : std::vector<const char*>{"AppIcon57x57@2x.png"})
            if (auto icon = KxUtilsImages::imageNamediOS8ScaleFix(name)) return icon->withScale(2.0);
        // A retina display stops here, so the names below are not tried for it. With no icon
        // found, the banner's icon view is given a null image.
        return nullptr;
    }
    return KxUtilsImages::imageNamediOS8ScaleFix(tablet ? "AppIcon50x50@2x~ipad.png" : "AppIcon57x57.png");
}

}  // namespace

bool KxUpdateAppBanner::showUpdateBannerOnView(ui::View& view, bool swap, double topOffset, double delay) {
    return showUpdateBannerOnView(view, swap, topOffset, delay, nullptr);
}

bool KxUpdateAppBanner::showUpdateBannerOnView(ui::View& view) {
    // In landscape the banner is centred by the view's height instead of its width, which is what
    // swap selects.
    const auto o = ui::Application::shared().statusBarOrientation();
    const bool landscape = o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight;
    return showUpdateBannerOnView(view, landscape, 0, kDefaultDelay, nullptr);
}

// Returns true when this call put up a new banner. A false answer can still have an effect: a
// banner already on this view is brought to the front.
bool KxUpdateAppBanner::showUpdateBannerOnView(ui::View& view, bool swap, double topOffset, double delay,
                                               const AppIconBlock& appIconBlock) {
    auto& s = bannerState();
    auto& grid = KxAppsGrid::sharedAppsGrid();
    const Text link = grid.updateUrl();
    bool shown = false;
    // A refusal for a missing link or no network leaves the shown flag alone, so a later call can
    // still succeed.
    if (link && !link->empty() && !s.shown && KxReachabilityObserver::sharedObserver().hasInternetReachability()) {
        ui::ImagePtr icon = appIconBlock ? appIconBlock(grid.updateIcon()) : nullptr;
        // The zero width and height are placeholders; build() sets the size from the background
        // image and keeps the origin.
        auto banner = initWithFrame(ui::Rect(0, topOffset, 0, 0), *link, grid.updateTitle(), grid.updateAction(), icon);
        s.current = banner;
        s.shown = true;
        // The banner is centred along this length: with 320 and a banner 300 wide, x becomes 10.
        const double reference = swap ? view.bounds().height() : view.bounds().width();
        ui::Rect target = banner->frame();
        target.origin.x = (reference - target.width()) / 2;
        ui::Rect start = target;
        // This puts the start just above the view's top edge. With an offset of 20 and a height of
        // 80, y is 20 - (20 + 80) = -80.
        start.origin.y -= target.y() + target.height();
        banner->setFrame(start);
        // Taps are ignored while the banner waits and slides; the completion below turns them on
        // again.
        banner->setUserInteractionEnabled(false);
        view.addSubview(banner);
        std::weak_ptr<KxUpdateAppBanner> weak = banner;
        ui::AnimationOptions options;
        options.curve = ui::AnimationCurve::EaseIn;
        ui::View::animate(
            kSlideDuration, delay, options, [banner, target] { banner->setFrame(target); },
            foundation::bindWeak(weak, [](auto& b, bool) { b.setUserInteractionEnabled(true); }));
        shown = true;
    }
    // Runs for an older banner too, so views added since then do not cover it. The superview test
    // skips a banner that sits on another view.
    if (s.current && s.current->superview() == &view) view.bringSubviewToFront(s.current.get());
    return shown;
}

bool KxUpdateAppBanner::removeUpdateBanner() {
    // A copy of the pointer, because close() resets the one in the state.
    auto current = bannerState().current;
    if (!current) return false;
    current->close();
    return true;
}

void KxUpdateAppBanner::resetUpdateBannerShown() {
    // Closing leaves the shown flag set, so it is cleared separately to let the next show call
    // through.
    removeUpdateBanner();
    bannerState().shown = false;
}

KxUpdateAppBanner::Ptr KxUpdateAppBanner::getUpdateBannerView() { return bannerState().current; }

void KxUpdateAppBanner::setUpdateLinkOpenConfirmBlock(ConfirmBlock block) { bannerState().confirm = std::move(block); }

void KxUpdateAppBanner::openUpdateLink() {
    // The link is read from the grid at the time of the tap, so a grid updated since the showing
    // decides where it leads.
    const Text link = KxAppsGrid::sharedAppsGrid().updateUrl();
    if (link && !link->empty()) KxHttpProxyHelper::openOutsideLink(*link, "Update banner");
}

KxUpdateAppBanner::Ptr KxUpdateAppBanner::initWithFrame(const ui::Rect& frame, const std::string& link,
                                                        const Text& title, const Text& action, ui::ImagePtr icon) {
    // Made in two steps because build() uses weak_from_this(), which yields nothing until a shared
    // pointer owns the banner.
    auto banner = std::make_shared<KxUpdateAppBanner>(frame, link);
    banner->build(title, action, std::move(icon));
    return banner;
}

KxUpdateAppBanner::KxUpdateAppBanner(const ui::Rect& frame, std::string link) : ui::Control(frame), link_(std::move(link)) {}

KxUpdateAppBanner::~KxUpdateAppBanner() = default;

// Lays everything out from the sizes of the skin images, with k() choosing between phone and
// tablet measures. The order of adding is the stacking order, so the touch button comes last.
void KxUpdateAppBanner::build(const Text& title, const Text& action, ui::ImagePtr icon) {
    const bool tablet = foundation::isTablet();
    auto k = [tablet](double phone, double pad) { return tablet ? pad : phone; };
    auto bg = skin("updatebanner_bg.png", "updatebanner_bg_ipad.png");
    auto buttonImage = skin("updatebanner_button.png", "updatebanner_button_ipad.png");
    auto arrow = skin("updatebanner_arrow.png", "updatebanner_arrow_ipad.png");
    const ui::Size bgSize = bg ? bg->size() : ui::Size{};
    setFrame(ui::Rect(frame().origin, bgSize));

    background_ = std::make_shared<ui::ImageView>(bg);
    background_->setFrame(ui::Rect({0, 0}, bgSize));
    addSubview(background_);

    // Reached when the caller gave no icon block, or the block returned null.
    if (!icon) icon = appIcon();
    const ui::Rect iconFrame(k(17, 36), k(15, 28), k(50, 100), k(50, 100));
    iconView_ = std::make_shared<ui::ImageView>(iconFrame);
    iconView_->setImage(icon);
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    iconView_->setClipsToBounds(true);
    iconView_->setCornerRadius(k(11, 22));
    addSubview(iconView_);

    const ui::Size buttonSize = buttonImage ? buttonImage->size() : ui::Size{};
    buttonImage_ = std::make_shared<ui::ImageView>(buttonImage);
    // Centred on the bottom edge: a 120 x 30 button on a 300 x 80 background goes to x 90, y 50.
    buttonImage_->setFrame(ui::Rect((bgSize.width - buttonSize.width) / 2, bgSize.height - buttonSize.height,
                                    buttonSize.width, buttonSize.height));
    addSubview(buttonImage_);
    const ui::Size arrowSize = arrow ? arrow->size() : ui::Size{};
    arrow_ = std::make_shared<ui::ImageView>(arrow);
    arrow_->setFrame(ui::Rect({0, 0}, arrowSize));
    buttonImage_->addSubview(arrow_);
    // The label takes what the arrow leaves: on a phone, a button 120 wide with an arrow of 20
    // gives 120 - 20 - 5 = 95.
    actionLabel_ = std::make_shared<ui::Label>(ui::Rect(arrowSize.width, 0, buttonSize.width - arrowSize.width - k(5, 10),
                                                        buttonSize.height - k(8, 12)));
    actionLabel_->setText(action.value_or(foundation::localizedString(kDefaultAction)));
    actionLabel_->setFont(ui::Font::boldSystemFont(k(20, 40)));
    actionLabel_->setTextColor(ui::Color::black());
    actionLabel_->setBackgroundColor(ui::Color::clear());
    actionLabel_->setTextAlignment(ui::TextAlignment::Center);
    actionLabel_->setAdjustsFontSizeToFitWidth(true);
    buttonImage_->addSubview(actionLabel_);

    // On a phone this is 17 + 50 + 9 = 76, so on a background 300 wide the title gets 300 - 76 -
    // 17 = 207.
    const double left = std::floor(iconFrame.x() + iconFrame.width() + k(9, 19));
    titleLabel_ = std::make_shared<ui::Label>(
        ui::Rect(left, k(5, 10), bgSize.width - left - k(17, 36), bgSize.height / 2));
    titleLabel_->setText(title.value_or(foundation::localizedString(kDefaultTitle)));
    titleLabel_->setFont(ui::Font::boldSystemFont(k(25, 50)));
    titleLabel_->setTextColor(ui::Color::white());
    titleLabel_->setShadowColor(ui::Color::black());
    titleLabel_->setShadowOffset(ui::Size{1, 1});
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(titleLabel_);

    touchButton_ = std::make_shared<ui::Button>(ui::Rect({0, 0}, bgSize));
    // The transparent button is read out (and found by touch scripts) by
    // the caption drawn under it.
    touchButton_->setAccessibilityLabel(actionLabel_->text());
    // The banner owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and keep the banner alive.
    std::weak_ptr<ui::View> weak = weak_from_this();
    touchButton_->addTarget(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<KxUpdateAppBanner>(weak.lock())) self->getIt();
    });
    addSubview(touchButton_);

    // The lifetime runs from building, so the delay before the slide counts against it. getIt()
    // and close() cancel the call by the same name.
    performAfter("close", kLifetime, [this] { close(); });
}

void KxUpdateAppBanner::getIt() {
    // Leaving the superview and resetting the state can drop the last owners, so this keeps the
    // object alive to the end of the method.
    auto keep = std::static_pointer_cast<KxUpdateAppBanner>(shared_from_this());
    cancelPrevious("close");
    auto& s = bannerState();
    if (s.confirm)
        s.confirm();
    else
        openUpdateLink();
    removeFromSuperview();
    // The confirm block runs first and may have changed the state, so the pointer is cleared just
    // when it still names this banner.
    if (s.current.get() == this) s.current.reset();
}

// Reached from the timer and from removeUpdateBanner(). It leaves the shown flag set, so a banner
// that timed out does not come back by itself.
void KxUpdateAppBanner::close() {
    auto keep = std::static_pointer_cast<KxUpdateAppBanner>(shared_from_this());
    cancelPrevious("close");
    removeFromSuperview();
    auto& s = bannerState();
    if (s.current.get() == this) s.current.reset();
}
