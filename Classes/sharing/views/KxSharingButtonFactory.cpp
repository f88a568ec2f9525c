/*
 * Builds configured buttons whose size comes from their background image. The overloads funnel
 * into the one taking a text and two flags, which picks the plate, fonts, colours and insets; the
 * icon overload then adds an image view and widens the title insets, and the name-based ones load
 * the icon and fix the flags. Nothing is kept between calls, and placing the button and giving it
 * a target are left to the caller.
 */
#include "Classes/sharing/views/KxSharingButtonFactory.h"

#include <cmath>

#include "KxMarketing/UI/KxTitle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ImageView.h"

namespace {

double whole(double v) { return std::trunc(v); }

// Only the middle of the image stretches.
ui::ImagePtr stretchable(const ui::ImagePtr& image) {
    if (!image) return image;
    ui::Size s = image->size();
    // Caps of half the size less one leave a 2 by 2 point centre to stretch: a 40 by 20 image gets
    // 19 at the sides and 9 at top and bottom.
    double v = s.height / 2 - 1, h = s.width / 2 - 1;
    return image->resizableImage(ui::EdgeInsets{v, h, v, h}, ui::ResizingMode::Stretch);
}

}  // namespace

std::shared_ptr<ui::Button> KxSharingButtonFactory::buttonWithText(const std::string& text, bool isPlay,
                                                                   bool isSpecial) {
    bool tablet = foundation::isTablet();
    ui::ImagePtr background = ui::Image::named(tablet ? "share_button_ipad.png" : "share_button.png");
    if (isPlay) {
        ui::ImagePtr play = ui::Image::named(tablet ? "sharing_play_button_ipad.png" : "sharing_play_button.png");
        // A special Play button keeps the plain plate, and so does one whose Play image is
        // missing.
        if (play && !isSpecial) background = play;
        background = stretchable(background);
    }
    ui::Size size = background ? background->size() : ui::Size{};
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, whole(size.width), whole(size.height)));
    button->setBackgroundImage(background);
    // Gives 7 on phones and 11 on tablets, or 12 and 21 for the Play style.
    double side = (tablet ? 11 : 7) + (isPlay ? (tablet ? 10 : 5) : 0);
    button->setTitleEdgeInsets(ui::EdgeInsets{0, side, 0, side});
    ui::Label* title = button->titleLabel();
    title->setFont(ui::Font::boldSystemFont(tablet ? 24 : 18));
    title->setAdjustsFontSizeToFitWidth(true);
    title->setTextAlignment(ui::TextAlignment::Center);
    if (isPlay) {
        // A plate 101 wide becomes 185 on a phone (171.7 + 14, truncated) and 163 on a tablet
        // (141.4 + 22). The height stays, which is why the plate was made stretchable above.
        double w = tablet ? whole(size.width * 1.4 + 22) : whole(size.width * 1.7 + 14);
        ui::Rect f = button->frame();
        button->setFrame(ui::Rect(f.minX(), f.minY(), w, f.height()));
        button->setTitleColor(ui::Color::white());
        title->setFont(ui::Font::boldSystemFont(tablet ? 43 : 23));
        button->setTitle(foundation::asciiUpper(text));
        button->setTitleShadowColor(ui::Color::white(1.0, 0));
    } else {
        button->setTitleColor(isSpecial ? ui::Color::rgb255(49, 82, 113) : ui::Color::rgb255(50, 50, 50));
        button->setTitle(text);
        button->setTitleShadowColor(ui::Color::black(60.0 / 255));
    }
    title->setShadowOffset(ui::Size{0, 1});
    return button;
}

std::shared_ptr<ui::Button> KxSharingButtonFactory::buttonWithText(const std::string& text, ui::ImagePtr icon,
                                                                   bool isPlay, bool isSpecial) {
    auto button = buttonWithText(text, isPlay, isSpecial);
    bool tablet = foundation::isTablet();
    if (icon && (isPlay || isSpecial)) icon = KxTitle::tintImageWithcColor(icon, ui::Color::white());
    // Without an icon a zero-size image view is still added and tagged, so kIconTag is present on
    // buttons made by this overload.
    ui::Size is = icon ? icon->size() : ui::Size{};
    double x = whole((tablet ? 11 : 7) + (isPlay ? (tablet ? 10 : 5) : 0));
    double y = whole((button->frame().height() - is.height) / 2);
    auto iconView = std::make_shared<ui::ImageView>(ui::Rect(x, y, is.width, is.height));
    iconView->setImage(icon);
    iconView->setTag(kIconTag);
    button->addSubview(iconView);
    // Replaces the insets set by the text overload. A 30-point icon on a plain phone button covers
    // 7 to 37 and the title starts at 44; the same inset on the right keeps the title centred on
    // the whole button.
    double side = (tablet ? 22 : 14) + is.width;
    button->setTitleEdgeInsets(ui::EdgeInsets{0, side, 0, side});
    return button;
}

std::shared_ptr<ui::Button> KxSharingButtonFactory::buttonWithText(const std::string& text,
                                                                   const std::string& iconName) {
    return buttonWithText(text, ui::Image::named(iconName), false, false);
}

std::shared_ptr<ui::Button> KxSharingButtonFactory::playButtonWithText(const std::string& text,
                                                                       const std::string& iconName) {
    return buttonWithText(text, ui::Image::named(iconName), true, false);
}
