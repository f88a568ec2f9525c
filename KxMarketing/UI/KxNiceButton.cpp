/*
 * Builds ready-made buttons out of named images and labels. The device family picks the margins,
 * font sizes and background images; artwork and measured text then give most of the frames. The
 * titled icon button uses the button's own title label, while the caption, stretchable and link
 * buttons lay a separate label on top as a subview. The link builder completes its label before
 * passing it to setLabelUnderline, which measures the text it finds there.
 */
#include "KxMarketing/UI/KxNiceButton.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {


// Cuts toward zero, not down: 10.7 becomes 10 and -10.7 becomes -10.
double whole(double v) { return std::trunc(v); }

// A one-line label that shrinks its font to its width, down to 8 pt.
void shrinkToWidth(ui::Label& label, double fontSize) {
    label.setAdjustsFontSizeToFitWidth(true);
    // The limit is a share of the full size, not a point size: 8 / 18 is about 0.44 for the phone
    // title and 8 / 24 about 0.33 on tablets. fontSize must not be 0.
    label.setMinimumScaleFactor(8.0 / fontSize);
}

}  // namespace

std::shared_ptr<KxNiceButton> KxNiceButton::buttonWithText(const std::string& title, const std::string& iconName,
                                                           ui::Point point) {
    bool tablet = foundation::isTablet();
    double m = tablet ? kIconMarginTablet : kIconMarginPhone;
    double fontSize = tablet ? kTitleFontTablet : kTitleFontPhone;
    ui::ImagePtr icon = iconName.empty() ? nullptr : ui::Image::named(iconName);
    ui::ImagePtr background = ui::Image::named(tablet ? "niceButtonIpad.png" : "niceButton.png");
    ui::Size bs = ui::sizeOf(background);

    auto b = std::make_shared<KxNiceButton>(
        ui::Rect(whole(point.x), whole(point.y), whole(bs.width), whole(bs.height)));
    b->setBackgroundImage(background);
    if (icon) {
        ui::Size is = icon->size();
        // The icon is centred vertically on the background: 45 points high with a 30-point icon
        // gives 7.5, cut to 7.
        auto iconView = std::make_shared<ui::ImageView>(
            ui::Rect(m, whole((bs.height - is.height) / 2), whole(is.width), whole(is.height)));
        iconView->setImage(icon);
        b->addSubview(iconView);
        // The inset is the same on both sides although the icon is on the left, so the title stays
        // centred on the whole button. On a phone a 30-point icon gives 10 + 30 = 40 points left
        // and right.
        b->setTitleEdgeInsets(ui::EdgeInsets{0, m + is.width, 0, m + is.width});
    }
    b->setTitleColor(ui::Color::black());
    ui::Label* t = b->titleLabel();
    t->setTextAlignment(ui::TextAlignment::Center);
    t->setFont(ui::Font::boldSystemFont(fontSize));
    shrinkToWidth(*t, fontSize);
    b->setTitleShadowColor(ui::Color::white());
    b->setTitleShadowColor(ui::Color::darkGray(), ui::ControlState::Highlighted);
    t->setShadowOffset(ui::Size{0, 1});
    b->setTitle(title);
    return b;
}

std::shared_ptr<KxNiceButton> KxNiceButton::buttonWithText(const std::string& caption,
                                                           const std::string& bigIconName) {
    bool tablet = foundation::isTablet();
    ui::ImagePtr icon = bigIconName.empty() ? nullptr : ui::Image::named(bigIconName);
    auto b = std::make_shared<KxNiceButton>();
    b->setImage(icon);
    // Keeps the icon at the upper edge, which leaves the lower part of the frame free for the
    // caption.
    b->setContentVerticalAlignment(ui::ContentVerticalAlignment::Top);

    ui::Font font = ui::Font::systemFont(tablet ? kCaptionFontTablet : kCaptionFontPhone);
    ui::Size ts = ui::text::sizeWithFont(caption, font);
    ui::Size is = ui::sizeOf(icon);
    // Wide enough for the wider of the two and as high as both together: a 57 x 57 icon with a 70
    // x 15 caption gives 70 x 72. The origin is (0, 0), so the caller has to place the button.
    b->setFrame(ui::Rect(0, 0, whole(std::max(is.width, ts.width)), whole(is.height + ts.height)));

    // Starts where the icon ends; the narrower caption is centred, so 40 points of text under a
    // 57-point icon start at 8.5, cut to 8.
    auto label = std::make_shared<ui::Label>(ui::Rect(whole((b->frame().width() - ts.width) / 2), whole(is.height),
                                                      whole(ts.width), whole(ts.height)));
    label->setText(caption);
    label->setTextColor(ui::Color::white());
    label->setShadowColor(ui::Color::gray());
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(font);
    label->setTextAlignment(ui::TextAlignment::Center);
    b->addSubview(label);
    return b;
}

std::shared_ptr<KxNiceButton> KxNiceButton::buttonWithExpandableText(const std::string& title,
                                                                     const ui::Rect& frame) {
    bool tablet = foundation::isTablet();
    double fontSize = tablet ? kTitleFontTablet : kTitleFontPhone;
    ui::ImagePtr background = ui::Image::named(tablet ? "niceButtonResizableIpad.png" : "niceButtonResizable.png");
    // The left cap keeps its shape while the image widens. The top cap can be 0 because the button
    // takes the image's own height.
    if (background)
        background = background->stretchableImage(tablet ? kResizableLeftCapTablet : kResizableLeftCapPhone, 0);

    // The height of the given frame is not used; the background decides it.
    auto b = std::make_shared<KxNiceButton>(
        ui::Rect(frame.x(), frame.y(), frame.width(), ui::sizeOf(background).height));
    b->setBackgroundImage(background);

    // Leaves 10 points free at either end, so a 200-point button gives its title 180 points before
    // the font starts to shrink.
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 0, b->frame().width() - 20, b->frame().height()));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::boldSystemFont(fontSize));
    label->setBackgroundColor(ui::Color::clear());
    shrinkToWidth(*label, fontSize);
    label->setTextColor(ui::Color::black());
    label->setShadowColor(ui::Color::white());
    label->setShadowOffset(ui::Size{0, 1});
    label->setText(title);
    b->addSubview(label);
    return b;
}

std::shared_ptr<ui::Label> KxNiceButton::setLabelUnderline(const std::shared_ptr<ui::Label>& label) {
    if (!label) return label;
    ui::Size lb = label->bounds().size;
    // Measures the label as it is now, so text, font, bounds, line break mode and alignment must
    // be set before the call. The line added below does not follow later changes.
    ui::Size ts = ui::text::sizeWithFont(label->text(), label->font(), lb, label->lineBreakMode());
    double u = whole(ts.width * 1.05);
    double x0 = 0;
    // x0 is the left edge of the text inside the label; an alignment other than centre or right
    // keeps it at 0.
    if (label->textAlignment() == ui::TextAlignment::Center) x0 = (lb.width - ts.width) / 2;
    else if (label->textAlignment() == ui::TextAlignment::Right) x0 = lb.width - ts.width;
    // Half of the extra width goes to the left of the text. For 100 points of text centred in a
    // 200-point label, u is 105 and x0 is 50, so the line starts at 48 and ends at 153.
    auto line = std::make_shared<ui::View>(
        ui::Rect(whole(x0 - whole((u - ts.width) / 2)), whole(ts.height), u, 1));
    line->setBackgroundColor(label->textColor());
    label->addSubview(line);
    return label;
}

std::shared_ptr<KxNiceButton> KxNiceButton::buttonLinkWithExpandableText(const std::string& text,
                                                                         const ui::Rect& frame) {
    return buttonLinkWithExpandableText(text, frame, ui::Color::rgb255(49, 82, 113));
}

std::shared_ptr<KxNiceButton> KxNiceButton::buttonLinkWithExpandableText(const std::string& text,
                                                                         const ui::Rect& frame, ui::Color color) {
    double fontSize = foundation::isTablet() ? kLinkFontTablet : kLinkFontPhone;
    auto b = std::make_shared<KxNiceButton>(frame);
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 0, frame.width() - 20, frame.height()));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::boldSystemFont(fontSize));
    label->setBackgroundColor(ui::Color::clear());
    shrinkToWidth(*label, fontSize);
    label->setTextColor(color);
    label->setText(text);
    label->setShadowOffset(ui::Size{0, 1});
    // Has to come after the font, text and colour, since the line takes its width and colour from
    // them.
    setLabelUnderline(label);
    // The line may be wider than the label: 180 points of text in a 180-point label give a
    // 189-point line starting at -4, whose ends would be cut off with clipping on.
    label->setClipsToBounds(false);
    b->addSubview(label);
    return b;
}
