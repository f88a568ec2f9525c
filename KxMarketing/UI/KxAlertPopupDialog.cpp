/*
 * Builds the popup from top to bottom in one pass: each part is placed from the frame of the part
 * above it, and the panel's height is settled last, once the texts are measured. The colours,
 * fonts and texts stored by the setters are read while showDialog() builds, so they have to be set
 * before it. The title label is built even without a title, because the subtitle and the buttons
 * take their position, font or shadow from it.
 */
#include "KxMarketing/UI/KxAlertPopupDialog.h"

#include <algorithm>

#include "KxMarketing/UI/KxUniversalResources.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace {

// Stretchable at its centre only: caps of half the size less one point.
ui::ImagePtr stretchAtCentre(const ui::ImagePtr& image) {
    if (!image) return image;
    ui::Size s = image->size();
    // A 40 by 20 image gets caps of 9 above and below and 19 at the sides, leaving the middle 2 by
    // 2 points to stretch. The bound of 0 keeps the caps of a tiny image from going negative.
    double v = std::max(0.0, s.height / 2 - 1), h = std::max(0.0, s.width / 2 - 1);
    return image->resizableImage(ui::EdgeInsets{v, h, v, h}, ui::ResizingMode::Stretch);
}

void styleText(KxLabel& label, ui::Color color) {
    label.setLineBreakMode(ui::LineBreakMode::WordWrap);
    label.setBackgroundColor(ui::Color::clear());
    label.setTextAlignment(ui::TextAlignment::Center);
    label.setShadowColor(ui::Color::black(60.0 / 255));
    label.setShadowOffset(ui::Size{0, 1});
    label.setTextColor(color);
    label.setNumberOfLines(0);
}

}  // namespace

KxAlertPopupDialog::KxAlertPopupDialog(std::optional<std::string> title, std::string subtitle)
    : title_(std::move(title)), subtitle_(std::move(subtitle)) {}

// Needs a dialog owned by a shared_ptr, for shared_from_this(), and a titleLabel_ that is already
// built, for its shadow offset. The button's target holds the dialog weakly because the dialog
// owns the button; a strong pointer would keep both alive.
std::shared_ptr<ui::Button> KxAlertPopupDialog::makeButton(const ui::ImagePtr& image, const ui::Rect& frame,
                                                           const std::string& title, const ui::Font& font,
                                                           void (KxAlertPopupDialog::*pressed)()) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setBackgroundImage(image);
    std::weak_ptr<KxAlertPopupDialog> weak = std::static_pointer_cast<KxAlertPopupDialog>(shared_from_this());
    b->addTarget(ui::ControlEvent::TouchDown,
                 foundation::bindWeak(weak, [pressed](auto& self, ui::Control&) { (self.*pressed)(); }));
    b->setTitle(title);
    b->titleLabel()->setFont(font);
    b->setTitleColor(buttonColor_);
    b->setTitleShadowColor(ui::Color::white(1.0, 0.0));
    b->titleLabel()->setShadowOffset(titleLabel_->shadowOffset());
    return b;
}

void KxAlertPopupDialog::showDialog() {
    bool tablet = foundation::DeviceProfile::current().isTablet();
    ui::ImagePtr panelImage = KxUniversalResources::universalImageNamed("general_popup.png");
    ui::ImagePtr lineImage = ui::Image::named("popup_lineSplitter.png");
    ui::ImagePtr buttonImage = KxUniversalResources::universalImageNamed("general_popup_button.png");
    const double W = ui::sizeOf(panelImage).width, H = ui::sizeOf(panelImage).height;
    const ui::Size buttonSize = ui::sizeOf(buttonImage);

    double startHeight = tablet ? kStartHeightTablet : kStartHeightPhone;
    setFrame(ui::Rect(0, 0, W, startHeight));
    background_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, W, startHeight));
    background_->setImage(stretchAtCentre(panelImage));
    background_->setUserInteractionEnabled(true);

    // Positions follow the panel image's size, not the starting height. With a 300 by 200 image
    // the title takes x 30, y 40, width 240 and height 40, which puts the subtitle at y 100;
    // without a title the height is 0 and the subtitle moves up to y 60.
    titleLabel_ = std::make_shared<KxLabel>(ui::Rect(0.1 * W, 0.1 * H + 20, 0.8 * W, title_ ? 0.2 * H : 0));
    titleLabel_->setFont(titleFont_.fontWithSize(tablet ? kTitleSizeTablet : kTitleSizePhone));
    styleText(*titleLabel_, textColor_);
    titleLabel_->setText(title_.value_or(""));
    titleLabel_->adjustFontSizeToFit();
    const ui::Rect titleFrame = titleLabel_->frame();

    line_ = std::make_shared<ui::ImageView>(
        ui::Rect(0, titleFrame.maxY(), titleFrame.width(), ui::sizeOf(lineImage).height));
    line_->setImage(stretchAtCentre(lineImage));
    line_->setCenter(ui::Point{background_->frame().width() / 2, line_->center().y});

    subtitleLabel_ = std::make_shared<KxLabel>(ui::Rect(titleFrame.x(), titleFrame.maxY() + 20, titleFrame.width(),
                                                        0.3 * background_->frame().height()));
    subtitleLabel_->setFont(textFont_.fontWithSize(tablet ? kSubtitleSizeTablet : kSubtitleSizePhone));
    styleText(*subtitleLabel_, textColor_);
    subtitleLabel_->setText(subtitle_);
    subtitleLabel_->adjustFontSizeToFit();
    subtitleLabel_->sizeToFit();
    // Fitting the label to its text can change its width, so it is centred again.
    subtitleLabel_->setCenter(ui::Point{background_->frame().width() / 2, subtitleLabel_->center().y});

    const ui::Font buttonFont = titleLabel_->font();
    ui::Rect first(titleFrame.x(), subtitleLabel_->frame().maxY() + 20, buttonSize.width, buttonSize.height);
    button1_ = makeButton(buttonImage, first, buttons_.empty() ? std::string() : buttons_[0], buttonFont,
                          &KxAlertPopupDialog::btn1Pressed);
    button2_.reset();
    // With no titles at all there is still one button, with an empty caption.
    if (buttons_.size() < 2) {
        button1_->setCenter(ui::Point{W / 2, button1_->center().y});
    } else {
        ui::Rect second(titleFrame.maxX() - buttonSize.width, first.y(), buttonSize.width, buttonSize.height);
        button2_ = makeButton(buttonImage, second, buttons_[1], buttonFont, &KxAlertPopupDialog::btn2Pressed);
    }

    addSubview(background_);
    if (title_) {
        addSubview(titleLabel_);
        addSubview(line_);
    }
    addSubview(subtitleLabel_);
    addSubview(button1_);
    if (button2_) addSubview(button2_);

    // Leaves half a button's height plus 10 points under the buttons: a button at y 180 that is 40
    // high gives a panel of 180 + 60 + 10 = 250.
    ui::Rect finalFrame(0, 0, W, button1_->frame().y() + 1.5 * button1_->frame().height() + 10);
    setFrame(finalFrame);
    background_->setFrame(finalFrame);

    KxPopupDialog::showDialog();
}
