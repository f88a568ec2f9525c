/*
 * Builds a clear, screen-filling view with a centred picture that carries a button, an icon and a
 * message worded for the given state. The button leads to one delegate call; the timer started in
 * the constructor and a touch on the view lead to another. Both paths first check that the weakly
 * held delegate is alive and answers the call, then cancel pending calls, then tell it. Nothing
 * here removes the view: that is left to the delegate.
 */
#include "Classes/character/prompts/KxMicWarningPopup.h"

#include "Classes/character/prompts/KxPromptArt.h"
#include "Classes/character/prompts/KxPromptTexts.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/BindWeak.h"


namespace {

const char* const kAskText = "I need microphone access to hear you!";
const char* const kDeniedText = "I can\u2019t hear you! I need microphone access.";

}  // namespace

KxMicWarningPopup::KxMicWarningPopup(int state)
    : ui::View(ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight())),
      currentState_(state) {
    // The wording and the cross are chosen once, from the argument. A later setCurrentState
    // changes only what closePopup allows, not what is shown.
    const bool denied = state == kStateDenied;
    setBackgroundColor(ui::Color::clear());

    ui::ImagePtr panel = ui::Image::named("mic_push_popup.png");
    popup_ = std::make_shared<ui::ImageView>(panel);
    popup_->setCenter(bounds().center());
    popup_->setUserInteractionEnabled(true);
    const ui::Size ps = popup_->bounds().size;

    ui::ImagePtr buttonImage = ui::Image::named("mic_push_button.png");
    ui::Size bs = ui::sizeOf(buttonImage);
    // The frame is in the picture's own coordinates, so picture size minus button size puts the
    // button in its bottom right corner.
    button_ = std::make_shared<ui::Button>(ui::Rect(ps.width - bs.width, ps.height - bs.height, bs.width, bs.height));
    button_->setBackgroundImage(buttonImage);
    button_->setTitle(KxPromptTexts::localized(denied ? "FIX IT" : "OK"));
    button_->setTitleColor(ui::Color::rgb255(21, 126, 251));
    button_->titleLabel()->setFont(ui::Font::boldSystemFont(17));
    button_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button_->setTitleEdgeInsets(ui::EdgeInsets{0, 10, 0, 10});
    // A press that ends after the popup is gone does nothing.
    button_->addTarget(ui::ControlEvent::TouchUpInside,
                   foundation::bindWeak(weakFactory_.handle(), [](KxMicWarningPopup& popup, ui::Control&) { popup.buttonPressed(); }));

    icon_ = std::make_shared<ui::ImageView>(ui::Image::named("mic_character_icon.jpg"));
    icon_->setFrame(ui::Rect(6, 6, icon_->bounds().width(), icon_->bounds().height()));
    if (denied) {
        cross_ = std::make_shared<ui::ImageView>(ui::Image::named("mic_popup_cross.png"));
        cross_->setFrame(ui::Rect(6, 6, cross_->bounds().width(), cross_->bounds().height()));
    }

    const ui::Rect icon = icon_->frame();
    // The text column starts 10 points right of the icon and is only as tall as the icon, hence
    // the font fitting once the text is set.
    message_ = std::make_shared<KxLabel>(ui::Rect(icon.maxX() + 10, icon.y(), ps.width / 3, icon.height()));
    message_->setFont(ui::Font("HelveticaNeue-Light", 15));
    message_->setTextAlignment(ui::TextAlignment::Center);
    message_->setNumberOfLines(0);
    message_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    message_->setBackgroundColor(ui::Color::clear());
    message_->setText(KxPromptTexts::localized(denied ? kDeniedText : kAskText));
    message_->adjustFontSizeToFit();

    addSubview(popup_);
    popup_->addSubview(button_);
    popup_->addSubview(icon_);
    if (cross_) popup_->addSubview(cross_);
    popup_->addSubview(message_);

    // The call dies with the popup.
    performAfter(kCloseCallName, kCloseDelay, [this] { closePopup(); });
}

void KxMicWarningPopup::buttonPressed() {
    auto d = delegate_.lock();
    if (!d || !d->answersMicPopupButtonPressed()) return;
    // The delegate may drop its last reference to the popup inside the call; this one keeps the
    // object alive until the method returns.
    auto keep = weak_from_this().lock();
    // Cancelled before the delegate is told, so that the timed close cannot follow a press already
    // reported.
    cancelAllCalls();
    d->micPopupButtonPressed();
}

void KxMicWarningPopup::closePopup() {
    // In state 0 the timer and touches both end here, so neither can dismiss the first question.
    if (currentState_ != kStateDenied) return;
    auto d = delegate_.lock();
    if (!d || !d->answersCloseMicPopup()) return;
    auto keep = weak_from_this().lock();
    cancelAllCalls();
    d->closeMicPopup();
}

void KxMicWarningPopup::touchesBegan(const ui::TouchSet&, const ui::Event&) { closePopup(); }
