/*
 * Sizes the button to its image and lays a wrapped caption over it, vertically centred in the
 * image's height and placed by the family's fixed x and width.
 */
#include "KxMarketing/UI/KxBigAboutButton.h"

#include <cmath>

#include "platform/foundation/DeviceProfile.h"

KxBigAboutButton::KxBigAboutButton(ui::Point point, ui::ImagePtr image, const std::string& title) {
    setExclusiveTouch(true);
    // The caption names the button.
    setAccessibilityLabel(title);
    // Read before the image is moved away below; without an image the button has no size.
    ui::Size size = image ? image->size() : ui::Size{};
    setImage(std::move(image));
    setFrame(ui::Rect(point, size));

    const CaptionLayout& c = foundation::DeviceProfile::current().isTablet() ? kCaptionTablet : kCaptionPhone;
    // Truncating keeps the caption on whole points: on a phone, a 65 point high image gives y 2,
    // not 2.5.
    caption_ = std::make_shared<KxLabel>(ui::Rect(c.x, std::trunc((size.height - c.height) / 2), c.width, c.height));
    caption_->setFont(ui::Font::boldSystemFont(c.fontSize));
    caption_->setBackgroundColor(ui::Color::clear());
    caption_->setTextColor(ui::Color::rgb255(50, 50, 50));
    caption_->setShadowOffset(ui::Size{0, 0});
    caption_->setText(title);
    caption_->setTextAlignment(ui::TextAlignment::Center);
    caption_->setNumberOfLines(0);
    caption_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    caption_->adjustFontSizeToFit();
    addSubview(caption_);
}
