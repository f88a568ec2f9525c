#pragma once

// The grown-up gate for callers that want a confirm block and a cancel block
// instead of a delegate: it shows the gate on a window overlay, keeps itself
// alive until the gate answered, then takes the overlay away and runs the
// confirm block (passed) or the cancel block (failed or closed), once.
// Create it with create(). Main thread only.

#include <functional>
#include <memory>

#include "Classes/character/prompts/KxParentalGateView.h"
#include "KxMarketing/UI/KxVeilpane.h"

class KxParentalGateViewBlockHelper : public KxParentalGateViewDelegate,
                                      public std::enable_shared_from_this<KxParentalGateViewBlockHelper> {
public:
    // `init`: the new wrapper holds itself until its gate answered.
    static std::shared_ptr<KxParentalGateViewBlockHelper> create();

    // A gate of the portrait screen's size slides up on a new overlay of the
    // key window.
    void showParentalGate();
    void gateWaySuccess() override { parentalCheckDone(true); }
    void gateWayFailiure() override { parentalCheckDone(false); }
    bool answersGateWayFailiure() const override { return true; }
    // Removes the overlay at once, runs the block of the answer when set and
    // forgets both blocks; then lets go of itself. Later calls do nothing.
    void parentalCheckDone(bool passed);

    // --- accessors ---
    const std::function<void()>& onConfirmBlock() const { return onConfirm_; }
    void setOnConfirmBlock(std::function<void()> block) { onConfirm_ = std::move(block); }
    const std::function<void()>& onCancelBlock() const { return onCancel_; }
    void setOnCancelBlock(std::function<void()> block) { onCancel_ = std::move(block); }
    const std::shared_ptr<KxVeilpane>& popUp() const { return popUp_; }
    void setPopUp(std::shared_ptr<KxVeilpane> popUp) { popUp_ = std::move(popUp); }
    // The gate on show (none before showParentalGate or after the answer).
    const std::shared_ptr<KxParentalGateView>& gate() const { return gate_; }

    KxParentalGateViewBlockHelper() = default;

private:
    std::function<void()> onConfirm_;
    std::function<void()> onCancel_;
    std::shared_ptr<KxVeilpane> popUp_;
    std::shared_ptr<KxParentalGateView> gate_;
    std::shared_ptr<KxParentalGateViewBlockHelper> self_;
    bool answered_ = false;
};
