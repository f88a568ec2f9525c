/*
 * Wraps a parental gate in a control that reports one answer through blocks. The init functions
 * funnel into the last one, which creates the control, makes it own itself and lets
 * positionInFrame install the gate. The gate's delegate calls then arrive at close, which picks
 * the block and ends the self-ownership.
 */
#include "Classes/character/prompts/KxChildModeInstructionsControl.h"

#include "Classes/character/prompts/KxPromptTexts.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

ui::Rect portraitScreen() {
    return ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight());
}

}  // namespace

std::shared_ptr<KxChildModeInstructionsControl> KxChildModeInstructionsControl::initWithUniversalSettings() {
    bool tablet = foundation::DeviceProfile::current().isTablet();
    ui::ImagePtr corner = ui::Image::named(tablet ? "childmode_instructions_Fluffkins_ipad.png"
                                                  : "childmode_instructions_Fluffkins.png");
    std::string text = KxPromptTexts::localized("Want to proceed?") + "\n" +
                       KxPromptTexts::localized("Switch this to ON:");
    return initWithCornerImage(std::move(corner), std::move(text));
}

std::shared_ptr<KxChildModeInstructionsControl> KxChildModeInstructionsControl::initWithCornerImage(ui::ImagePtr image,
                                                                                                    std::string text) {
    return initWithCornerImage(std::move(image), std::move(text), portraitScreen());
}

std::shared_ptr<KxChildModeInstructionsControl> KxChildModeInstructionsControl::initWithCornerImage(
    ui::ImagePtr image, std::string text, const ui::Rect& frame) {
    auto control = std::make_shared<KxChildModeInstructionsControl>();
    // This deliberate ownership cycle keeps the control alive without another owner; close is what
    // breaks it.
    control->self_ = control;
    control->cornerImage_ = std::move(image);
    control->switchText_ = std::move(text);
    control->positionInFrame(frame);
    return control;
}

void KxChildModeInstructionsControl::positionInFrame(const ui::Rect&) {
    setFrame(portraitScreen());
    // When called again, the old gate must leave the view first, or two gates would lie on top of
    // each other.
    if (gate_) gate_->removeFromSuperview();
    gate_ = std::make_shared<KxParentalGateView>(portraitScreen());
    // shared_from_this needs an owning shared_ptr, so this function cannot be called from the
    // constructor.
    gate_->setDelegate(std::static_pointer_cast<KxChildModeInstructionsControl>(shared_from_this()));
    gate_->viewSetUp();
    addSubview(gate_);
}

void KxChildModeInstructionsControl::gateWayFailiure(KxParentalGateView& gate) {
    // Stored before onCancel, because the cancel block runs inside that call and may read the
    // flag.
    numbersDidNotMatch_ = gate.numbersDidNotMatch();
    onCancel();
}

void KxChildModeInstructionsControl::close(bool confirmed) {
    // The flag is set before a block runs, so a second answer, even one from within the block,
    // returns here.
    if (answered_) return;
    answered_ = true;
    // Alive for the time of the call, then let go.
    std::shared_ptr<KxChildModeInstructionsControl> keep = std::move(self_);
    std::function<void()> block = confirmed ? std::move(onConfirm_) : std::move(onCancel_);
    // A moved-from std::function has an unspecified value, and the block not chosen still holds
    // its captures; clearing both releases them before the call.
    onConfirm_ = nullptr;
    onCancel_ = nullptr;
    if (block) block();
}
