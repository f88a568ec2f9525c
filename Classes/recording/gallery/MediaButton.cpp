/*
 * Makes a button whose size comes from its skin image, or is 60 x 25 (120 x 50 on tablets) without
 * it; title, action and superview are left to the caller.
 */
#include "Classes/recording/gallery/MediaButton.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"

std::shared_ptr<ui::Button> MediaButton::customMediaButtonAtPosition(const ui::Point& point) {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    auto image = ui::Image::named(tablet ? "mediaOkButtonIpad.png" : "mediaOkButton.png");
    const ui::Size size = image ? image->size() : (tablet ? ui::Size{120, 50} : ui::Size{60, 25});
    auto button = std::make_shared<ui::Button>(ui::Rect(point.x, point.y, size.width, size.height));
    if (image) button->setBackgroundImage(image);
    button->setTitleColor(ui::Color::black());
    return button;
}
