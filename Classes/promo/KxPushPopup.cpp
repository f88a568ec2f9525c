/*
 * Builds its whole view tree once, in init: a centred panel whose rows and arrows are stacked
 * downwards by a running y, with the button pinned to the bottom right corner. The panel height is
 * fixed, so the rows do not push the button down. The button and a touch on the view both end in
 * closePopup, which leaves the removal to the delegate when there is one.
 */
#include "Classes/promo/KxPushPopup.h"

#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace {

// The frame is as high as the row's icon, so a long translation has to wrap or shrink to fit: zero
// lines means no limit on their number.
std::shared_ptr<KxLabel> rowLabel(const std::string& text, ui::Rect frame) {
    auto label = std::make_shared<KxLabel>(frame);
    label->setFont(ui::Font("HelveticaNeue-Light", 20));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setNumberOfLines(0);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setText(text);
    return label;
}

}  // namespace

// build runs after the shared pointer exists because it calls shared_from_this, which cannot work
// inside the constructor.
std::shared_ptr<KxPushPopup> KxPushPopup::init() {
    std::shared_ptr<KxPushPopup> popup(new KxPushPopup());
    popup->build();
    return popup;
}

KxPushPopup::KxPushPopup()
    : ui::View(ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight())) {
    setBackgroundColor(ui::Color::clear());
}

// Without a mask the image comes back unmasked; without an image the result is null.
ui::ImagePtr KxPushPopup::maskImage(const ui::ImagePtr& image, const ui::ImagePtr& mask) {
    if (!image || !mask) return image;
    return image->masked(*mask);
}

void KxPushPopup::build() {
    auto background = ui::Image::named("mic_push_popup.png");
    const ui::Size bs = ui::sizeOf(background, {280, 132});
    // The insets leave a small patch in the middle to stretch, so the corners keep their shape. An
    // image of 280 by 132 gets insets of 65 and 139, which leaves 2 by 2.
    if (background)
        background = background->resizableImage({bs.height / 2 - 1, bs.width / 2 - 1, bs.height / 2 - 1, bs.width / 2 - 1},
                                                 ui::ResizingMode::Stretch);
    panel_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, bs.width, kPanelHeight));
    panel_->setImage(background);
    panel_->setUserInteractionEnabled(true);
    panel_->setCenter({bounds().width() / 2, bounds().height() / 2});

    const double width = bs.width;
    double y = kMargin;
    // Places one icon with its label and moves y below them. With a 40 by 40 icon in a 280 wide
    // panel the label starts at x 82 and is 168 wide, and y grows by 48. The lambdas capture y by
    // reference, so the order of the calls below is the order on screen.
    auto addRow = [&](const ui::ImagePtr& icon, const std::string& text) {
        const ui::Size is = ui::sizeOf(icon, {40, 40});
        auto iv = std::make_shared<ui::ImageView>(ui::Rect(kMargin, y, is.width, is.height));
        iv->setImage(icon);
        panel_->addSubview(iv);
        const double x = kMargin + is.width + kLabelGap;
        panel_->addSubview(rowLabel(text, ui::Rect(x, y, width - x - kMargin, is.height)));
        y += is.height + 8;
    };
    auto addArrow = [&] {
        auto arrow = ui::Image::named("mic_push_popup_arrow.png");
        const ui::Size as = ui::sizeOf(arrow, {12, 14});
        auto av = std::make_shared<ui::ImageView>(ui::Rect(kMargin + 14, y, as.width, as.height));
        av->setImage(arrow);
        panel_->addSubview(av);
        y += as.height + 8;
    };
    addRow(ui::Image::named("mic_push_settings_icon.png"), foundation::localizedString("Settings"));
    addArrow();
    addRow(ui::Image::named("push_popup_push_icon.png"), foundation::localizedString("Notification Center"));
    addArrow();
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    auto icon = maskImage(ui::Image::named(tablet ? "Icon-76.png" : "Icon-60.png"),
                          ui::Image::named("mic_push_appicon_mask.png"));
    // A bundle without a display name gives a row with the icon and an empty label.
    auto name = foundation::Bundle::main().info().value("CFBundleDisplayName", std::string());
    addRow(icon, name);
    // Optional: without the picture nothing else moves, as the button's place does not depend on
    // y.
    if (auto illustration = ui::Image::named("push_popup_push_settings_images.png")) {
        auto iv = std::make_shared<ui::ImageView>(illustration);
        iv->setFrame(ui::Rect(kMargin, y, illustration->size().width, illustration->size().height));
        panel_->addSubview(iv);
    }

    auto buttonImage = ui::Image::named("mic_push_button.png");
    const ui::Size bsz = ui::sizeOf(buttonImage, {100, 36});
    ok_ = std::make_shared<ui::Button>(ui::Rect(width - bsz.width, kPanelHeight - bsz.height, bsz.width, bsz.height));
    if (buttonImage) ok_->setBackgroundImage(buttonImage);
    ok_->setTitle(foundation::localizedString("OK"));
    ok_->setTitleColor(ui::Color::rgb(0.082, 0.494, 0.984, 1));
    ok_->titleLabel()->setFont(ui::Font::boldSystemFont(17));
    ok_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    ok_->setTitleEdgeInsets({0, 10, 0, 10});
    // The button belongs to the popup, so a strong pointer in its handler would form a cycle and
    // keep both alive.
    std::weak_ptr<KxPushPopup> weak = std::static_pointer_cast<KxPushPopup>(shared_from_this());
    ok_->addTarget(ui::ControlEvent::TouchUpInside,
                   foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.closePopup(); }));
    panel_->addSubview(ok_);
    addSubview(panel_);
}

void KxPushPopup::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    // Closing may release the last owner, and the base class call below still needs the object.
    auto keep = shared_from_this();
    closePopup();
    ui::View::touchesBegan(touches, event);
}

void KxPushPopup::closePopup() {
    cancelAllCalls();
    if (auto d = delegate_.lock()) {
        d->closePushRegFixItPopup();
        return;
    }
    // Nobody would ever take it away: it goes by itself.
    removeFromSuperview();
}
