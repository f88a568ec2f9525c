/*
 * Builds a message view from up to three layers: an optional image, the label and a clear button.
 * The button is added last, so it lies on top and takes the touches. Its tap leads to closeMe,
 * which removes the view and then tells the delegate.
 */
#include "KxMarketing/UI/KxTapAlertView.h"

#include <cmath>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Control.h"

KxTapAlertView::KxTapAlertView(const ui::Rect& frame, const std::string& message, ui::ImagePtr backImage,
                               std::optional<ui::Color> textColor, ui::Point textOffset)
    : ui::View(frame) {
    ui::Rect base = frame;
    if (backImage) {
        background_ = std::make_shared<ui::ImageView>(backImage);
        centerView(*background_, frame);
        addSubview(background_);
        base = background_->frame();
    }
    bool tablet = foundation::DeviceProfile::current().isTablet();
    // The text gets 90 % of the image, or of the whole frame without one: an image 200 wide gives
    // a label 180 wide.
    label_ = std::make_shared<ui::Label>(
        ui::Rect(base.x(), base.y(), std::round(0.9 * base.width()), std::round(0.9 * base.height())));
    label_->setText(message);
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setFont(ui::Font::boldSystemFont(tablet ? kMessageFontSizeTablet : kMessageFontSizePhone));
    label_->setNumberOfLines(3);
    label_->setBackgroundColor(ui::Color::clear());
    label_->setTextColor(textColor.value_or(ui::Color::white()));
    centerView(*label_, frame);
    // The offset is applied after the centring, which would otherwise overwrite it.
    label_->setCenter(label_->center() + textOffset);
    addSubview(label_);

    button_ = std::make_shared<ui::Button>(frame);
    button_->setBackgroundColor(ui::Color::clear());
    // The button covers the message: it reads as the message (and a touch
    // script names it by its words).
    button_->setAccessibilityLabel(message);
    // The button's superview is this view for as long as this view lives.
    button_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control& sender) {
        if (sender.superview() == this) closeMe();
    });
    addSubview(button_);
}

void KxTapAlertView::centerView(ui::View& view, const ui::Rect& frame) {
    ui::Size s = view.frame().size;
    // Only the size of `frame` counts, since the result is in the parent's own coordinates. A view
    // 181 wide in 320 gets x 70, rounded from 69.5.
    view.setFrame(ui::Rect(std::round((frame.width() - s.width) / 2), std::round((frame.height() - s.height) / 2),
                           s.width, s.height));
}

void KxTapAlertView::closeMe() {
    // Leaving the superview may drop the last other reference, and the delegate call below still
    // needs the object.
    auto keep = shared_from_this();
    removeFromSuperview();
    if (auto d = delegate_.lock()) d->tapAlertViewDidClose(*this);
}
