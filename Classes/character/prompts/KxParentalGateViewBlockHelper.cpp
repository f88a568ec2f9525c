/*
 * Turns the gate's delegate calls into one of two stored blocks, and owns the gate and its overlay
 * while they are shown.
 */
#include "Classes/character/prompts/KxParentalGateViewBlockHelper.h"

#include "KxMarketing/UI/KxPurrvoUtils.h"

std::shared_ptr<KxParentalGateViewBlockHelper> KxParentalGateViewBlockHelper::create() {
    auto helper = std::make_shared<KxParentalGateViewBlockHelper>();
    // A deliberate circle: the gate holds its delegate weakly, so without this nothing need keep
    // the helper alive. parentalCheckDone breaks it.
    helper->self_ = helper;
    return helper;
}

void KxParentalGateViewBlockHelper::showParentalGate() {
    if (answered_) return;
    gate_ = std::make_shared<KxParentalGateView>(
        ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));
    gate_->setDelegate(weak_from_this());
    gate_->viewSetUp();
    popUp_ = KxVeilpane::initAndAddToKeyWindow();
    popUp_->addSubviewAndCenterIt(gate_, [] {});
}

void KxParentalGateViewBlockHelper::parentalCheckDone(bool passed) {
    if (answered_) return;
    answered_ = true;
    // Alive until the answer has been handled, then let go.
    std::shared_ptr<KxParentalGateViewBlockHelper> keep = std::move(self_);
    if (popUp_) popUp_->removeFromSuperview();
    popUp_.reset();
    gate_.reset();
    // Taken out of the members first, so the block runs with the helper already cleared and
    // whatever it captured is released afterwards.
    std::function<void()> block = passed ? std::move(onConfirm_) : std::move(onCancel_);
    onConfirm_ = nullptr;
    onCancel_ = nullptr;
    if (block) block();
}
