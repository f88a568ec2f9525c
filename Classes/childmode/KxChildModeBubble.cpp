/*
 * Shows the child-mode switch in a speech bubble and lets a change through only after a parental
 * gate. Moving the switch opens the gate in a pop-up and pauses the delegate's animations; the
 * gate's answer either writes the switch state to the application delegate or moves the switch
 * back. Both answers remove the pop-up, allow a new gate and resume the animations. The delegate
 * is held weakly, so each call to it checks that it still exists.
 */
#include "Classes/childmode/KxChildModeBubble.h"

#include <cmath>
#include <cstdlib>

#include "Classes/character/prompts/KxPromptTexts.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

// Child mode as the application delegate has it; none without a delegate.
std::optional<bool> appChildMode() {
    auto app = PurrvoAppDelegate::getDelegate();
    if (!app) return std::nullopt;
    return app->childMode();
}

}  // namespace

std::shared_ptr<KxChildModeBubble> KxChildModeBubble::initWithDelegate(
    std::weak_ptr<KxChildModeBubbleDelegate> delegate) {
    auto bubble = std::make_shared<KxChildModeBubble>();
    bubble->delegate_ = std::move(delegate);
    // Kept out of the constructor because build calls shared_from_this, which needs an owning
    // shared pointer to exist.
    bubble->build();
    return bubble;
}

KxChildModeBubble::~KxChildModeBubble() {
    // A gate left open would answer nobody: it goes with the bubble.
    if (popUp_) popUp_->removeFromSuperview();
}

void KxChildModeBubble::build() {
    const auto& device = foundation::DeviceProfile::current();
    const bool tablet = device.isTablet();
    // The version as a number: its leading digits and point; 0 when none.
    const double version = std::strtod(device.systemVersion.c_str(), nullptr);
    const double extra = version < 5 ? kOldSystemExtraWidth : 0;

    ui::ImagePtr image = ui::Image::named(tablet ? "childlock_bubble_ipad.png" : "childlock_bubble.png");
    const ui::Size ps = image ? image->size() : ui::Size{};

    auto container = std::make_shared<ui::Control>(ui::Rect(0, 0, ps.width + extra, ps.height));
    addSubview(container);
    picture_ = std::make_shared<ui::ImageView>(image);
    picture_->setFrame(ui::Rect(0, 0, ps.width + extra, ps.height));
    container->addSubview(picture_);
    setFrame(ui::Rect(0, 0, picture_->frame().width(), picture_->frame().height()));

    const double m = tablet ? 30 : 10, v = tablet ? 14 : 7;
    switch_ = std::make_shared<ui::Switch>();
    const ui::Size sw = switch_->sizeThatFits({});
    // The switch sits at the right edge with margin m. On a phone with a picture 200 wide, a
    // switch 50 wide and no extra width, it starts at 200 - 50 - 10 = 140.
    switch_->setFrame(ui::Rect(std::trunc(extra + ps.width - sw.width - m), std::trunc((ps.height - sw.height) * 0.5),
                               sw.width, sw.height));
    std::weak_ptr<KxChildModeBubble> weak = std::static_pointer_cast<KxChildModeBubble>(shared_from_this());
    switch_->addTarget(ui::ControlEvent::ValueChanged,
                       foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.childModeChanged(); }));
    switch_->setOn(appChildMode().value_or(false), false);

    const double iw = picture_->frame().width();
    // Three margins are taken off: left of the label, between label and switch, and right of the
    // switch. In the same example the label is 120 wide and ends at 130, 10 before the switch.
    label_ = std::make_shared<KxLabel>(ui::Rect(m, v, iw - sw.width - 3 * m, ps.height - 2 * v));
    label_->setBackgroundColor(ui::Color::clear());
    label_->setTextColor(ui::Color::white());
    label_->setShadowColor(ui::Color::black());
    label_->setShadowOffset(tablet ? ui::Size{2, 2} : ui::Size{1, 1});
    label_->setTextAlignment(ui::TextAlignment::Left);
    label_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label_->setNumberOfLines(0);
    label_->setFont(ui::Font::boldSystemFont(tablet ? 28 : 17));
    label_->setText(KxPromptTexts::localized("Child Mode"));
    label_->adjustFontSizeToFit();

    container->addSubview(label_);
    container->addSubview(switch_);
}

void KxChildModeBubble::childModeChanged() {
    std::optional<bool> childMode = appChildMode();
    if (!childMode) {
        // No application to ask: nothing can change, the switch goes back.
        switch_->setOn(!switch_->isOn(), false);
        return;
    }
    // A switch that matches the application needs no gate, and the flag stops a second gate while
    // one is open or once the bubble is closing.
    if (switch_->isOn() == *childMode || doNotShowParental_) return;
    doNotShowParental_ = true;
    auto gate = std::make_shared<KxParentalGateView>(
        ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));
    gate->setDelegate(std::static_pointer_cast<KxChildModeBubble>(shared_from_this()));
    gate->viewSetUp();
    popUp_ = KxVeilpane::initAndAddToKeyWindow();
    popUp_->addSubviewAndCenterIt(gate, [] {});
    if (auto d = delegate_.lock()) d->pauseAnimations();
}

void KxChildModeBubble::removePopUp() {
    // The pointer stays set after removal, so whether a gate is open is told by the pop-up's
    // window, not by the pointer.
    if (popUp_) popUp_->removeFromSuperview();
}

void KxChildModeBubble::gateWaySuccess() {
    // Removing the pop-up or calling the delegate may release the last outside reference; this one
    // keeps the bubble alive to the end of the method.
    auto keep = shared_from_this();
    if (auto app = PurrvoAppDelegate::getDelegate(); app && switch_->isOn() != app->childMode())
        app->setChildMode(switch_->isOn());
    removePopUp();
    doNotShowParental_ = false;
    if (auto d = delegate_.lock()) d->resumeAnimations();
    // Comes after removePopUp, since closeBubble does nothing while the pop-up is on a window.
    // With child mode switched on the bubble stays open.
    if (!switch_->isOn()) closeBubble();
}

void KxChildModeBubble::gateWayFailiure() {
    auto keep = shared_from_this();
    // The application still has the old value, so the switch returns to it.
    if (std::optional<bool> childMode = appChildMode(); childMode && switch_->isOn() != *childMode)
        switch_->setOn(*childMode, false);
    removePopUp();
    doNotShowParental_ = false;
    if (auto d = delegate_.lock()) d->resumeAnimations();
}

void KxChildModeBubble::closeBubble() {
    if (popUp_ && popUp_->window()) return;
    // Stays set, so a late touch on the switch opens no gate.
    doNotShowParental_ = true;
    if (auto d = delegate_.lock()) d->closeAboutBubble();
}
